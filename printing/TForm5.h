#pragma once
// Print dialog (打印): the printer and print offsets of the template being printed, kept in
// rm.dba, and 确定, which prints one order, one delivery note or the picking list.
#include <QDialog>
#include <QString>
#include <QStringList>
#include "orderlist/OrderTargets.h"
#include "printing/PrintOffsets.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace vt::printing { class CloudPrintClient; }

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* owner = nullptr);
    ~TForm5() override;

    int TickedOrderCount = 0;
    QString ChosenWaybillNumber;   // empty, "nall" or one number
    // The list's current order and the order to print when the dialog was opened, by their keys:
    // while it is open a download or a merge may reopen the list. 0: none remembered.
    qint64 OpenedGridOrderId = 0;
    qint64 OpenedQueryOrderId = 0;
    void RememberOpenedOrders(qint64 printed);
    // The listed order with this id with its shape as the list shows it (as the database holds
    // it when not listed): a print and its mark go only on that shape.
    static vt::orderlist::OrderTargets shownOrder(qint64 id);
    // The order with this id as a print reads it, and its mark written only on that shape; an
    // order merged, split or gone meanwhile is named and gives false (nothing written).
    static vt::orderlist::OrderTargets printedOrder(qint64 id);
    static bool markPrinted(const vt::orderlist::OrderTargets& printed, vt::printing::PrintedDocument doc);
    // Puts the list cursor and the order query back on the remembered orders; false when one
    // of them has left the list.
    bool BackOnOpenedOrders();
    int CloudPrintMode = 0;
    // Where the dialog's run stands; the captions only show it: 确定 (ready), 暂停 (a cloud batch
    // runs), 继续 (it is paused), and 完成 in place of 应用 once the run is done.
    enum class BatchState { Ready, Running, Paused, Done };
    BatchState batchState() const { return batchState_; }
    void setBatchState(BatchState state);
    int CloudPrintDone = 2;
    // The cloud-print client; bound to the main window's initcn and prewcn when they are free.
    vt::printing::CloudPrintClient* Cloud = nullptr;

    QLabel* Label2 = nullptr;        // 打印
    QLabel* Label7 = nullptr;        // progress of a cloud batch
    QToolButton* SpeedButton4 = nullptr; // close
    QComboBox* ComboBox1 = nullptr;  // printer
    QLineEdit* Edit1 = nullptr;      // top offset, cm
    QLineEdit* Edit2 = nullptr;      // left offset, cm
    QToolButton* UpDown1Up = nullptr;
    QToolButton* UpDown1Down = nullptr;
    QToolButton* UpDown2Left = nullptr;
    QToolButton* UpDown2Right = nullptr;
    QCheckBox* CheckBox1 = nullptr;  // 打印快递LOGO
    QPushButton* BitBtn2 = nullptr;  // 确定
    QPushButton* BitBtn3 = nullptr;  // 取消
    QPushButton* BitBtn1 = nullptr;  // 应用

    void FormShow();
    // The machine's printers in the box with the chosen one; a chosen printer the machine no
    // longer has is named as missing and the box left empty, so the seller picks another.
    void ShowPrinters(const QStringList& names, const QString& chosen);
    void BitBtn2Click();
    void BitBtn1Click();
    void BitBtn3Click();
    void SpeedButton4Click();
    void CheckBox1Click();
    // Spinner steps: a position above 0 is the up (vertical) or right (horizontal) arrow.
    void UpDown1ChangingEx(int newPosition);
    void UpDown2ChangingEx(int newPosition);

    // Writes PrinterName and both offsets to the template's section of rm.dba, all or nothing:
    // an offset that is not a number is reported and nothing is written.
    bool SaveSettings(bool withLogo);

protected:
    void showEvent(QShowEvent* e) override;
    // However the dialog closes (完成, 取消, ×, Esc, a print that ends it), it opens again ready.
    void hideEvent(QHideEvent* e) override;

private:
    BatchState batchState_ = BatchState::Ready;
    // The buttons as the dialog opens: 确定 and 取消 shown, 取消 enabled, 应用 in place of 完成.
    void ShowReadyButtons();
    void PrintRun();
    void PrintWaybill();
    void PrintCloud();
    // The account query of a thermal print; false when the action stopped (repeated or closed).
    bool AccountStep();
    bool CloudReady() const;
};

extern TForm5* Form5;

#pragma once
// Picking-list window (备货单): article quantities of the listed orders, with design, preview,
// print and export.
#include "orderlist/OrderListLoad.h"
#include "printing/PickingList.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QTableWidget;
class QTimer;
class QToolButton;

class TForm13 : public QDialog {
    Q_OBJECT
public:
    explicit TForm13(QWidget* owner = nullptr);
    ~TForm13() override;

    QTableWidget* DBGridEh1 = nullptr;
    QToolButton* SpeedButton3 = nullptr; // 模板编辑
    QToolButton* SpeedButton1 = nullptr; // 打印预览
    QToolButton* SpeedButton2 = nullptr; // 打印
    QToolButton* SpeedButton7 = nullptr; // 导出
    QToolButton* SpeedButton4 = nullptr; // close
    QList<vt::printing::PickingRow> Rows;

    // Reads the picking list of the list condition off the window's thread, on a connection of
    // its own, and shows the window with it once read; the busy cursor shows over the main
    // window after a moment. A second press meanwhile replaces the read. A failure is shown.
    void Open(const QString& condition);
    // A read of Open is under way.
    bool Reading() const { return read_ != nullptr; }
    static constexpr int kBusyAfterMs = 200;
    void SpeedButton3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton7Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ReadLanded(int run);
    void ShowRows();
    void DropRead();
    void SetBusy(bool busy);
    std::unique_ptr<vt::orderlist::OrderListLoad> read_;
    std::vector<std::unique_ptr<vt::orderlist::OrderListLoad>> spent_; // freeing what they hold
    int run_ = 0;
    QTimer* busyTimer_ = nullptr;
};

extern TForm13* Form13;

#pragma once
// Picking-list window (备货单): article quantities of the listed orders, with design, preview,
// print and export.
#include "printing/PickingList.h"

#include <QDialog>
#include <functional>

class QTableWidget;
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

    // Reads the picking list of the list condition and shows it.
    bool Reload(const QString& condition);
    void SpeedButton3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton7Click();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TForm13* Form13;

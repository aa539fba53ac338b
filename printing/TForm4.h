#pragma once
// Delivery-note template window (发货单模版): the templates of the group 发货单, their design,
// preview and restore, and the default delivery note.
#include "platform/db/Dataset.h"
#include "printing/TemplateList.h"

#include <QDialog>

class QLabel;
class QTableView;
class QToolButton;

class TForm4 : public QDialog, private vt::printing::TemplateListEvents {
    Q_OBJECT
public:
    explicit TForm4(QWidget* owner = nullptr);
    ~TForm4() override;

    // The list (every post is written at once); opened by the main window's commands.
    vt::printing::TemplateList* ADOQuery1 = nullptr;
    QTableView* DBGridEh2 = nullptr;
    QLabel* Image1 = nullptr;
    QToolButton* SpeedButton6 = nullptr;  // 编辑
    QToolButton* SpeedButton1 = nullptr;  // 预览
    QToolButton* SpeedButton2 = nullptr;  // 恢复
    QToolButton* SpeedButton3 = nullptr;  // 设为默认
    QToolButton* SpeedButton4 = nullptr;  // 确定
    QToolButton* SpeedButton5 = nullptr;  // 取消
    QToolButton* SpeedButton11 = nullptr; // title close

    // Opens the list when it is closed and moves it to the default row (the current row stays
    // when no row is default). False when the list cannot be opened (reported).
    bool OpenAtDefault();

    void SpeedButton6Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void DBGridEh2CellClick(int column);

private:
    // The grid follows the list's current row; the list's rows are written as they are posted.
    void afterScroll() override { SyncGrid(); }
    void afterPost(int) override {}
    void SyncGrid();
    bool syncing_ = false;
};

extern TForm4* Form4;

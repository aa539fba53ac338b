#pragma once
// The import part of the main window: the 订单导入 command and the import dialog it shows;
// backup, restore and the courier order package.
#include "editing/EditingSlice.h"

#include <functional>

class QToolButton;

class TransferSlice : public virtual EditingSlice {
public:
    QToolButton* SpeedButton57 = nullptr; // 订单导入

    // Creates 订单导入 at the end of the order page's filter row.
    void BuildTransferControls();
    // 订单导入: shows the import dialog (not modal), created on first use.
    void SpeedButton57Click();

    // Backup, restore and the courier order package.
    QToolButton* SpeedButton43 = nullptr; // 数据备份 (page 功能扩展)
    QToolButton* SpeedButton45 = nullptr; // 数据恢复 (page 功能扩展)
    // Starts the program again ("Corvane -h") and ends this instance without writing its exit
    // settings (they would overwrite the restored ones). Tests put a fake here.
    std::function<void()> RestartProgram;
    // Puts 数据备份 and 数据恢复 on the page 功能扩展 and binds 订单导出--加密.
    void BuildBackupControls();
    void SpeedButton43Click();
    void SpeedButton45Click();
    // 订单导出--加密: the ticked orders into com/bookmd.det, then the backup window packs them.
    void N36Click();
    void RestartAfterRestore();
};

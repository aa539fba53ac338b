#pragma once
// The import part of the main window: the 订单导入 command and the import dialog it shows.
#include "editing/EditingSlice.h"

class QToolButton;

class TransferSlice : public virtual EditingSlice {
public:
    QToolButton* SpeedButton57 = nullptr; // 订单导入

    // Creates 订单导入 at the end of the order page's filter row.
    void BuildTransferControls();
    // 订单导入: shows the import dialog (not modal), created on first use.
    void SpeedButton57Click();
};

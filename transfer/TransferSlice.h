#pragma once
// The import part of the main window: the 订单导入 command and the import dialog it shows.
#include "editing/EditingSlice.h"

class TForm18;

class TransferSlice : public virtual EditingSlice {
public:
    // 订单导入 on the order page: shows the import dialog (not modal).
    void SpeedButton57Click();
};

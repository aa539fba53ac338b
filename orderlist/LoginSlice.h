#pragma once
// Login and rights: the main window's part of them.
#include "store/StoreSlice.h"

class LoginSlice : public virtual StoreSlice {
public:
    // Order right of the logged-in account: true when allowed, else shows the refusal.
    bool odedit();
    // 权限设置 on the basic-settings page: opens the accounts window.
    void SpeedButton55Click();
};

// The main window's login slice; nullptr while no main window exists.
LoginSlice* loginSlice();

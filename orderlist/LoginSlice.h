#pragma once
// Login and rights: the main window's part of them.
#include "store/StoreSlice.h"

class LoginSlice : public virtual StoreSlice {
public:
    // Order right of the logged-in account: true when allowed, else shows the refusal.
    bool odedit();
    // 权限设置 on the basic-settings page: opens the accounts window.
    void SpeedButton55Click();
    // The 公告 picture without its red dot (the navigation's picture): the login found no newer notice.
    virtual void RemoveNoticeDot() = 0;
};

// The main window's login slice; nullptr while no main window exists.
LoginSlice* loginSlice();

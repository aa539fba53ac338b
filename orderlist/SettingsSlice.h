#pragma once
// The basic-settings page's part of the main window, with the settings read at start-up and
// written at exit.
#include "orderlist/OrderListSlice.h"
#include <functional>

class QCheckBox;
class QLineEdit;
class QVBoxLayout;

class SettingsSlice : public virtual OrderListSlice {
public:
    // Settings mirrors of vsxut.dba [pacid] (tmod is with the list).
    int icsv = 0;
    int f10rd = 1;
    int f10ck2 = 0;
    int f10ck3 = 1;
    int f10m1 = 0;
    int f20rd = 0;
    int f2ck2 = 0;
    int f29ck1 = 0;

    int ShipPromptLinked = 0;

    QVBoxLayout* SettingsPageLayout = nullptr;
    QLineEdit* Edit20 = nullptr;     // keep days
    QLineEdit* Edit21 = nullptr;     // server name
    QCheckBox* CheckBox47 = nullptr; // 订单自动合并
    QCheckBox* CheckBox48 = nullptr; // 打印后提示发货

    // Runs after the exit keys are written (the contents-text options' save when they changed).
    std::function<void()> ExitSettingsTail;
    // Set by WriteExitSettings when the settings file refused a write (the error was shown);
    // the close handler then keeps the window open.
    bool ExitSettingsFailed = false;

    QString ServerName() const;
    void ReadStartupSettings();
    void ApplyStartupSettings();
    void WriteExitSettings();
};

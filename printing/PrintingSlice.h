#pragma once
// The main window's printing state and commands: the courier tabs above the order list, the
// template settings commands beside them, and manual waybill-number entry in the order grid.
#include "orderlist/LoginSlice.h"
#include "orderlist/SettingsSlice.h"
#include <QPointer>
#include <QStringList>
#include <functional>
#include <QString>

class QBoxLayout;
class QScrollArea;
class QTabBar;
class QToolButton;

class PrintingSlice : public virtual SettingsSlice, public virtual LoginSlice {
public:

    // Courier tabs (常用快递模版): one tab per common template; the selected one is the current
    // template. ScrollBox1 holds the strip.
    QPointer<QTabBar> TabControl1;
    QPointer<QScrollArea> ScrollBox1;
    QPointer<QToolButton> SpeedButton6;   // 快递单设置
    QPointer<QToolButton> SpeedButton15;  // 编辑添加
    QPointer<QToolButton> SpeedButton20;  // 发货单设置

    // Template file being designed, previewed or printed (id + ".rmf"); also its rm.dba section.
    QString CurrentReportFile;
    // 1 while the template window's 预览 runs 快递单预览 with the list's template.
    int TemplateListPreview = 0;
    // 电子面单预览时自动获取单号: the main window's f2ck2 mirror.
    int AutoNumberOnPreview() const;
    void SetAutoNumberOnPreview(int v);

    // Puts the courier strip and its commands on the order page (under the tab rows) and binds
    // the grid menu's number-entry commands.
    void BuildOrderPageParts();
    // Replaces the courier tabs and sizes the strip to its rows plus 30 pixels.
    void SetCourierTabs(const QStringList& captions);
    QStringList CourierTabs() const;
    void SizeCourierStrip();

    // Courier tab changed (also called from code to select the tab's template).
    void TabControl1Change();
    void SpeedButton6Click();   // 快递单设置
    void SpeedButton15Click();  // 编辑添加
    void SpeedButton20Click();  // 发货单设置
    // Mouse pressed on 发货单预览: the right button designs the default delivery note.
    void SpeedButton14MouseDown(bool rightButton);

    // Manual waybill numbers in the order grid.
    void N5Click();   // 录入单号
    void N6Click();   // 禁止修改
    void N18Click();  // 录入快递单号: 录入单号 and open the number cell's editor
    void N21Click() { N6Click(); }
    // 获取单号 on a pre-printed template: the number after the template's numbo, which then
    // moves on so the next order gets the following one. Thermal templates run the
    // electronic-waybill command (ElectronicNumberCommand) instead.
    void N4Click();
    std::function<void()> ElectronicNumberCommand;

    // The order the design and preview commands hand to the library: the grid's current row,
    // stepped back to the head row of a merged order (the order-list query moves there too);
    // "0" when the list is empty.
    QString HeadOrderIdText();

};

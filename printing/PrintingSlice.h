#pragma once
// The main window's printing state and commands: the courier tabs above the order list, the
// template settings commands beside them, and manual waybill-number entry in the order grid.
#include "orderlist/LoginSlice.h"
#include "orderlist/SettingsSlice.h"
#include "printing/TemplateCatalog.h"
#include <QPointer>
#include <QStringList>
#include <functional>
#include <QString>
#include <QVariant>
#include <memory>

namespace vt::os { class PrinterQueue; }

class QBoxLayout;
class QMenu;
class QScrollArea;
class QTabBar;
class QToolButton;

class PrintingSlice : public virtual SettingsSlice, public virtual LoginSlice {
public:

    // Courier tabs (常用快递模版): one tab per common template; the selected one is the current
    // template. ScrollBox1 holds the strip.
    QPointer<QTabBar> TabControl1;
    QPointer<QScrollArea> ScrollBox1;
    // The history page's hidden copy of the courier tabs, kept equal by SetCourierTabs.
    QPointer<QTabBar> TabControl3;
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
    // Replaces the courier tabs (and their copy TabControl3) and sizes the strip to its rows
    // plus 30 pixels.
    void SetCourierTabs(const QStringList& captions);
    QStringList CourierTabs() const;
    void SizeCourierStrip();
    // The visible tabs' captions and the selected visible tab's caption, for the order list.
    QStringList CourierCaptions() const override;
    QString SelectedCourierCaption() const override;
    // The courier tabs (when on the page) and the template window's UpDown1 (when it exists).
    void PrintingExitSettings(vt::orderlist::ExitSettings& e) const override;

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
    // 获取电子面单号 of the e-waybill slice (TForm1 forwards).
    virtual void ElectronicNumberCommand() = 0;
    // Number menu of the 快递单号 cell (PopupMenu1) and the run commands of both menus.
    QMenu* PopupMenu1 = nullptr;
    // The order current when the number menu or the order menu opened: their run commands number
    // from it, found again by its key (the list may be read again while a menu stands open).
    qint64 NumberMenuOrderId = 0;
    void BuildNumberMenu();
    void DBGridEh1Columns8EditButtons0Click();
    void NumberCellButtonClick() override { DBGridEh1Columns8EditButtons0Click(); }
    void N1Click();   // 单号向下递增
    void N2Click();   // 单号向下递减
    void N19Click() { N1Click(); }
    void N20Click() { N2Click(); }
    // 获取大头笔 of the e-waybill slice (TForm1 forwards).
    virtual void SortCodeCommand() = 0;

    // The order the design and preview commands hand to the library: the head of the current
    // order's merge; "0" when no order is current.
    QString HeadOrderIdText() const;

    // Print commands of the order page.
    QPointer<QToolButton> SpeedButton8;   // 快递单预览
    QPointer<QToolButton> SpeedButton5;   // 快递单打印
    QPointer<QToolButton> SpeedButton14;  // 发货单预览 (right button designs)
    QPointer<QToolButton> SpeedButton13;  // 发货单打印
    QPointer<QToolButton> SpeedButton23;  // 备货单
    void SpeedButton23Click();
    int PrintDocKind = 0;       // 0 express waybill, 1 delivery note, 2 picking list
    int PrintTimesPending = 0;
    int WaybillCallMode = 0;    // 0 user, 1 preview or single print, 2 print loop
    int WaybillFailed = 0;      // 0 got a number, 1 failed, 2 skipped
    // The one repetition of the print dialog's 确定 after a failed account query in this run.
    bool AccountQueryRetried = false;
    // Printers of the machine (CUPS unless a caller set another queue).
    std::shared_ptr<vt::os::PrinterQueue> Printers;

    // The electronic-waybill window's entry points, owned by the e-waybill slice, which answers them.
    // The get-number button pressed from code (WaybillCallMode 1 or 2) for this listed order.
    virtual void PressGetNumberButton(qint64 order) = 0;
    virtual int WaybillAccountQuery() = 0;   // waybserch: 0 on failure
    // The last account query could not reach its service (and said so).
    virtual bool WaybillAccountUnreachable() const = 0;
    virtual bool WaybillApplyNoticeVisible() = 0;
    virtual void ShowWaybillWindow() = 0;
    // 添加自由订单 of the editing slice, run when a print command finds the list empty.
    virtual void AddOrderCommand() = 0;
    // The ship-after-print prompt (TForm29) with its Tag.
    virtual void ShipPrompt(int tag) = 0;
    // The prompt's 以后不再提示 as it stands now: the open prompt's box (which follows 打印后提示发货
    // and the user's clicks during the run), else the stored choice f29ck1 the box is created from.
    virtual bool ShipPromptBoxTicked() const = 0;

    void SetPrinterA();
    void print();
    void SpeedButton8Click();   // 快递单预览
    void SpeedButton5Click();   // 快递单打印
    void SpeedButton14Click();  // 发货单预览
    void SpeedButton13Click();  // 发货单打印

    // The express-template catalogue, read when the template window is made and dropped with it:
    // the templates by key and the current template (the selected courier tab's).
    vt::printing::TemplateCatalog Templates;
    // A granted carrier's thermal template (and its 菜鸟 variant, unless the cloud-print
    // component prints the template itself) put first among the courier tabs and stored in that
    // order; without the template the list and the tabs stay as they were.
    void PutGrantedCarrierFirst(const QString& carrier, bool componentPrints);

    // The default delivery note's key (the delivery-note list's current row); "" without one.
    QString DeliveryNoteId() const;
    // The current shop's position (1-based) in the library's shop query.
    int ShopPosition() const;
    // The list condition of the rows shown in full (time, status, field filter, tab, sort) and
    // without sort.
    QString BatchCondition() const;
    QString ListConditionWithoutSort() const;
    // Checks the shop's e-waybill account for a thermal template; false ends the command.
    bool AccountCheckNeeded() const;
    bool AccountCheck();
    // Presses the e-waybill window's get-number button in the mode (1 or 2) for this listed order
    // (the head of its merge); returns WaybillFailed.
    int GetNumberFromCode(int mode, qint64 order);
    // Reloads the list keeping its current order; clearSelectAll unticks 选择/取消 after it.
    void ReloadListKeepingPosition(bool clearSelectAll = false);
    // The head of the current order's merge (OrderList::headOf); 0 when no order is current or
    // its head is not listed.
    qint64 CurrentOrderHead() const;
    // The ship prompt after a print, or the list refresh when it is not due.
    void ShipPromptOrRefresh(int tag, bool orderTicked);
    // Fills the print dialog's printer box and offsets from rm.dba and the queue.
    void PrinterSetup();
    // Reads the template's offsets into the print dialog.
    void ReadOffsets();
    // True when TaskKeys is bound; otherwise the user is told and nothing is called.
    bool PrintLibraryReady() const;
    // TaskKeys with its texts as GBK bytes; 0 without a call when the library is missing.
    int CallTaskKeys(int kind, int templatePos, const QString& text1, const QString& text2, int shopPos, int dpi);
    // The design, preview or print of a template (kinds 21 to 26) through TaskKeysById, the
    // template handed over by its key. A template the library finds gone, or held by two rows
    // under its key, is refused with nothing done: the seller is told so, by the template's name,
    // and the library's result (TemplateGone or TemplateAmbiguous) is given back. 0 without a call
    // when the library is missing.
    static constexpr int TemplateGone = 3;
    static constexpr int TemplateAmbiguous = 4;
    int CallTemplateTask(int kind, const QString& templateId, const QString& templateName, const QString& text1,
                         const QString& text2, int shopPos, int dpi);
    static bool TemplateRefused(int result) { return result == TemplateGone || result == TemplateAmbiguous; }
    // The current express template's task (its key and name from the catalogue).
    int CallExpressTask(int kind, const QString& text1, const QString& text2, int dpi);
    // The default delivery note's task.
    int CallNoteTask(int kind, const QString& text1, const QString& text2);
    // Cloud-print client of the print dialog: prepares the component (0 preview, 1 print) and
    // previews an order; false without the dialog.
    bool initcn(int forPrint);
    void prewcn(const QString& printer, qint64 order);
    // The two-browser window's first browser for the cloud print: navigates to the address (an
    // empty one keeps the page) and shows the window when asked (TForm1 forwards).
    virtual void CloudBrowser(const QString& url, bool show) = 0;
    // The e-waybill window's SavedShopPosition (the e-waybill slice answers).
    virtual void SetSavedShopPosition(int recNo) = 0;
    virtual int SavedShopPosition() = 0;
    void OpenParcelChooser(const QString& numbers);
};

// The main window's printing slice; nullptr while no main window exists.
PrintingSlice* printingSlice();

#pragma once
// The download's part of the main window: the 下载 command with its menu, the relay bases, the
// shop choice, and the download and merge workers.
#include "download/DownloadWorkers.h"
#include "orderlist/LoginSlice.h"
#include "orderlist/SettingsSlice.h"
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class TMyThreada;
class TMyThreadb;

class DownloadSlice : public virtual SettingsSlice, public virtual LoginSlice {
public:
    // 订单下载模式 index minus 1: -1 普通抓取, 0 普通接口, 1 极速接口 (set by the settings page).
    int DownloadMode = 1;
    int NewOrdersPending = 0;
    int DownloadCount = 0;
    QString ProgressText;             // the start text handed to a new download worker
    QString MergeProgressText;        // the text a new merge worker shows first
    DownloadWorkerPtr DownloadThread; // the last download worker started
    MergeWorkerPtr MergeWorker;       // the last merge worker started
    QToolButton* SpeedButton10 = nullptr; // 下载
    QToolButton* SpeedButton70 = nullptr; // arrow beside 下载
    QMenu* PopupMenu5 = nullptr;
    QAction* MenuItem5 = nullptr;         // 全量下载
    QAction* N39 = nullptr;               // 增量下载
    QComboBox* DBLookupComboBox1 = nullptr; // current shop
    QComboBox* DBLookupComboBox2 = nullptr;

    // The settings page's shop boxes and 订单下载模式.
    void TakeShopBoxes(QComboBox* senderBox, QComboBox* filterBarBox) override
    {
        DBLookupComboBox1 = senderBox;
        DBLookupComboBox2 = filterBarBox;
    }
    void DownloadModeChosen(int index) override;
    void PlainDownloadCaption() override;
    // Creates 下载, its arrow button and menu; the caller places the two buttons.
    void BuildDownloadControls();
    void SpeedButton10Click();
    void SpeedButton70Click();
    void MenuItem5Click();
    void N39Click();
    // Browser road of 下载.
    void OpenBrowserDownload();
    bool DownloadRunning() const;
    // The one routine that stops the workers: ends network waits and joins the download worker,
    // then the merge worker (program exit).
    void StopDownloadWorkers();

    // The merge worker's part of the window. 0 while 自动合并订单 has switched 订单自动合并 on
    // for one run; the worker's end switches it back.
    int MergeOnce = 1;
    // Editing's work the merge worker runs (EditingSlice implements it). GUI thread: the list
    // refresh after a run (worker: rebuilt even when the delivery-note tab 已打印 is selected,
    // then switched to 未打印).
    virtual void RefreshOrderList(bool worker) = 0;
    // Worker thread: the merge of a recipient's waiting orders, then the contents text in one
    // transaction on a connection of the worker's own, its progress shown in label.
    virtual void WorkerMergeStep() = 0;
    virtual void WorkerContentsStep(const QPointer<QLabel>& label) = 0;
    // Shop switch: loads the current shop row into the sender block, the token, the waybill
    // route, the applied box and both lookup boxes.
    void DBLookupComboBox1CloseUp();

    // Sender block (寄件信息) of the current shop, and the group 其它 with the shop switch.
    QGroupBox* SenderGroup = nullptr;
    QGroupBox* OtherGroup = nullptr;
    QLineEdit* Edit1 = nullptr;   // 姓名
    QLineEdit* Edit2 = nullptr;   // 单位名称
    QLineEdit* Edit3 = nullptr;   // 地址
    QLineEdit* Edit4 = nullptr;   // 固话
    QLineEdit* Edit5 = nullptr;   // 邮编
    QLineEdit* Edit6 = nullptr;   // 签名
    QLineEdit* Edit7 = nullptr;   // 网址
    QLineEdit* Edit8 = nullptr;   // 自定义1
    QLineEdit* Edit9 = nullptr;   // 自定义2
    QLineEdit* Edit10 = nullptr;  // 手机
    QLineEdit* Edit11 = nullptr;  // 始发地
    QLineEdit* Edit12 = nullptr;  // 备注
    QLineEdit* Edit19 = nullptr;  // 店标 (hidden, neither loaded nor saved)
    QCheckBox* CheckBox83 = nullptr;      // 已申请电子面单
    QToolButton* SpeedButton9 = nullptr;  // 保存
    QToolButton* SpeedButton32 = nullptr; // 删除
    QToolButton* SpeedButton19 = nullptr; // 生成二维码
    QToolButton* SpeedButton7 = nullptr;  // 获取授权
    void PressAuthorise() override;       // presses 获取授权
    // 1 after a key was typed into a sender box; 0 after saving or declining to save.
    int SenderChanged = 0;
    // 1 only while the authorisation confirmation sets the applied box from a shop row.
    int AppliedBoxGuard = 0;
    // 1-based position of the shop the e-waybill window works with (set by the switch after login).
    int WaybillShopPosition = 1;

    // Creates the groups 寄件信息 and 其它 (taking in DBLookupComboBox1) on the settings page,
    // and wires both lookup boxes to the shop switch.
    void BuildShopControls(QBoxLayout* page);
    // Fills both lookup boxes with the shop names in table order and selects the current row.
    void FillShopLookups();
    void SpeedButton9Click();
    void CheckBox83Click();
    void SpeedButton32Click();
    // 生成二维码: writes qr.bmp (85 × 85) from the address in Edit7.
    void SpeedButton19Click();
    // 获取授权: shows the authorisation window modally.
    void SpeedButton7Click();
    // Re-opens the template window's list keeping its current row (TForm1 forwards).
    virtual void ReopenTemplateList() = 0;
    // Moves the shop table to the row picked in a lookup box and runs the shop switch.
    void ShopPicked(int index);

    // The waybill folder's gateway and e-order posts the authorisation confirms a grant and applies
    // online with (the waybill slice answers).
    virtual QString waybget(const QString& providerId, const QString& content, const QString& msgType) = 0;
    virtual QString waybgetk(const QString& requestData, const QString& requestType) = 0;
};

// The main window's download slice; nullptr while no main window exists.
DownloadSlice* downloadSlice();

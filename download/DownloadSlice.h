#pragma once
// The download's part of the main window: the 下载 command with its menu, the relay bases, the
// shop choice, and the download and merge workers.
#include "download/DownloadWorkers.h"
#include "orderlist/LoginSlice.h"
#include "orderlist/SettingsSlice.h"
#include <QString>

class QAction;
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
    QString ProgressText;
    DownloadWorkerPtr DownloadThread; // the last download worker started
    MergeWorkerPtr MergeThread;       // the last merge worker started
    QToolButton* SpeedButton10 = nullptr; // 下载
    QToolButton* SpeedButton70 = nullptr; // arrow beside 下载
    QMenu* PopupMenu5 = nullptr;
    QAction* MenuItem5 = nullptr;         // 全量下载
    QAction* N39 = nullptr;               // 增量下载
    QLabel* Label61 = nullptr;            // relay base
    QLabel* Label65 = nullptr;            // newer relay base
    QComboBox* DBLookupComboBox1 = nullptr; // current shop
    QComboBox* DBLookupComboBox2 = nullptr;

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
    // Shop switch: the current shop's token and waybill route.
    void DBLookupComboBox1CloseUp();
};

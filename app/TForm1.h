#pragma once
// The main window: the shared context every window and worker reaches through Form1. Each folder
// declares its own slice of it (its members under their given names); the window is the sum of
// the slices, so Form1->X reaches X wherever it is declared.
//
//   store/StoreSlice.h          databases, datasets, current shop, program folder, library entry points
//   orderlist/OrderListSlice.h  list condition, filter bar, tabs, order grid
//   orderlist/SettingsSlice.h   basic-settings page, start-up and exit settings
//   orderlist/LoginSlice.h      rights
//   download/DownloadSlice.h    下载, relay bases, shop choice, download and merge workers
//   printing/PrintingSlice.h    courier tabs, template commands, manual waybill numbers
//   waybill/WaybillSlice.h      gateway and e-order transports and their HTTP client
//   editing/EditingSlice.h      merge and contents text on the GUI thread, the edited order
//   transfer/TransferSlice.h    订单导入 and the import dialog
//   app/NavigationSlice.h       navigation bar, extension and help pages, notices, update, server name
#include "app/NavigationSlice.h"
#include "download/DownloadSlice.h"
#include "editing/EditingSlice.h"
#include "orderlist/LoginSlice.h"
#include "orderlist/OrderListSlice.h"
#include "orderlist/SettingsSlice.h"
#include "printing/PrintingSlice.h"
#include "store/StoreSlice.h"
#include "transfer/TransferSlice.h"
#include "waybill/WaybillSlice.h"
#include <QMainWindow>

class QDateEdit;
class QWidget;

class TForm1 : public QMainWindow,
               public virtual NavigationSlice,
               public virtual TransferSlice,
               public virtual EditingSlice,
               public virtual PrintingSlice,
               public virtual WaybillSlice,
               public virtual DownloadSlice,
               public virtual SettingsSlice,
               public virtual LoginSlice,
               public virtual OrderListSlice,
               public virtual StoreSlice {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // Process start-up and shutdown.
    void FormCreate();
    void FormShow();
    // Returns the may-close answer.
    bool FormCloseQuery();
    // The one stop routine: ends every worker and thread the program started (import and file
    // reading, backup, history query, download and merge, the requests to peers, help files,
    // the program update) and waits for them, before the program ends.
    void StopWorkers();
    void BindPrintLibrary();
    void CompactWorkingDatabase();
    void OpenDatabases();

    // Pages.
    QWidget* TabSheet1 = nullptr;   // 订单管理
    QWidget* TabSheet2 = nullptr;   // 历史订单
    QWidget* TabSheet3 = nullptr;   // 基础设置
    QWidget* TabSheet4 = nullptr;   // 数据统计
    QWidget* TabSheet5 = nullptr;   // 功能扩展
    QWidget* TabSheet6 = nullptr;   // 帮助
    QDateEdit* DateTimePicker3 = nullptr; // history range
    QDateEdit* DateTimePicker4 = nullptr;

    // Work one folder asks of another: each slice declares what it calls as a pure virtual
    // function, and the window forwards it to the slice that owns the work.
    void StatisticsCommand() override { OpenStatistics(); }
    void ArchiveOrders(int v) override;
    void ReopenTemplateList() override;
    void WaybillUpdate(qint64 orderId) override { UpdateWaybillOf(orderId); }
    void OrderPageCommand() override;
    void ShowCourierSite(const QString& carrier, const QString& address, const QString& home) override;
    void ElectronicNumberCommand() override { N3Click(); }
    void SortCodeCommand() override { N26Click(); }
    int WaybillAccountQuery() override { return waybserch(); }
    bool WaybillAccountUnreachable() const override { return AccountQueryUnreachable; }
    void AddOrderCommand() override { N11Click(); }
    void ShipPrompt(int tag) override;
    void CloudBrowser(const QString& url, bool show) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();
    bool shown_ = false;
};

extern TForm1* Form1;

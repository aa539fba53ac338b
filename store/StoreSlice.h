#pragma once
// The main window's shared state: the program folder, the two databases with the datasets every
// part of the program works on, the current shop and the printing library's entry points.
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/os/Os.h"
#include <QString>

class QMainWindow;
class QTabWidget;

// Entry points of the printing library.
using TaskKeysFn = int (*)(int kind, int templatePos, const char* text1, const char* text2, int shopPos, int dpiType);
using Md5BasegwFn = const char* (*)(const char* a, const char* b, const char* c);
// TaskKeys with the template named by its key (its report row's id) instead of its position.
using TaskKeysByIdFn = int (*)(int kind, const char* templateId, const char* text1, const char* text2, int shopPos,
                               int dpiType);

class StoreSlice {
public:
    // The slice registers itself: the main window is built once (every slice inherits this one
    // virtually), and each folder reaches it through its own slice's accessor.
    StoreSlice();
    virtual ~StoreSlice();
    StoreSlice(const StoreSlice&) = delete;
    StoreSlice& operator=(const StoreSlice&) = delete;

    // The window the slices make up: parent of their widgets and dialogs.
    QMainWindow* MainWindow = nullptr;
    // Its pages (订单管理, 历史订单, 基础设置, 数据统计, 功能扩展, 帮助).
    QTabWidget* PageControl1 = nullptr;

    QString ProgramFolder;
    int DpiClass = 0;
    TaskKeysFn TaskKeys = nullptr;
    // Bound beside TaskKeys; the design, preview and print of a template go through it.
    TaskKeysByIdFn TaskKeysById = nullptr;
    Md5BasegwFn md5Basegw = nullptr;
    vt::os::Library PrintLibrary;
    // Set when a start-up step asked the application to end (missing or damaged database).
    bool EndRequested = false;

    vt::db::Connection ADOConnection2;   // working database order.dba
    vt::db::Connection ADOConnection1;   // history database backup.dba
    vt::db::Dataset ADOTable1;           // shop table tuser, natural order
    vt::db::Dataset ADOQuery3;           // statements on order.dba
    vt::db::Dataset ADOQuery5;           // statements on backup.dba
    vt::db::Dataset ADOQuery4;           // goods list
    QString WorkingDatabasePath;
    QString ServerBaseUrl;               // caption of Label61
    int WaybillApiKind = 1;
    QString ShopSession;                 // access token of the current shop
};

// The main window's store slice; nullptr while no main window exists.
StoreSlice* storeSlice();

#pragma once
// The main window: the shared context every window and worker reaches through Form1.
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/os/Os.h"
#include "store/DatabaseFiles.h"
#include <QMainWindow>
#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabBar;
class QTabWidget;
class QTableView;
class QWidget;
class QVBoxLayout;

// Entry points of the printing library.
using TaskKeysFn = int (*)(int kind, int templatePos, const char* text1, const char* text2, int shopPos, int dpiType);
using Md5BasegwFn = const char* (*)(const char* a, const char* b, const char* c);

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // ---- process start-up and shutdown ----
    QString ProgramFolder;
    int DpiClass = 0;
    int MergeOnce = 1;
    int ShipTimesPending = 1;
    int ShipPromptLinked = 0;
    TaskKeysFn TaskKeys = nullptr;
    Md5BasegwFn md5Basegw = nullptr;
    vt::os::Library PrintLibrary;
    // Set when a start-up step asked the application to end (missing or damaged database).
    bool EndRequested = false;

    void FormCreate();
    void FormShow();
    // Returns the may-close answer.
    bool FormCloseQuery();
    void BindPrintLibrary();
    void ReadStartupSettings();
    void WriteExitSettings();

    // ---- databases ----
    vt::db::Connection ADOConnection2;   // working database order.dba
    vt::db::Connection ADOConnection1;   // history database backup.dba
    vt::db::Dataset ADOTable1;           // shop table tuser, natural order
    vt::db::Dataset ADOQuery1;           // order list
    vt::db::Dataset ADOQuery3;           // statements on order.dba
    vt::db::Dataset ADOQuery5;           // statements on backup.dba
    vt::db::Dataset ADOQuery4;           // goods list
    QString WorkingDatabasePath;
    QString ServerBaseUrl;               // caption of Label61
    int WaybillApiKind = 1;

    void CompactWorkingDatabase();
    void OpenDatabases();
    void ArchiveOrders(int v);
    QString ServerName() const;

    // ---- order list (OrderListFilter) ----
    QString TimeClause;
    QString StatusClause;
    QString FieldFilterClause;
    QString TabClause;
    QString SortClause;
    QString ListHead;
    QString ListStatement;
    int tmod = 0;
    void OpenDefaultOrderList();
    QString BuildTimeClause(const QString& column) const;
    void OpenGridTable();

    // ---- current shop ----
    QString ShopSession;
    void DBLookupComboBox1CloseUp();

    // ---- controls ----
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;   // 订单管理
    QWidget* TabSheet2 = nullptr;   // 历史订单
    QWidget* TabSheet3 = nullptr;   // 基础设置
    QWidget* TabSheet4 = nullptr;   // 数据统计
    QWidget* TabSheet5 = nullptr;   // 功能扩展
    QWidget* TabSheet6 = nullptr;   // 帮助
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QDateEdit* DateTimePicker3 = nullptr;
    QDateEdit* DateTimePicker4 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // start hour
    QComboBox* ComboBox2 = nullptr;  // start minute
    QComboBox* ComboBox3 = nullptr;  // end hour
    QComboBox* ComboBox4 = nullptr;  // end minute
    QComboBox* ComboBox5 = nullptr;  // order status
    QComboBox* ComboBox16 = nullptr; // page size
    QTabBar* TabControl2 = nullptr;  // status tabs
    QTabBar* TabControl5 = nullptr;  // delivery-note tabs
    QTableView* DBGridEh1 = nullptr; // order grid
    QLineEdit* Edit20 = nullptr;     // keep days
    QLineEdit* Edit21 = nullptr;     // server name
    QCheckBox* CheckBox47 = nullptr; // 订单自动合并
    QCheckBox* CheckBox48 = nullptr; // 打印后提示发货
    QLabel* Label61 = nullptr;       // relay base
    QLabel* Label65 = nullptr;       // newer relay base
    QComboBox* DBLookupComboBox1 = nullptr;
    QComboBox* DBLookupComboBox2 = nullptr;
    QVBoxLayout* OrderPageLayout = nullptr;
    QVBoxLayout* SettingsPageLayout = nullptr;

    // ==== order list and settings (orderlist/ owns this section) ====
    // Settings mirrors of vsxut.dba [pacid] (tmod is with the list above).
    int icsv = 0;
    int f10rd = 1;
    int f10ck2 = 0;
    int f10ck3 = 1;
    int f10m1 = 0;
    int f20rd = 0;
    int f2ck2 = 0;
    int f29ck1 = 0;

    // List state: the search text handed to 查询, and the change flags of the filter bar
    // (FilterChanged makes the download press 查询 first; the download clears the other two).
    QString SearchText;
    int FilterChanged = 0;
    int ForceFullDownload = 1;
    int FullRequestPending = 0;

    // Filter bar.
    QWidget* Panel1 = nullptr;                 // the filter bar
    QList<QWidget*> FilterBarGroups;           // its groups of controls, in order; download last
    QComboBox* ComboBox6 = nullptr;            // field of the field filter
    QComboBox* ComboBox7 = nullptr;            // value of the field filter (drop-down rebuilds it)
    class QToolButton* SpeedButton22 = nullptr; // 查询
    QLineEdit* Edit22 = nullptr;               // search text
    class QToolButton* SpeedButton67 = nullptr; // search
    class QToolButton* SpeedButton33 = nullptr; // 排序方式
    class QMenu* PopupMenu4 = nullptr;          // sort menu
    class QAction* MenuItem1 = nullptr;         // 品名规格
    class QAction* MenuItem4 = nullptr;         // 时间正序
    class QAction* MenuItem2 = nullptr;         // 时间倒序
    QWidget* Panel17 = nullptr;                // number condition
    QComboBox* ComboBox8 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QCheckBox* CheckBox39 = nullptr;
    QComboBox* ComboBox9 = nullptr;
    QLineEdit* Edit14 = nullptr;
    class QPushButton* Button4 = nullptr;
    class QToolButton* SpeedButton25 = nullptr;
    QWidget* Panel20 = nullptr;                // carriers for 买家留言
    class QListWidget* ListBox1 = nullptr;
    class QToolButton* SpeedButton41 = nullptr;

    // Grid bar and grid.
    QWidget* GridBar = nullptr;                // the bar above the grid, aligned with the grid
    QCheckBox* CheckBox1 = nullptr;            // 选择/取消
    QCheckBox* CheckBox2 = nullptr;            // 斑马纹
    QCheckBox* CheckBox4 = nullptr;            // 图片
    class QToolButton* SpeedButton74 = nullptr; // first row
    class QToolButton* SpeedButton75 = nullptr; // last row
    class QToolButton* SpeedButton61 = nullptr; // 自适应行高
    class QToolButton* SpeedButton29 = nullptr; // 更多
    class QMenu* PopupMenu2 = nullptr;          // order menu; its actions are named N3, N9, ... MenuItem3
    class OrderGridTable* MemTableEh1 = nullptr; // grid table (rows of ADOQuery1)
    int WaybillNumberTyped = 0;
    int ManualNumberEntry = 0;
    QPoint GridMousePos;
    int LastClickRow = 0;
    int GridRowHeight = 39;
    bool FittingRowHeights = false; // rows take their text's height (自适应行高); not the stored height
    bool OrderListJustOpened = false; // the default list is open and not yet copied to the grid
    // Runs after the exit keys are written (the contents-text options' save when they changed).
    std::function<void()> ExitSettingsTail;
    // Set by WriteExitSettings when the settings file refused a write (the error was shown);
    // the close handler then keeps the window open.
    bool ExitSettingsFailed = false;
    // Refreshes the order-details window for the current row (set by the details window).
    std::function<void()> OrderDetailsRefresh;

    void BuildOrderPage();
    // The list condition without a field filter: ComboBox7 全部, FieldFilterClause empty,
    // ListHead in the row form on TimeClause + StatusClause, ListStatement = ListHead + TabClause.
    // The grid is not re-read.
    void ResetListState();
    void ApplyStartupSettings();
    QString OrderListCondition() const; // TimeClause + StatusClause + FieldFilterClause + TabClause
    void RunOrderList(const QString& statement, bool reportErrors);
    void FillGridTable(); // copies the open order-list query into the grid table
    void SetTimeColumn(const QString& status);
    QString SelectedCourierCaption() const;
    QStringList CourierCaptions() const;
    class QAction* OrderMenuAction(const QString& name) const;
    int GridRecNo() const; // 1-based current row of the grid table, 0 when empty
    void PostGridEdit();
    QList<int> GridColumnWidths() const;
    void SetGridReadOnly(bool ro);
    void SetGridColumnReadOnly(int column, bool ro);

    // Handlers.
    void SpeedButton22Click();
    void SpeedButton67Click();
    void TabControl2Change();
    void TabControl5Change();
    // Selects the delivery-note tab 未打印 and runs its change (the merge run refreshes the list so).
    void TabControlc5();
    void ComboBox7DropDown();
    void ComboBox7CloseUp();
    void ListBox1Click();
    void SpeedButton41Click();
    void CheckBox39Click();
    void Button4Click();
    void SpeedButton25Click();
    void SpeedButton24Click();
    void DBGridEh1TitleClick(int column);
    void SpeedButton33Click();
    void MenuItem1Click();
    void MenuItem4Click();
    void MenuItem2Click();
    void DateTimePicker1Change();
    void ComboBox1Change();
    void ComboBox2Change();
    void DateTimePicker2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox5Change();
    void CheckBox1Click();
    void DBGridEh1CellClick(const class QModelIndex& index);
    void MemTableEh1AfterPost(int row);
    void MemTableEh1AfterScroll();
    void CheckBox2Click();
    void CheckBox4Click();
    void SpeedButton61Click();
    void SpeedButton74Click();
    void SpeedButton75Click();
    void SpeedButton29Click();
    void DBGridEh1MouseUp(const QPoint& pos, bool rightButton);
    void FormResize();
    // Flows the filter bar's groups into as many rows as its width needs.
    void ArrangeFilterBar();
    // ==== end order list ====

    // ==== login, accounts and rights (orderlist/ login owns this section) ====
    // Order right of the logged-in account: true when allowed, else shows the refusal.
    bool odedit();
    // 权限设置 on the basic-settings page: opens the accounts window.
    void SpeedButton55Click();
    // ==== end login ====

    // ==== download (download/ owns this section) ====
    // 订单下载模式 index minus 1: -1 普通抓取, 0 普通接口, 1 极速接口 (set by the settings page).
    int DownloadMode = 1;
    int NewOrdersPending = 0;
    int DownloadCount = 0;
    QString ProgressText;
    class TMyThreada* DownloadThread = nullptr;
    class TMyThreadb* MergeThread = nullptr;
    class QToolButton* SpeedButton10 = nullptr; // 下载
    class QToolButton* SpeedButton70 = nullptr; // arrow beside 下载
    class QMenu* PopupMenu5 = nullptr;
    class QAction* MenuItem5 = nullptr;         // 全量下载
    class QAction* N39 = nullptr;               // 增量下载
    // Creates 下载, its arrow button and menu; the caller places the two buttons.
    void BuildDownloadControls();
    void SpeedButton10Click();
    void SpeedButton70Click();
    void MenuItem5Click();
    void N39Click();
    // Browser road of 下载 (the browser download window comes with its own issue).
    void OpenBrowserDownload();
    bool DownloadRunning() const;
    // Ends network waits and joins the download and merge workers (program exit).
    void StopDownloadWorkers();
    // ==== end download ====

    // ==== printing (printing/ owns this section) ====
    // ==== end printing ====

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();
    bool shown_ = false;
};

extern TForm1* Form1;

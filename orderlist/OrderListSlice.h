#pragma once
// The order list's part of the main window: the list condition (OrderListFilter), the filter bar,
// the status and delivery-note tabs and the order grid.
#include "store/StoreSlice.h"
#include "orderlist/OrderList.h"
#include "orderlist/OrderListLoad.h"
#include <QList>
#include <QThread>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QModelIndex;
class QPushButton;
class QTabBar;
class QTableView;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;
class QTimer;
class QObject;
class OrderGridTable;
namespace vt::orderlist { struct OrderDetails; class DetailsFetches; }

// The order-details window as the order list drives it; the details window implements it.
class OrderDetailsView {
public:
    virtual ~OrderDetailsView() = default;
    virtual void fill(const vt::orderlist::OrderDetails& details) = 0;
    virtual void setOnline(bool online) = 0;   // the chat button's glyph
    virtual bool checksOnline() const = 0;     // "检查旺旺在线状态" ticked
    virtual QString buyerId() const = 0;       // its Edit4
    virtual bool isShown() const = 0;
    virtual void showDetails() = 0;            // not modal, stays on top
};

class OrderListSlice : public virtual StoreSlice {
public:
    ~OrderListSlice() override;
    // The order list (OrderListFilter, the rows and the current order); the folders above reach
    // the list through orders().
    std::unique_ptr<vt::orderlist::OrderList> List = std::make_unique<vt::orderlist::OrderList>();
    vt::orderlist::OrderList& orders() { return *List; }
    const vt::orderlist::OrderList& orders() const { return *List; }
    void OpenDefaultOrderList();
    QString BuildTimeClause(const QString& column) const;
    // Reads the list again on the statement it shows, or on the one a read under way reads (the
    // refresh every command ends with): off the GUI thread as RunOrderList does, keeping the
    // current order by its key (FillGridTable); `then` runs once the rows are shown. A failure
    // is shown and the grid keeps its rows; read on the window's connection (inside its
    // transaction) the failure is thrown as DbError instead.
    void OpenGridTable(std::function<void()> then = {});

    QVBoxLayout* OrderPageLayout = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // start hour
    QComboBox* ComboBox2 = nullptr;  // start minute
    QComboBox* ComboBox3 = nullptr;  // end hour
    QComboBox* ComboBox4 = nullptr;  // end minute
    QComboBox* ComboBox5 = nullptr;  // order status
    QComboBox* ComboBox16 = nullptr; // page size
    QTabBar* TabControl2 = nullptr;  // status tabs
    QTabBar* TabControl5 = nullptr;  // delivery-note tabs
    QTableView* DBGridEh1 = nullptr; // order grid

    // List state: the search text handed to 查询, and the change flags of the filter bar
    // (FilterChanged makes the download press 查询 first; the download clears the other two).
    QString SearchText;
    int FilterChanged = 0;
    int ForceFullDownload = 1;
    int FullRequestPending = 0;

    // Filter bar.
    QWidget* Panel1 = nullptr;                 // the filter bar
    QList<QWidget*> FilterBarGroups;           // its groups of controls, in order; the download's last
    QList<int> FilterRows;                     // how many groups each of its rows holds now
    QComboBox* ComboBox6 = nullptr;            // field of the field filter
    QComboBox* ComboBox7 = nullptr;            // value of the field filter (drop-down rebuilds it)
    QToolButton* SpeedButton22 = nullptr; // 查询
    QLineEdit* Edit22 = nullptr;               // search text
    QToolButton* SpeedButton67 = nullptr; // search
    QToolButton* SpeedButton33 = nullptr; // 排序方式
    QMenu* PopupMenu4 = nullptr;          // sort menu
    QAction* MenuItem1 = nullptr;         // 品名规格
    QAction* MenuItem4 = nullptr;         // 时间正序
    QAction* MenuItem2 = nullptr;         // 时间倒序
    QWidget* Panel17 = nullptr;                // number condition
    QComboBox* ComboBox8 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QCheckBox* CheckBox39 = nullptr;
    QComboBox* ComboBox9 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QPushButton* Button4 = nullptr;
    QToolButton* SpeedButton25 = nullptr;
    QWidget* Panel20 = nullptr;                // carriers for 买家留言
    QListWidget* ListBox1 = nullptr;
    QToolButton* SpeedButton41 = nullptr;

    // Grid bar and grid.
    QWidget* GridBar = nullptr;                // the bar above the grid, aligned with the grid
    QCheckBox* CheckBox1 = nullptr;            // 选择/取消
    QCheckBox* CheckBox2 = nullptr;            // 斑马纹
    QCheckBox* CheckBox4 = nullptr;            // 图片
    QToolButton* SpeedButton74 = nullptr; // first row
    QToolButton* SpeedButton75 = nullptr; // last row
    QToolButton* SpeedButton61 = nullptr; // 自适应行高
    QToolButton* SpeedButton29 = nullptr; // 更多
    QMenu* PopupMenu2 = nullptr;          // order menu; the other folders' commands connect to its actions
    QAction* N13 = nullptr;               // 判断快递是否可达
    QAction* N3 = nullptr;                // 获取电子面单号
    QAction* N10 = nullptr;               // 取消电子面单号
    QAction* N12 = nullptr;               // 更新电子面单信息
    QAction* N11 = nullptr;               // 添加自由订单
    QAction* MenuItem3 = nullptr;         // 修改订单
    QAction* N40 = nullptr;               // 批量备注
    QAction* N42 = nullptr;               // 批量设置总重量
    QAction* N9 = nullptr;                // 删除订单
    QAction* N27 = nullptr;               // 自动合并订单
    QAction* N30 = nullptr;               // 一单多包
    QAction* N22 = nullptr;               // 拆分订单
    QAction* N7 = nullptr;                // 订单导出--简化
    QAction* N25 = nullptr;               // 订单导出--定制
    QAction* N36 = nullptr;               // 订单导出--加密
    QAction* N18 = nullptr;               // 录入快递单号
    QAction* N19 = nullptr;               // 单号向下递增
    QAction* N20 = nullptr;               // 单号向下递减
    QAction* N28 = nullptr;               // 获取大头笔
    QAction* N21 = nullptr;               // 禁止修改
    QAction* N38 = nullptr;               // 快递追踪
    QAction* N41 = nullptr;               // 快递详情-三方凭证
    QAction* N29 = nullptr;               // 设为已发货
    OrderGridTable* MemTableEh1 = nullptr; // grid table (rows of ADOQuery1)
    int WaybillNumberTyped = 0;
    int ManualNumberEntry = 0;
    QPoint GridMousePos;
    // The edit button of the current row's 快递单号 cell (the printing slice's number menu).
    virtual void NumberCellButtonClick() = 0;
    int LastClickRow = 0;
    int GridRowHeight = 39;
    int GridRowHeightKept = 0; // the row height before the pictures' column made the rows taller
    // The sort markers drawn in the titles of the time and the 品名 column: 0 none, 1 ascending,
    // 2 descending.
    int TimeMarker = 0;
    int NameMarker = 0;
    bool FittingRowHeights = false; // rows take their text's height (自适应行高); not the stored height
    bool OrderListJustOpened = false; // the default list is opened and not yet copied to the grid (which waits)
    bool FillingGrid = false;         // FillGridTable refills the grid: its cursor moves are no choice
    // Receives the list's landed reads and the steps after a wait, on the GUI thread.
    std::unique_ptr<QObject> ListNotifier;
    bool ListReading = false;         // a read is asked for and its rows are not shown yet
    int ListWaitDepth = 0;            // waits aside (WaitAside) under way, one inside another
    bool CloseAfterListRun = false;   // a close of the window landed during a wait: asked after it
    // Refreshes the order-details window for the current row (the editing slice's details window).
    virtual void OrderDetailsRefresh() = 0;

    // Order details.
    OrderDetailsView* OrderDetailsWindow = nullptr;
    // Its pictures and the buyer's online state, fetched off the GUI thread (made when first used).
    vt::orderlist::DetailsFetches* DetailsFetch = nullptr;
    QToolButton* SpeedButton17 = nullptr; // 详单
    QToolButton* SpeedButton65 = nullptr; // 发送短信
    void SpeedButton65Click();
    void fm7show();
    void fm7onlne();
    void SpeedButton17Click();
    void DBGridEh1DblClick(const QModelIndex& index);

    void BuildOrderPage();
    // The reads' receiver and the hook that makes a read give way to a write
    // of the window's connection (BuildOrderPage).
    void PrepareListReads();
    // The list condition without a field filter: ComboBox7 全部, FieldFilterClause empty,
    // ListHead in the row form on TimeClause + StatusClause, ListStatement = ListHead + TabClause.
    // The grid is not re-read.
    void ResetListState();
    // Runs the statement into ADOQuery1 and the grid. The rows are read off the GUI thread and the
    // call returns at once: the rows shown stay, and what the seller does meanwhile acts on them,
    // until the new rows replace them; the busy cursor shows over every window of the program
    // until they do. A later read asked meanwhile replaces this one, and `then` (the step
    // of a caller that needs the new rows) runs once the newest rows are shown. A read that the
    // program's end stopped changes nothing.
    void RunOrderList(const QString& statement, bool reportErrors, std::function<void()> then = {});
    // A read of the list is under way, or its rows are not shown yet, or 选择/取消 writes its
    // ticks, or a write of a slice above runs beside the window.
    bool OrderListLoading() const { return ListReading || TickRun.has_value() || WriteAsideUnderWay(); }
    // A write of a slice above runs beside the window on a connection of its own (the editing
    // slice's merge): ticks clicked meanwhile wait for it to land (WriteAsideLanded).
    virtual bool WriteAsideUnderWay() const { return false; }
    // That write has landed: the ticks clicked meanwhile act now, each by key on the shape the
    // list showed when it was clicked.
    void WriteAsideLanded();
    // Runs `then` once the rows of the read under way are shown; at once when none is.
    void WhenListShown(std::function<void()> then);
    // Runs work on a thread of its own while the events keep turning, as a list run waits for its
    // rows (the seller's input waits; a close of the window is asked once the work has ended).
    // The work uses its own connection and touches no widget. Throws what the work threw.
    void WaitAside(const std::function<void()>& work);
    // Whether the working database can be written from another connection now: it is open and
    // this one holds no transaction on it.
    bool WorkingFileFree();
    // Ends a list run under way (at quitting); its rows are not taken.
    void StopOrderListLoad();
    // Copies the open order-list query into the grid table; the grid does so whenever the list's
    // rows are replaced. An open cell editor is written to its order first. The current order
    // stays current by its key (shou.id); when it has left the list, no order is current. A list
    // that showed no rows starts on its first row.
    void FillGridTable();
    void SetTimeColumn(const QString& status);
    // The courier tabs' captions (hidden ones left out) and the selected tab's caption, empty
    // when none is selected; the printing slice owns the tabs.
    virtual QString SelectedCourierCaption() const = 0;
    virtual QStringList CourierCaptions() const = 0;
    // 1-based current row of the grid table; 0 when the list is empty or no order is current.
    int GridRecNo() const;
    // The grid's rows as shown, by 1-based row: their count, a row's id and field value, and the
    // row that shows an order (0 when none does).
    int GridRowCount() const;
    qint64 GridRowId(int rec) const;
    QVariant GridValue(int rec, const QString& field) const;
    int GridRowOf(qint64 id) const;
    // Shows values in a row of the grid (the database is not written).
    void SetGridValues(int rec, const QList<QPair<QString, QVariant>>& values);
    // Makes row rec current, in the current column (column 1 when none is).
    void MoveGridTo(int rec);
    // Makes the cell of field (or column) in row rec current; false when the grid has no such cell.
    bool MoveGridToCell(int rec, const QString& field);
    bool MoveGridToCell(int rec, int column);
    // Ends the fetches of the grid's pictures (at quitting).
    void StopGridPictures();
    // Writes the value of an open cell editor (typed, not yet left), wherever the focus is.
    void PostGridEdit();
    QList<int> GridColumnWidths() const;
    void SetGridReadOnly(bool ro);
    void SetGridColumnReadOnly(int column, bool ro);

    // Handlers.
    void SpeedButton22Click();
    void SpeedButton67Click();
    void Edit22KeyDown();
    void ComboBox7KeyDown();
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
    // Oldest first with the 时间 marker up, without running the list (imports of new orders).
    void SetTimeAscending();
    // ListHead and ListStatement again from TimeClause, StatusClause, the field filter and the tab,
    // keeping the head's form (rows or whole orders).
    void RebuildListStatement();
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
    void DBGridEh1CellClick(const QModelIndex& index);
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

private:
    // A list read: its statement and parameters, the list condition and sort it shows, and how
    // a failure is shown.
    enum class ListFailure { Silent, Plain, ReadFailed };
    struct ListRead {
        QString statement;
        vt::db::Params params;
        QString condition;
        QString sort;
        ListFailure failure = ListFailure::Silent;
    };
    // Whether the list can be read off the GUI thread now: on the GUI thread, the working file
    // open and the window's connection inside no transaction (only it would see its changes).
    bool ListReadableAside() const;
    // Starts a read off the GUI thread, replacing one under way.
    void StartListRead(const ListRead& read);
    // The read numbered run has its rows (or failed): they replace the list's.
    void ListReadLanded(int run);
    // The window's connection changes a row: a read under way would miss the change and hold its
    // commit back, so it gives way and starts again once the write is done.
    void ListReadYield();
    void RestartListRead();
    // Reads on the GUI thread, on the window's connection (the failure shown as the read says).
    void ReadWithoutWorker(const ListRead& read);
    void ShowListFailure(ListFailure failure, const vt::db::DbError& e);
    // The read has ended (shown, failed or stopped): the busy cursor goes, the waiting steps run.
    void ListReadEnded();
    // ADOQuery1 opened on the GUI thread on the statement. Throws DbError.
    void ReadListHere(const QString& statement, const vt::db::Params& params);
    // The rows of ADOQuery1 go to the grid as those of the read.
    void ShowListRows(const ListRead& read);
    void SetListBusy(bool busy);
    ListRead AwaitedRead;               // the read whose rows are awaited (ListReading)
    QString ListReadPath;               // the file it reads
    qint64 ListReadChanges = 0;         // the window's connection's changes when it started
    bool ListReadYielded = false;       // it gave way to a write and starts again
    std::vector<std::function<void()>> ListThen; // steps waiting for the newest rows
    bool ListBusyShown = false;         // the busy cursor shows for the list (SetListBusy)
    // 选择/取消: the ticks of the rows the clause picks set to value, written by one statement on
    // c inside its transaction (or one of its own); the ids of the rows whose tick changed.
    static QVector<qint64> WriteAllTicks(vt::db::Connection& c, int value, const QString& rowsClause);
    // The same for the list shown: off the GUI thread on a connection of its own when the file is
    // free (the window goes on taking input and shows the ticks as pressed; ticks clicked
    // meanwhile follow once it has landed; a list read under way gives way and reads after it),
    // else here; the list shows the ticks written by key. count: the first count orders listed,
    // -1 all of them.
    void TickAll(int value, const QString& rowsClause, int count);
    void TickAllLanded();
    void ShowTicks(int value, const QVector<qint64>& changed);
    // The listed orders whose tick a write of value over the first count listed orders (-1: all)
    // changes, as the list holds their ticks.
    QVector<qint64> TicksAsPressed(int value, int count) const;
    // After the write: the orders shown as pressed that it did not change show their stored tick.
    void ShowStoredTicks(int value, const QVector<qint64>& pressed, const QVector<qint64>& changed);
    // One order's tick set to value, by key, while the order has the shape and tick listed.
    void TickOrder(qint64 id, int value);
    // Runs step now, or once the ticks written by 选择/取消 are shown.
    void AfterTicks(std::function<void()> step);
    struct TickWrite {
        int value = 0;
        QString path;
        std::unique_ptr<QThread> worker;
        QVector<qint64> changed;           // written by the worker, read after its end
        QVector<qint64> pressed;           // shown ticked as pressed before the write landed
        std::optional<vt::db::DbError> error;
    };
    std::optional<TickWrite> TickRun;               // the 选择/取消 write under way
    std::vector<std::function<void()>> TicksThen;   // input that waits for its ticks to be shown
    // A wait of the list ended: a close that landed during the last one is asked now.
    void ListWaitEnded();

protected:
    // The list's rows under their given name, for the order-list folder's slices.
    vt::db::Dataset& ADOQuery1 = List->rows();
};

// The main window's order-list slice; nullptr while no main window exists.
OrderListSlice* orderListSlice();

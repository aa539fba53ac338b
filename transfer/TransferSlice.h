#pragma once
// The transfer part of the main window: the 订单导入 command and the import dialog it shows; the
// history page with its filter, commands and exports; the statistics page; backup, restore and the
// courier order package.
#include "editing/EditingSlice.h"
#include "printing/PrintingSlice.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class QWidget;
class QModelIndex;
class QPoint;

namespace vt::transfer {
class HistoryGridModel;
class QueryWorker;
class StatsTableModel;
class BarChart;
}

class TransferSlice : public virtual EditingSlice, public virtual PrintingSlice {
public:
    TransferSlice();
    ~TransferSlice() override;

    QToolButton* SpeedButton57 = nullptr; // 订单导入

    // Creates 订单导入 at the end of the order page's filter row.
    void BuildTransferControls();
    // 订单导入: shows the import dialog (not modal), created on first use.
    void SpeedButton57Click();

    // History page (历史订单). The range pickers are the main window's; the page takes them in.
    void BuildHistoryPage(QWidget* page, QDateEdit* from, QDateEdit* to);
    QDateEdit* HistoryFrom = nullptr;      // DateTimePicker3
    QDateEdit* HistoryTo = nullptr;        // DateTimePicker4
    QWidget* Panel21 = nullptr;            // filter bar
    QComboBox* ComboBox11 = nullptr;       // start hour
    QComboBox* ComboBox13 = nullptr;       // start minute
    QComboBox* ComboBox14 = nullptr;       // end hour
    QComboBox* ComboBox15 = nullptr;       // end minute
    QComboBox* ComboBox19 = nullptr;       // 按打印时间 / 按发货时间
    QComboBox* ComboBox17 = nullptr;       // category
    QComboBox* ComboBox18 = nullptr;       // value
    QToolButton* SpeedButton31 = nullptr;  // 查询
    QButtonGroup* RadioGroup2 = nullptr;   // 0 精确查询, 1 模糊查询
    QLineEdit* Edit23 = nullptr;           // 综合查询
    QToolButton* SpeedButton68 = nullptr;  // search
    QToolButton* SpeedButton73 = nullptr;  // 数据优化
    QWidget* Panel26 = nullptr;            // toolbar
    QToolButton* SpeedButton38 = nullptr;  // 复制生成新订单
    QToolButton* SpeedButton34 = nullptr;  // 更多
    QCheckBox* CheckBox46 = nullptr;       // 斑马纹
    QTableView* DBGridEh3 = nullptr;
    vt::transfer::HistoryGridModel* MemTableEh3 = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* xls1 = nullptr;               // 单号导出-标准xls
    QAction* N34 = nullptr;                // 单号导出-独立xls
    QAction* N35 = nullptr;                // 淘外订单导出-标准xls
    QAction* xls2 = nullptr;               // 淘外订单导出-独立xls
    QAction* N32 = nullptr;                // 删除订单
    QAction* N31 = nullptr;                // separator, hidden
    QAction* N33 = nullptr;                // 撤回至订单处理
    QWidget* Panel31 = nullptr;            // number panel
    QComboBox* ComboBox20 = nullptr;
    QLineEdit* Edit16 = nullptr;
    QCheckBox* CheckBox82 = nullptr;
    QComboBox* ComboBox21 = nullptr;
    QLineEdit* Edit17 = nullptr;
    QPushButton* Button10 = nullptr;       // 确定
    QToolButton* SpeedButton40 = nullptr;  // ×
    QWidget* Panel32 = nullptr;            // carriers of 买家留言
    QListWidget* ListBox3 = nullptr;

    // The search box's text, used once by the next 查询.
    QString QuickSearchText;
    // The running history query; its rows replace the list when it ends. It may first copy the
    // printed orders into the history (the print pass); 查询 waits for such a worker to end.
    std::unique_ptr<vt::transfer::QueryWorker> HistoryWorker;
    // The working rows the running worker's pass marked, read once it has ended.
    std::shared_ptr<int> HistoryArchived;
    // The pass the running worker runs before its query; one that failed or was stopped runs
    // again at the next 查询.
    enum class HistoryPass { None, Print, Ship };
    HistoryPass RunningHistoryPass = HistoryPass::None;
    // Deletion without its question (only during 撤回至订单处理).
    bool QuietDelete = false;
    // 1 when the history's ship times may be behind (at start and after the ship dialog ran);
    // 查询 by ship time then runs the ship pass, which clears it.
    int ShipTimesPending = 1;

    void SpeedButton31Click();
    void SpeedButton68Click();
    void DBGridEh3CellClick(const QModelIndex& index);
    void DBGridEh3MouseUp(const QPoint& pos, bool rightButton);
    void SpeedButton34Click();
    void CheckBox46Click();
    void SpeedButton38Click();
    void ComboBox18KeyDown();
    void ComboBox18DropDown();
    void ComboBox18CloseUp();
    void Button10Click();
    void SpeedButton40Click();
    void ListBox3Click();
    void CheckBox82Click();
    void N32Click();
    void N33Click();
    void SpeedButton73Click();
    // The print pass and the ship pass as 查询 runs them on its worker, each on the worker's own
    // connection, counting the working rows it marks into *marked.
    std::function<QString(const std::atomic_bool& stop)> HistoryPrintPass(std::shared_ptr<int> marked);
    std::function<QString(const std::atomic_bool& stop)> HistoryShipPass(std::shared_ptr<int> marked);
    // The running worker's pass is due again.
    void HistoryPassDueAgain();
    // Copies the working orders with outb=v into the history database and marks them copied.
    virtual void ArchiveOrders(int v) = 0;
    // Waits for the running history query and shows its rows, after the order list was read
    // again when its print pass marked rows, or its failure (tests, shutdown).
    void FinishHistoryQuery();
    void StopHistoryQuery();
    // The history query and the statistics statements.
    void StopTransferWorkers();
    // Stops the import worker and the backup window's thread and waits for them; a backup or
    // restore not yet finished is dropped unapplied.
    void StopFileWorkers();
    int HistoryRecNo() const; // 1-based current row of the history list, 0 when none
    // The history grid's row height from the start-up settings.
    void HistoryRowHeight(int height) override;
    // At exit: the import window's mode (3 加密订单, 0 淘宝订单, else the mirror) and the custom
    // export's save format, when those windows exist.
    void TransferExitSettings(vt::orderlist::ExitSettings& e) const override;

    // History exports.
    void xls1Click();
    void N34Click();
    void N35Click();
    void xls2Click();
    // Order-list exports.
    void N7Click();
    void N25Click();
    // Connects the order menu's 订单导出--简化 and 订单导出--定制 (after the order page is built).
    void AttachTransferMenu();

    // Statistics page (数据统计).
    void BuildStatisticsPage(QWidget* page);
    QDateEdit* DateTimePicker5 = nullptr;
    QDateEdit* DateTimePicker6 = nullptr;
    QToolButton* SpeedButton47 = nullptr;  // 今日
    QToolButton* SpeedButton50 = nullptr;  // 最近7天
    QToolButton* SpeedButton51 = nullptr;  // 最近15天
    QToolButton* SpeedButton52 = nullptr;  // 最近30天
    QToolButton* SpeedButton48 = nullptr;  // 查询
    QToolButton* SpeedButton46 = nullptr;  // 交易分析
    QToolButton* SpeedButton49 = nullptr;  // 销售排名
    QToolButton* SpeedButton53 = nullptr;  // 买家分布
    QToolButton* SpeedButton54 = nullptr;  // 订单来源
    QStackedWidget* PageControl2 = nullptr;
    QLabel* Label46 = nullptr;             // 订单数量
    QLabel* Label47 = nullptr;             // 交易额
    QLabel* Label48 = nullptr;             // 运费
    QLabel* Label49 = nullptr;             // 宝贝件数
    QLabel* Label53 = nullptr;             // PC端
    QLabel* Label54 = nullptr;
    QLabel* Label55 = nullptr;
    QLabel* Label56 = nullptr;             // 无线端
    QLabel* Label57 = nullptr;
    QLabel* Label58 = nullptr;
    QTableView* DBGridEh4 = nullptr;       // 销售排名
    QTableView* DBGridEh5 = nullptr;       // 买家分布
    vt::transfer::StatsTableModel* MemTableEh4 = nullptr;
    vt::transfer::BarChart* RankingChart = nullptr;
    vt::transfer::BarChart* BuyersChart = nullptr;
    vt::transfer::BarChart* SourceChart = nullptr;
    // The running statistics statements; their figures show when they end. A second press
    // stops them and runs its own.
    std::unique_ptr<vt::transfer::QueryWorker> StatisticsWorker;
    bool StatisticsBusy = false; // the busy cursor shows over every window while they run
    int StatisticsAnalysis = 0;  // the analysis page the running statements are for
    int StatisticsColumn = -1;   // the grid title pressed, -1 for the page's own statements
    // Waits for the running statistics statements and shows their figures (tests).
    void FinishStatistics();
    void StopStatistics();
    void EndStatisticsBusy();
    void OpenStatistics();                // 数据统计: the page on today
    void StatisticsRange(int days);        // 今日 (1), 最近7天 (7), ...
    void SpeedButton48Click();
    void SpeedButton47Click();
    void SpeedButton50Click();
    void SpeedButton51Click();
    void SpeedButton52Click();
    void SpeedButton46Click();
    void SpeedButton49Click();
    void SpeedButton53Click();
    void SpeedButton54Click();
    void DBGridEh4TitleClick(int column);
    void DBGridEh5TitleClick(int column);
    // Backup, restore and the courier order package.
    QToolButton* SpeedButton43 = nullptr; // 数据备份 (page 功能扩展)
    QToolButton* SpeedButton45 = nullptr; // 数据恢复 (page 功能扩展)
    // Puts 数据备份 and 数据恢复 on the page 功能扩展 and binds 订单导出--加密.
    void BuildBackupControls();
    void SpeedButton43Click();
    void SpeedButton45Click();
    // 订单导出--加密: the ticked orders into com/bookmd.det, then the backup window packs them.
    void N36Click();
    // Starts the program again ("Corvane -h") and ends this instance without writing its exit
    // settings (they would overwrite the restored ones).
    void RestartAfterRestore();
};

// The main window's transfer slice; nullptr while no main window exists.
TransferSlice* transferSlice();

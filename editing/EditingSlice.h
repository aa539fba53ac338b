#pragma once
// The order-editing slice of the main window: the state and commands of merge and contents
// text (the merge-and-contents run beside the window, 自动合并订单).
#include "download/DownloadSlice.h"
#include "orderlist/ContentsText.h"
#include "editing/Merge.h"
#include "editing/OrderEdit.h"
#include "platform/db/Database.h"

#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class EditingSlice : public virtual DownloadSlice {
public:

    // id of the head row the order-entry window holds for modification or splitting, taken when
    // 修改订单 opens it; 0 otherwise. Only the window sets and clears it: no merge, download or
    // refresh resets it while the window holds an order.
    qint64 EditedRowId = 0;
    // 合并已打印快递单 of the basic-settings page (not stored; unticked at start-up). The page
    // that builds the box sets it; without it the box counts as unticked.
    QCheckBox* CheckBox49 = nullptr;
    void TakeMergePrintedBox(QCheckBox* box) override { CheckBox49 = box; }
    // The goods list saved: the order-entry window's item names.
    void OrderEntryItemNames(const QStringList& names) override;

    // 添加自由订单: opens the order-entry window for a new order (made on first use).
    void N11Click();
    // 订单录入 of the order page's filter bar: the same as 添加自由订单.
    QToolButton* SpeedButton58 = nullptr;
    void SpeedButton58Click();

    // 复制生成新订单: a new order in the order-entry window with the current row of the history
    // list copied into it.
    void CopyHistoryOrder(const vt::db::Dataset& history);

    // Connects the order menu's 添加自由订单 and 自动合并订单 (after the order page is built).
    void AttachMenu();

    // The merge-and-contents run: its inputs taken now, the work off the window's thread on a
    // connection of its own while the file is free (the window goes on taking input; ticks
    // clicked meanwhile follow once it has landed), else here on the window's connection. Once
    // it has landed the list is read again and `then` runs with the rows shown (true when the
    // run succeeded; a failure was shown). A call while such a run is under way is followed by
    // a run of its own once that one has landed; a call while a download's or an import's run
    // holds the orders is refused, said so (`then` runs with false).
    void jont(std::function<void(bool)> then = {});
    // A merge run is under way: taken and not yet landed.
    bool MergeRunning() const { return MergeRun.has_value(); }
    bool WriteAsideUnderWay() const override { return MergeRunning(); }
    // For a command that writes orders: while a merge run is under way it says so and returns
    // true (the command does not start).
    bool RefusedDuringMerge();
    // 自动合并订单: merges once whatever 订单自动合并 says, then leaves the option as it was; the
    // busy window shows until the merged list is shown. Refused while a run is under way.
    void N27Click();

    // GUI thread: the inputs of the two passes. Taking the merge snapshot also rebuilds the
    // list's time clause from the date pickers when 合并已打印快递单 lets printed rows in.
    vt::editing::MergeSnapshot TakeMergeSnapshot();
    vt::orderlist::ContentsSnapshot TakeContentsSnapshot();
    // GUI thread: between the passes: status tabs back on 未打印 when a later tab was showing
    // and no order is being edited.
    void StatusTabReset();
    // The merge worker's work (DownloadSlice declares it).
    void RefreshOrderList(bool worker) override;
    void WorkerMergeStep() override;
    void WorkerContentsStep(const QPointer<QLabel>& label) override;

    // 修改订单: loads the order under the list cursor into the order-entry window.
    void MenuItem3Click();
    // 拆分订单: the same with the window's item area expanded.
    void N22Click();
    // Moves the order grid to the order with this key when it is listed; else leaves it.
    void GoToOrder(qint64 id);
    // Sends the corrected recipient of one order, by its key, to the waybill service
    // (更新电子面单信息; the e-waybill slice answers, TForm1 forwards).
    virtual void WaybillUpdate(qint64 orderId) = 0;
    // Carriers that reach one address, for the order-details window's 查看 (the e-waybill
    // slice answers).
    virtual bool CarriersReaching(const QString& city, const QString& district, const QString& town,
                                  const QString& street, QString* common, QString* other) = 0;
    // 订单处理 of the navigation bar pressed unless its item is selected (TForm1 forwards).
    virtual void OrderPageCommand() = 0;
    // Refreshes the order-details window for the current row while it shows.
    void OrderDetailsRefresh() override;

    // After a window saved an order: the list re-read, keeping its current order by key.
    void RefreshShownRow(qint64 id);
    // The history database's file: the open history connection's, else backup.dba in the
    // program folder.
    QString HistoryPath() const;

    // Batch commands of the order menu: 删除订单, 批量备注, 批量设置总重量.
    void N9Click();
    // The orders 批量备注 / 批量设置总重量 act on, taken by key when the panel opens.
    vt::editing::BatchTargets BatchOrders;
    void N40Click();
    void N42Click();
    // The batch panel: mode label, value, 确定, 取消, ×.
    QFrame* Panel63 = nullptr;
    QLabel* Label69 = nullptr;
    QLineEdit* Edit25 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QToolButton* SpeedButton72 = nullptr;
    void Button6Click();
    void Button7Click();
    void SpeedButton72Click();

    // Held by a run while it works on the database: runs never overlap.
    static std::mutex& RunLock();

    ~EditingSlice() override;

private:
    // A merge run beside the window: its inputs, and what its thread leaves.
    struct MergeWork {
        vt::editing::MergeSnapshot merge;
        vt::orderlist::ContentsSnapshot contents;
        QString path;
        std::unique_ptr<QThread> worker;
        QString failed;                      // the step that was running
        std::optional<vt::db::DbError> error; // written by the worker, read after its end
    };
    std::optional<MergeWork> MergeRun;
    std::vector<std::function<void(bool)>> MergeThen;  // callers of the run under way
    std::vector<std::function<void(bool)>> MergeAgain; // callers of the run after it
    std::unique_ptr<QObject> MergeNotifier;            // receives the run's end on the GUI thread
    bool MergeCursorShown = false;                     // the busy cursor shows for the run
    // The run's thread has ended: the failure shown, the list read again, the callers go on.
    void MergeRunLanded();
    void MergeRunEnded(const QString& failure);
};

// The main window's editing slice; nullptr while no main window exists.
EditingSlice* editingSlice();

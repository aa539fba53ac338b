#pragma once
// The merge of each recipient's waiting orders into one order: the rows of a recipient share
// the head row's tid, the head carries the sums, joined messages and nicks, the other rows
// become secondary rows (gid 3, 姓名 "已合并", zero amounts).
#include "orderlist/ContentsText.h"

#include <QString>

namespace vt::db { class Connection; }

namespace vt::editing {

// The contents text of the order list's settings, which the merge runs after it.
using vt::orderlist::ContentsSnapshot;
using vt::orderlist::Progress;
using vt::orderlist::WriteContentsText;
using vt::orderlist::fitColumn;
using vt::orderlist::progressPercent;
using vt::orderlist::whereClause;

// What the pass reads of the main window, taken on the GUI thread.
struct MergeSnapshot {
    bool pending = false;      // NewOrdersPending is 1
    bool autoMerge = false;    // 订单自动合并 ticked
    bool mergePrinted = false; // 合并已打印快递单 ticked
    QString status;            // the order-status box
    QString timeClause;        // OrderListFilter's time clause (already rebuilt when mergePrinted)
};

// The pass runs only when new orders are pending, 订单自动合并 is ticked and the status box
// shows 等待发货 or 货到付款.
bool mergeGate(const MergeSnapshot& s);

// Merges every group of two or more waiting rows (statu 等待发货, unprinted unless
// mergePrinted) with the same name, 手机, 固话, 详细地址 and shop inside the time clause.
// All groups are rewritten in one transaction with bound values: a failure or a killed
// process leaves every group either merged or untouched. With a progress callback it
// reports "正在检查相同收件人地址订单... " and then the percentage before each group.
// Returns the number of groups merged; does nothing (returns 0) when the gate is closed.
// Throws vt::db::DbError.
int MergeRecipientOrders(vt::db::Connection& c, const MergeSnapshot& s, const Progress& progress = {});
// The same inside the caller's transaction.
int WriteMergedOrders(vt::db::Connection& c, const MergeSnapshot& s, const Progress& progress = {});

// The merge (when its gate is open), then the contents text, in one transaction, as the merge
// worker and 自动合并订单 run them: the rows each step writes are journalled and written once,
// and a failure of either step leaves both undone. `failed` names the step that was running
// ("合并订单失败！" or "生成内件信息失败！") for the message of a thrown vt::db::DbError.
void MergeAndContentsRun(vt::db::Connection& c, const MergeSnapshot& m, const ContentsSnapshot& s,
                         const Progress& mergeProgress, const Progress& contentsProgress, QString& failed);

} // namespace vt::editing

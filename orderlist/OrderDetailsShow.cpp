// The order list's side of the order-details window: 详单, the grid's double click, the fill
// and the buyer's online state.
#include "orderlist/DetailsFetches.h"
#include "orderlist/OrderDetails.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderListSlice.h"
#include "platform/ui/Dialogs.h"

#include <QMainWindow>
#include <QModelIndex>
#include <QToolButton>

namespace {

vt::orderlist::DetailsFetches* detailsFetches(OrderListSlice* slice)
{
    if (!slice->DetailsFetch)
        slice->DetailsFetch = new vt::orderlist::DetailsFetches(slice, slice->MainWindow);
    return slice->DetailsFetch;
}

} // namespace

void OrderListSlice::fm7show()
{
    if (!OrderDetailsWindow || !MemTableEh1)
        return;
    const int rec = GridRecNo();
    if (rec < 1)
        return;
    const qint64 gid = MemTableEh1->value(rec - 1, QStringLiteral("gid")).toLongLong();
    const QString tid = MemTableEh1->value(rec - 1, QStringLiteral("tid")).toString();
    // Pictures in the folder show at once; the missing ones follow as they arrive.
    const QString folder = ProgramFolder + QStringLiteral("pic/");
    const vt::orderlist::OrderDetails details = vt::orderlist::readOrderDetails(ADOQuery1, rec, gid, tid, folder, nullptr);
    detailsFetches(this)->show(details, MemTableEh1->Pictures, folder);
}

void OrderListSlice::fm7onlne()
{
    if (!OrderDetailsWindow)
        return;
    detailsFetches(this)->online(OrderDetailsWindow->buyerId(), vt::orderlist::onlineStatusUrl(ProgramFolder));
}

void OrderListSlice::SpeedButton17Click()
{
    if (!MemTableEh1 || MemTableEh1->recordCount() == 0) {
        vt::ui::showMessage(QStringLiteral("没有订单数据，无法继续！"));
        return;
    }
    fm7show();
    if (!OrderDetailsWindow)
        return;
    if (OrderDetailsWindow->checksOnline())
        fm7onlne();
    if (!OrderDetailsWindow->isShown())
        OrderDetailsWindow->showDetails();
}

void OrderListSlice::DBGridEh1DblClick(const QModelIndex& index)
{
    if (!MemTableEh1 || !index.isValid() || index.row() >= MemTableEh1->recordCount())
        return;
    const QString field = MemTableEh1->columns().value(index.column()).field;
    if (field == QStringLiteral("gid")) {
        // Marks a further row of a merged order in the grid only; shou never holds 2.
        if (MemTableEh1->value(index.row(), QStringLiteral("gid")).toLongLong() > 1)
            MemTableEh1->setValue(index.row(), QStringLiteral("gid"), 2);
        return;
    }
    if (field == QStringLiteral("昵称"))
        SpeedButton17->click();
}

void OrderListSlice::SpeedButton65Click()
{
    vt::ui::showMessage(QStringLiteral("您没有发送短信的权限！"));
}

// The order list's side of the order-details window: 详单, the grid's double click, the fill
// and the buyer's online state.
#include "orderlist/OrderDetails.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderListSlice.h"
#include "download/Relay.h"
#include "platform/ui/Dialogs.h"

#include <QModelIndex>
#include <QToolButton>

void OrderListSlice::fm7show()
{
    if (!OrderDetailsWindow || !MemTableEh1)
        return;
    const int rec = GridRecNo();
    if (rec < 1)
        return;
    const qint64 gid = MemTableEh1->value(rec - 1, QStringLiteral("gid")).toLongLong();
    const QString tid = MemTableEh1->value(rec - 1, QStringLiteral("tid")).toString();
    const auto fetch = [](const QString& url, bool* ok) -> QByteArray {
        try {
            *ok = true;
            return vt::download::relayHttp().get(url);
        } catch (const std::exception&) {
            *ok = false;
            return QByteArray();
        }
    };
    const vt::orderlist::OrderDetails details = vt::orderlist::readOrderDetails(
        ADOQuery1, rec, gid, tid, ProgramFolder + QStringLiteral("pic/"), fetch);
    OrderDetailsWindow->fill(details);
}

void OrderListSlice::fm7onlne()
{
    if (!OrderDetailsWindow)
        return;
    try {
        const QByteArray reply = vt::download::relayHttp().post(
            vt::orderlist::onlineStatusUrl(ProgramFolder),
            vt::orderlist::onlineRequestBody(OrderDetailsWindow->buyerId()));
        OrderDetailsWindow->setOnline(vt::orderlist::onlineReply(reply));
    } catch (...) {
        // The status is a courtesy: a failed request leaves the glyph as it was.
    }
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

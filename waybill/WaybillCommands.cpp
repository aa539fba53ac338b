// The main window's e-waybill commands: the get-number command, the sorting code, and the hooks
// through which the print commands reach the e-waybill window.
#include "orderlist/TForm14.h"
#include "ewaybill/Requests.h"
#include "ewaybill/Settings.h"
#include "ewaybill/SortCodes.h"
#include "orderlist/OrderGridModel.h"
#include "platform/ui/Dialogs.h"
#include "waybill/CancelSupport.h"
#include "waybill/PeerWait.h"
#include "waybill/TForm12.h"
#include "waybill/WaybillSlice.h"

#include <QAction>
#include <QTableView>
#include <QLabel>
#include <QMainWindow>
#include <QToolButton>

using namespace vt::ewaybill;

void WaybillSlice::BuildWaybillParts()
{
    if (!Form12)
        Form12 = new TForm12(MainWindow);
    WaybillSlice* f = this;
    if (QAction* a = f->N3)
        QObject::connect(a, &QAction::triggered, MainWindow, [f] { f->N3Click(); });
    if (QAction* a = f->N28)
        QObject::connect(a, &QAction::triggered, MainWindow, [f] { f->N28Click(); });
    BuildCancelParts();
}

void WaybillSlice::N3Click()
{
    WaybillSlice* f = this;
    if (!f->odedit())
        return;
    // The order is taken now: the account query below waits for a peer, and a download landing
    // meanwhile re-reads the list.
    const vt::orderlist::OrderTargets order = TForm12::currentOrder();
    f->TabControl1Change();
    if (!f->Templates.currentThermal()) {
        vt::ui::messageBox(QStringLiteral("您选择的是普通模板，普通模板无法获取电子面单号！"), QStringLiteral("提示"));
        return;
    }
    if (!Form12)
        BuildWaybillParts();
    if (f->WaybillAccountQuery() != 1)
        return;
    Form12->openFor(order);
}

namespace {

TForm12* waybillWindow(QMainWindow* owner)
{
    if (!Form12)
        Form12 = new TForm12(owner);
    return Form12;
}

} // namespace

void WaybillSlice::PressGetNumberButton(qint64 order)
{
    waybillWindow(MainWindow)->pressFromCode(order);
}

bool WaybillSlice::WaybillApplyNoticeVisible()
{
    return !waybillWindow(MainWindow)->Label7->isHidden();
}

void WaybillSlice::ShowWaybillWindow()
{
    waybillWindow(MainWindow)->openForCurrentOrder();
}

void WaybillSlice::SetSavedShopPosition(int recNo)
{
    waybillWindow(MainWindow)->SavedShopPosition = recNo;
}

int WaybillSlice::SavedShopPosition()
{
    return waybillWindow(MainWindow)->SavedShopPosition;
}

std::optional<QString> WaybillSlice::getdtb(const QVariantMap& order)
{
    WaybillSlice* f = this;
    const RegionQuery rq = regionQuery(order);
    QStringList codes;
    try {
        vt::db::Dataset r(&f->ADOConnection2);
        r.setSql(rq.sql);
        for (const auto& p : rq.params)
            r.setParam(p.first, p.second);
        r.open();
        for (r.first(); !r.eof(); r.next())
            codes << r.asString(QStringLiteral("代码"));
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("地区查询失败！\n") + e.message());
        return std::nullopt;
    }
    if (codes.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("地址录入不规范，无法获取大头笔！"));
        return QString();
    }
    const QString code = codes.at(regionRowIndex(int(codes.size())));
    const ServiceSettings s = serviceSettings(ProgramFolder);
    const vt::waybill::PeerReply r = vt::waybill::postAndWait(IdHTTP1, s.areaHost + areaServicePath(code), QByteArray(),
                                                              vt::waybill::PeerTimeouts::kQueryMs,
                                                              QStringLiteral("正在获取大头笔"));
    if (!r.answered()) {
        if (!r.stopped())
            vt::ui::messageBox(QStringLiteral("数据获取失败！请检查网络是否已连接？"), QStringLiteral("提示信息"));
        return std::nullopt;
    }
    const QString carrier = Templates.currentValue(QStringLiteral("code")).toString();
    // Only a mark read from the service's JSON is stored; any other reply leaves the sorting
    // code as it was and says why.
    const AreaMark m = areaServiceMark(r.body, carrier);
    if (m.kind == AreaMark::Mark)
        return m.mark;
    if (m.kind == AreaMark::Unreadable)
        vt::ui::messageBox(QStringLiteral("获取大头笔失败！快递服务返回的内容无法识别，大头笔未更改。"),
                           QStringLiteral("提示信息"));
    else
        vt::ui::messageBox(QStringLiteral("获取大头笔失败！快递服务未返回该地区的大头笔，大头笔未更改。")
                               + (m.message.isEmpty() ? QString() : QStringLiteral("\n服务返回：") + m.message),
                           QStringLiteral("提示信息"));
    return std::nullopt;
}

void WaybillSlice::N26Click()
{
    WaybillSlice* f = this;
    if (!f->odedit())
        return;
    // The list's current order, by its key (a further line stands for its order's head): the
    // message and the wait below let a download or a merge reopen the list; the code is written
    // only while the order keeps the address it is for.
    const qint64 id = f->orders().headOf(f->orders().currentId());
    const Row order = vt::waybill::listedRow(
        id, {QStringLiteral("tid"), QStringLiteral("省"), QStringLiteral("城市"), QStringLiteral("区")});
    if (order.isEmpty())
        return;
    const vt::db::Params address =
        vt::waybill::textsOf(order, {QStringLiteral("省"), QStringLiteral("城市"), QStringLiteral("区")});
    const QString tid = field(order, QStringLiteral("tid"));
    if (Form14)
        Form14->ShowProgress(QStringLiteral("正在获取..."));
    const std::optional<QString> mark = getdtb(order);
    if (Form14)
        Form14->hide();
    if (mark
        && vt::waybill::writeOrderByKey(id, address, {{QStringLiteral("目的地"), *mark}}) == vt::waybill::KeyedWrite::Changed)
        vt::ui::showMessage(QStringLiteral("订单“%1”在获取大头笔期间已被修改或删除，大头笔未写入。").arg(tid));
}

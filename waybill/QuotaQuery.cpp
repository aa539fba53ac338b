// The account and quota query of the current thermal template and the branch choice of the
// e-waybill window: both write the e-waybill sender row of the shop table (密码 "1").
#include "ewaybill/Envelopes.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trim.h"
#include "platform/ui/Dialogs.h"
#include "waybill/PeerWait.h"
#include "waybill/Quota.h"
#include "waybill/TForm12.h"
#include "waybill/WaybillSlice.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

using namespace vt::waybill;

namespace {

// Moves the shop table to the e-waybill sender row (the first whose 密码 is "1"; the current row
// when there is none) and back to the row that was current when it goes out of scope.
class SenderRow {
public:
    // Keeps the row number to return to and the 用户名 of the sender row. The name is what finds the
    // sender again if the table is moved while a reply is awaited.
    explicit SenderRow(vt::db::Dataset& t) : t_(t), keep_(t.active() ? t.recNo() : 0)
    {
        if (t_.active() && t_.asString(QStringLiteral("密码")) != QLatin1String("1")
            && !t_.locate(QStringLiteral("密码"), QStringLiteral("1")))
            t_.moveTo(keep_);
        if (t_.active() && !t_.isEmpty())
            name_ = t_.asString(QStringLiteral("用户名"));
    }
    // Puts the table back on every way out of the caller, early returns included. A kept number of
    // 0 means there was no row to return to.
    ~SenderRow()
    {
        if (t_.active() && keep_ > 0)
            t_.moveTo(keep_);
    }
    // All values go into one edit and one post, so the row is saved with the whole set or not at
    // all. False means nothing was saved; a database error has then already been shown, while a
    // missing table or row is reported only by the result.
    bool write(const QList<QPair<QString, QVariant>>& values)
    {
        if (!t_.active() || t_.recNo() == 0)
            return false;
        // The answer of a wait goes to the sender shop by its key.
        if (t_.asString(QStringLiteral("用户名")) != name_ && !t_.locate(QStringLiteral("用户名"), name_))
            return false;
        try {
            // A shop table from before the branch code was kept has no such column: skipped.
            const QStringList columns = t_.fieldNames();
            t_.edit();
            for (const auto& v : values)
                if (columns.contains(v.first))
                    t_.setValue(v.first, v.second);
            t_.post();
            return true;
        } catch (const vt::db::DbError& e) {
            // An edit left open by the failure is dropped before the message appears, so the
            // half-filled row is not still pending while the user reads it.
            if (t_.editing())
                t_.cancel();
            vt::ui::showError(QStringLiteral("网点保存失败！\n") + e.message());
            return false;
        }
    }
    QString value(const char* f) const { return t_.asString(QString::fromUtf8(f)); }

private:
    vt::db::Dataset& t_;
    int keep_;
    QString name_;
};

// Absent code, detail or province leaves its column as it was, whereas district, city and town are
// written even when empty and so clear an older value. A reply without a carrier code falls back
// to the template's code.
QList<QPair<QString, QVariant>> branchValues(const AccountBranch& b, const QString& templateCode, bool withName)
{
    QList<QPair<QString, QVariant>> v;
    if (b.code) v.append({QStringLiteral("branch_code"), *b.code});
    if (b.detail) v.append({QStringLiteral("详址"), *b.detail});
    if (withName) v.append({QStringLiteral("网点"), b.name});
    v.append({QStringLiteral("区县"), b.district});
    v.append({QStringLiteral("城市"), b.city});
    v.append({QStringLiteral("街道"), b.town});
    v.append({QStringLiteral("快递"), b.carrier.value_or(templateCode)});
    if (b.province) v.append({QStringLiteral("省"), *b.province});
    return v;
}

QString templateValue(const char* f)
{
    return waybillSlice()->Templates.currentValue(QString::fromUtf8(f)).toString();
}

void authorise(WaybillSlice* f, const QString& message)
{
    vt::ui::messageBox(message, QStringLiteral("提示信息"));
    if (f->SpeedButton7)
        f->SpeedButton7->click();
}

} // namespace

// Returns 1 once the window has been filled, even when it could only show that no quantity came,
// and 0 when the query gave nothing to show. AccountQueryUnreachable separates a missing answer
// from a refusal, so it is reset before each query.
int WaybillSlice::waybserch()
{
    WaybillSlice* f = this;
    if (!Form12)
        BuildWaybillParts();
    TForm12* w = Form12;
    f->AccountQueryUnreachable = false;
    SenderRow sender(f->ADOTable1);
    const int kind = f->WaybillApiKind;
    // Taken before any request goes out: events are served during the wait, and the reply must be
    // matched with the template it was asked for.
    const QString code = templateValue("code");
    const QString gname = templateValue("gname");

    if (kind != 1 && kind != 2) {
        // E-order route: most carriers have no quota query.
        w->Label4->setText(gname);
        const std::optional<QString> shipper = eorderShipper(gname, code);
        sender.write({{QStringLiteral("快递"), shipper.value_or(code)}});
        w->ComboBox1->clear();
        if (!shipper) {
            w->Label6->setText(QStringLiteral("无数量限制"));
        } else if (gname == QStringLiteral("中通") || gname == QStringLiteral("百世") || gname == QStringLiteral("优速")) {
            const QString data = QStringLiteral("{'ShipperCode':'") + *shipper + QStringLiteral("','CustomerName':'")
                                 + templateValue("typtext1") + QStringLiteral("','CustomerPwd':'") + templateValue("typtext2")
                                 + QStringLiteral("','StationCode':'") + templateValue("typtext3")
                                 + QStringLiteral("','StationName':'") + templateValue("typtext3") + QStringLiteral("'}");
            // Only these three carriers are asked for a quota. The others with a shipper code show
            // 未知, and those without one show 无数量限制.
            w->Label6->setText(eorderQuota(waybgetk(data, QStringLiteral("1127"))));
        } else {
            w->Label6->setText(QStringLiteral("未知"));
        }
        w->Label7->hide();
        w->SpeedButton12->hide();
        return 1;
    }

    QString reply;
    if (kind == 1) {
        // "sess=" + sess + "&argu=" + the template's carrier code.
        const QByteArray body = vt::ewaybill::relayBody(sender.value("sess"), QString()) + vt::text::toGbk(code);
        const PeerReply r = postAndWait(IdHTTP1, f->ServerBaseUrl + QStringLiteral("waybserch1.jsp"), body,
                                        PeerTimeouts::kAccountMs, QStringLiteral("正在查询电子面单账户"));
        if (!r.answered()) {
            // After 停止 there is neither a message nor the unreachable mark, since the user ended
            // the wait.
            if (!r.stopped()) {
                vt::ui::messageBox(QStringLiteral("数据获取失败！请检查网络是否已连接？"), QStringLiteral("提示信息"));
                f->AccountQueryUnreachable = true;
            }
            return 0;
        }
        // Leading control characters must go first, because the checks below look only at the
        // first bytes. Within 18 bytes the 15-letter cainiao_waybill may begin no later than
        // offset 3, which leaves room for an opening brace and quote.
        reply = vt::text::trimLeadingControls(vt::text::fromGbk(r.body));
        const QByteArray head = vt::text::toGbk(reply);
        if (!head.left(18).contains("cainiao_waybill")) {
            // An error_ reply leads to the authorisation step; any other unexpected reply ends the
            // query without a message. An empty 快递 in the sender row selects the first-time
            // wording, otherwise the authorisation is called expired.
            if (head.left(13).contains("error_"))
                authorise(f, sender.value("快递").isEmpty()
                                 ? QStringLiteral("首次获取电子面单号，请在基础设置中获取授权！")
                                 : QStringLiteral("电子面单授权已失效，请在基础设置中重新获取授权！"));
            return 0;
        }
    } else {
        const QString content = QStringLiteral("{\"cpCode\":\"") + code + QStringLiteral("\"}");
        reply = waybget(sender.value("sesst"), content, QStringLiteral("TMS_WAYBILL_SUBSCRIPTION_QUERY"));
        // A short answer is asked once more; no answer at all is not.
        if (!reply.isEmpty() && vt::text::toGbk(reply).size() < 50 && !reply.contains(QLatin1String("Col")))
            reply = waybget(sender.value("sesst"), content, QStringLiteral("TMS_WAYBILL_SUBSCRIPTION_QUERY"));
        if (reply.isEmpty()) {
            f->AccountQueryUnreachable = true;
            return 0;
        }
        if (vt::text::toGbk(reply).left(25).contains("false")) {
            authorise(f, sender.value("快递").isEmpty() ? QStringLiteral("首次获取电子面单号，请在基础设置中获取授权！")
                         : reply.contains(QStringLiteral("鉴权失败"))
                             ? QStringLiteral("软件非淘电子面单授权失效，请在基础设置中重新获取授权！")
                             : QStringLiteral("电子面单授权已失效，请在基础设置中重新获取授权！"));
            return 0;
        }
    }

    // ComboBox1Change cuts the picked branch out of this same text, so it must be stored before
    // the list is offered.
    w->SubscriptionReply = reply;
    w->Label4->setText(gname);
    w->ComboBox1->clear();
    const AccountReading a = readAccount(reply, kind == 1);
    // Without a quantity no branch was read, so the sender row stays untouched and the window
    // shows Label7 and SpeedButton12 instead.
    if (!a.hasQuantity) {
        w->ComboBox1->setCurrentText(QString());
        w->Label6->clear();
        w->Label7->show();
        w->SpeedButton12->show();
        return 1;
    }
    w->Label7->hide();
    w->SpeedButton12->hide();
    const AccountBranch& b = a.branches.at(a.chosen);
    w->Label6->setText(b.quantity);
    if (!a.hasBranchName) {
        w->Label2->hide();
        w->ComboBox1->hide();
        // Replaces the quantity set just above: a reply without branch names is shown as having no
        // limit.
        w->Label6->setText(QStringLiteral("无数量限制"));
    } else {
        w->Label2->show();
        w->Label3->show();
        w->ComboBox1->show();
        // Items are added in reply order because the gateway's branch choice uses the list index
        // to count branch codes in the reply.
        for (const AccountBranch& x : a.branches)
            w->ComboBox1->addItem(x.name);
        w->ComboBox1->setCurrentIndex(a.chosen);
    }
    QList<QPair<QString, QVariant>> values = branchValues(b, code, a.hasBranchName);
    // The full address is composed only when the shop has none, so one already entered is kept. It
    // joins province, city, district and detail, for instance 浙江省 + 杭州市 + 余杭区 + 文一路1号; a province
    // or detail missing from the reply comes from the row's own columns.
    if (sender.value("地址").isEmpty()) {
        const QString prov = b.province.value_or(sender.value("省"));
        values.append({QStringLiteral("地址"), prov + b.city + b.district + b.detail.value_or(sender.value("详址"))});
    }
    sender.write(values);
    return 1;
}

void TForm12::ComboBox1Change()
{
    WaybillSlice* f = waybillSlice();
    if (!f)
        return;
    const bool relay = f->WaybillApiKind <= 1;
    const std::optional<AccountBranch> b =
        chosenBranch(SubscriptionReply, relay, ComboBox1->currentIndex(), ComboBox1->currentText());
    // With nothing selected, or a branch that cannot be found in the reply, both the shown quota
    // and the sender row stay as they are.
    if (!b)
        return;
    Label6->setText(b->quantity);
    SenderRow sender(f->ADOTable1);
    QList<QPair<QString, QVariant>> values;
    // Unlike the values written after a query, an absent code or detail is stored as empty here,
    // so the previously chosen branch's does not linger. 快递 is not part of the set and keeps what
    // the query wrote.
    values.append({QStringLiteral("branch_code"), b->code.value_or(QString())});
    values.append({QStringLiteral("网点"), b->name});
    values.append({QStringLiteral("详址"), b->detail.value_or(QString())});
    values.append({QStringLiteral("区县"), b->district});
    // An empty city is stored only if the reply mentions the key at all; otherwise the city
    // already in the row is kept.
    if (b->city.size() || SubscriptionReply.contains(QLatin1String("city")))
        values.append({QStringLiteral("城市"), b->city});
    if (b->province) values.append({QStringLiteral("省"), *b->province});
    values.append({QStringLiteral("街道"), b->town});
    sender.write(values);
}

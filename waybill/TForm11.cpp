/*
 * Runs the ship dialog, from the choice of orders to their mark in the database. TakeOrders fixes
 * the orders in Targets and rowIds_; SpeedButton5Click has ReadOrders reread them and starts
 * Timer1; a Timer1Timer call sends at most one request and ApplyGroup stores its outcome. pos_
 * carries a ticked run from group to group until EndRun closes it, or StopRun breaks it off. Both
 * clear Targets, so TakeOrders must come before another run. Orders altered since they were taken
 * are left out, and the reasons collect in refusals_.
 */
#include "waybill/TForm11.h"

#include "waybill/WaybillSlice.h"
#include "orderlist/TForm14.h"
#include "orderlist/Relay.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderList.h"
#include "platform/db/Statement.h"
#include "platform/text/Trim.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"
#include "platform/text/Gbk.h"
#include "waybill/CancelSupport.h"
#include "waybill/PeerWait.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QSet>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>


TForm11* Form11 = nullptr;

using namespace vt::waybill;

namespace {

// The list cursor back on the window's order (a download may have added orders above it
// meanwhile); no order is current when it has left the list.
void moveGridBack(qint64 orderId)
{
    vt::orderlist::OrderTargets::moveListTo(waybillSlice()->orders(), orderId);
}

} // namespace

namespace {

const QString kSubmitted = QStringLiteral("已提交订单数量：");

// The ship state and number an order keeps from the window's opening to its mark.
const QStringList kHeld = {QStringLiteral("已发货"), QStringLiteral("快递单号")};

// readRow reads these by position, so a column added, removed or moved here needs the same change
// there: 退款 is the eighth name and is read as column 7.
const QString kRowColumns = QStringLiteral("id,tid,订单号,oid,快递,快递单号,channel,退款,店铺,gid,odlb,ordercount,outb");

ShipRow readRow(const vt::db::Statement& q)
{
    ShipRow r;
    r.id = q.asInteger(0);
    r.tid = q.asString(1);
    r.orderId = q.asString(2);
    r.oid = q.asString(3);
    r.courier = q.asString(4);
    r.numbers = q.asString(5);
    r.channel = q.asString(6);
    r.refund = q.asString(7);
    r.shop = q.asString(8);
    r.gid = int(q.asInteger(9));
    r.odlb = int(q.asInteger(10));
    r.ordercount = int(q.asInteger(11));
    r.outb = int(q.asInteger(12));
    return r;
}

// The listed ones of the ids, in list order.
QList<qint64> inListOrder(const QList<qint64>& ids)
{
    // Walking the list rather than the ids gives the list's order; an id that has left the list
    // drops out and a repeated one appears once.
    const QSet<qint64> wanted(ids.cbegin(), ids.cend());
    QList<qint64> out;
    for (qint64 id : waybillSlice()->orders().ids())
        if (wanted.contains(id))
            out.append(id);
    return out;
}

// The listed orders with these ids, their shape as the list shows it (a merge or split made
// elsewhere since is found at the write) and the held columns as the database holds them now;
// gone ones are left out.
vt::orderlist::OrderTargets shownOrders(vt::db::Connection& c, const vt::orderlist::OrderList& list, const QList<qint64>& ids)
{
    const vt::orderlist::OrderTargets shaped = vt::orderlist::OrderTargets::listed(c, list, ids);
    // Two sources on purpose: the shape is what the user saw in the list, while the held columns
    // are fresh from the database. ReadOrders and ApplyGroup later compare the orders against this
    // snapshot.
    const vt::orderlist::OrderTargets stored = vt::orderlist::OrderTargets::ofIds(c, shaped.ids(), kHeld);
    vt::orderlist::OrderTargets out;
    for (const vt::orderlist::OrderTarget& o : shaped.orders())
        for (const vt::orderlist::OrderTarget& now : stored.orders())
            if (now.id == o.id) {
                vt::orderlist::OrderTarget t = o;
                t.held = now.held;
                out.append(vt::orderlist::OrderTargets::of(t));
                break;
            }
    return out;
}

TForm14* progressWindow()
{
    // Created on first use and shared through the global Form14, so a second call returns the same
    // window. Without a slice it simply has no parent.
    if (!Form14) {
        WaybillSlice* f = waybillSlice();
        Form14 = new TForm14(f ? f->MainWindow : nullptr);
    }
    return Form14;
}

} // namespace

TForm11::TForm11(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("Form11");
    setWindowTitle(QStringLiteral("发货"));
    setModal(false);
    setFixedSize(vt::ui::scaled(398), vt::ui::scaled(254));
    setStyleSheet(QStringLiteral("TForm11 { background: #ffffff; border: 1px solid #3a78c3; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    auto* strip = new QWidget;
    strip->setObjectName("TitleStrip");
    strip->setFixedHeight(vt::ui::scaled(25));
    strip->setStyleSheet(QStringLiteral("#TitleStrip { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 #4f8fd8, stop:1 #2f6db8); }"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(vt::ui::scaled(8), 0, 0, 0);
    Image1 = new QLabel(QStringLiteral("发货"));
    Image1->setObjectName("Image1");
    Image1->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    SpeedButton4 = new QToolButton;
    SpeedButton4->setObjectName("SpeedButton4");
    SpeedButton4->setText(QStringLiteral("×"));
    SpeedButton4->setAutoRaise(true);
    SpeedButton4->setFixedSize(vt::ui::scaled(30), vt::ui::scaled(25));
    SpeedButton4->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 14pt; border: none; }"
                                               "QToolButton:hover { background: #d9534f; }"));
    stripLayout->addWidget(Image1);
    stripLayout->addStretch(1);
    stripLayout->addWidget(SpeedButton4);
    outer->addWidget(strip);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(vt::ui::scaled(40), vt::ui::scaled(40), vt::ui::scaled(40), vt::ui::scaled(30));
    body->setSpacing(vt::ui::scaled(20));
    auto* wayRow = new QHBoxLayout;
    wayRow->addWidget(new QLabel(QStringLiteral("发货方式：")));
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName("ComboBox1");
    // Filled in the order of shipWays(), so that the combo's index can serve directly as the way
    // number in SpeedButton5Click.
    for (const ShipWay& w : shipWays())
        ComboBox1->addItem(w.caption);
    ComboBox1->setCurrentIndex(0);
    wayRow->addWidget(ComboBox1, 1);
    body->addLayout(wayRow);
    auto* hint = new QLabel(QStringLiteral("已勾选订单按每次20单提交；未勾选时提交下方所列订单。"));
    hint->setStyleSheet(QStringLiteral("color: #666666;"));
    hint->setWordWrap(true);
    body->addWidget(hint);
    OrderLabel = new QLabel;
    OrderLabel->setObjectName("OrderLabel");
    body->addWidget(OrderLabel);
    body->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto button = [](const QString& text, const char* name) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setMinimumSize(vt::ui::scaled(90), vt::ui::scaled(30));
        return b;
    };
    SpeedButton5 = button(QStringLiteral("开始发货"), "SpeedButton5");
    SpeedButton5->setStyleSheet(QStringLiteral("QToolButton { background: #2f6db8; color: white; border-radius: 3px; }"));
    SpeedButton1 = button(QStringLiteral("关闭"), "SpeedButton1");
    SpeedButton1->setStyleSheet(QStringLiteral("QToolButton { background: #e8e8e8; border-radius: 3px; }"));
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton5);
    buttons->addSpacing(vt::ui::scaled(20));
    buttons->addWidget(SpeedButton1);
    buttons->addStretch(1);
    body->addLayout(buttons);
    outer->addLayout(body, 1);

    // Only set up here; the run starts it. It repeats, so a timeout that returns without stopping
    // it brings the next request, and stopping it is what ends the run.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);

    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // The caption corner drags the dialog.
    vt::ui::dragWindowBy(this, this, {.inside = [this](const QPoint& p) { return HitTest(mapToGlobal(p)) == 2; },
                                      .systemMove = true,
                                      .consume = true});
    // Escape goes through the close button, so both ways of leaving the dialog share one handler.
    vt::ui::pressOnEscape(this, SpeedButton4);
}

TForm11::~TForm11()
{
    // The global is cleared only if it still points at this dialog; another instance set in the
    // meantime keeps its pointer.
    if (Form11 == this)
        Form11 = nullptr;
}

// The timer is the run's only state flag: it is active from SpeedButton5Click until StopRun or
// EndRun.
bool TForm11::Running() const { return Timer1->isActive(); }

// Returns 2 on the part of the caption that drags the window and 1 elsewhere. The limits are 365 x
// 25 at 96 ppi and grow with the screen: at 144 ppi integer division gives 547 x 37. The width
// stops short of the close button, so a press there is not taken for a drag.
int TForm11::HitTest(const QPoint& globalPos) const
{
    const int ppi = vt::ui::screenPpi();
    const QPoint p = globalPos - frameGeometry().topLeft();
    return p.x() < ppi * 365 / 96 && p.y() < ppi * 25 / 96 ? 2 : 1;
}

void TForm11::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Centres the dialog again each time it is shown, so a position it was dragged to is not kept.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

QString TForm11::CarrierCode(const QString& courier) const
{
    // The template named as the order's carrier, else the current one; the cursor stays.
    const vt::printing::TemplateCatalog& templates = waybillSlice()->Templates;
    const QString id = templates.idWhere(QStringLiteral("name"), courier);
    return templates.value(id.isEmpty() ? templates.currentId() : id, QStringLiteral("code")).toString();
}

QString TForm11::ShopToken(const QString& shop) const
{
    WaybillSlice* f = waybillSlice();
    const QString current = f->ADOTable1.active() ? f->ADOTable1.asString(QStringLiteral("用户名")) : QString();
    // An empty shop counts as the current one, as in gatherTicked, and uses the session already in
    // memory. Another shop's session comes from tuser, and ShopSession also steps in when that
    // lookup gives no valid value.
    if (shop.isEmpty() || shop == current)
        return f->ShopSession;
    const QVariant sess = f->ADOConnection2.scalar(QStringLiteral("select sess from tuser where 用户名=:n"),
                                                   {{QStringLiteral(":n"), shop}});
    return sess.isValid() ? sess.toString() : f->ShopSession;
}

void TForm11::SetProgress(const QString& text) { progressWindow()->SetLabel(text, 50); }

void TForm11::TakeOrders(qint64 orderId)
{
    WaybillSlice* f = waybillSlice();
    // Emptied before anything can return or fail, so that orders from an earlier opening cannot be
    // sent by a later click.
    Targets.clear();
    rowIds_.clear();
    TickedMode = false;
    GridOrderId = 0;
    OrderLabel->clear();
    if (f->orders().ids().isEmpty())
        return;
    // The grid's tick of its current row reaches the database first.
    f->SetPrinterA();
    // Read after SetPrinterA. The same id list is used below to pair each id with its shape by
    // index, so both must come from one reading.
    const QList<qint64> listedIds = f->orders().ids();
    if (orderId <= 0)
        orderId = f->orders().currentId();
    // Kept in both modes: in a ticked run it decides nothing about what is sent, but the list
    // cursor returns to it afterwards.
    GridOrderId = orderId;
    vt::db::Connection& c = f->ADOConnection2;
    try {
        // The orders the list shows ticked (a tick another machine made since is not the seller's),
        // with the listed further rows of their orders.
        QList<qint64> heads = f->orders().tickedIds(), rows;
        if (!heads.isEmpty()) {
            QSet<QString> tids;
            for (const QVariantList& v : f->orders().valuesOf(heads, {QStringLiteral("tid")}))
                tids.insert(v.value(0).toString());
            const QSet<qint64> ticked(heads.cbegin(), heads.cend());
            const QList<QVariantList> shape = f->orders().valuesOf(listedIds, {QStringLiteral("tid"), QStringLiteral("gid")});
            for (int i = 0; i < listedIds.size(); ++i)
                if (ticked.contains(listedIds[i])
                    || (vt::orderlist::OrderList::isFurtherLine(shape[i].value(1)) && tids.contains(shape[i].value(0).toString())))
                    rows.append(listedIds[i]);
        }
        // Ticks win over the current order: orderId chooses what is sent only when the list shows
        // no tick at all.
        TickedMode = !heads.isEmpty();
        if (!TickedMode && orderId > 0) {
            // The current order: a further row stands for its order's head, by the list's rule.
            const qint64 head = f->orders().headOf(orderId);
            vt::db::Statement headTid(c, QStringLiteral("select tid from shou where id=:id"));
            headTid.bind(QStringLiteral(":id"), head);
            if (head > 0 && headTid.next()) {
                const QString tid = headTid.asString(0);
                headTid.reset();
                heads = {head};
                rows = {head};
                // The further rows come from the database here, but inListOrder then keeps just
                // those the list shows.
                vt::db::Statement rest(c, QStringLiteral("select id from shou where tid=:t and gid>=2 and id<>:h"));
                rest.bind(QStringLiteral(":t"), tid).bind(QStringLiteral(":h"), head);
                while (rest.next())
                    rows.append(rest.asInteger(0));
            }
        }
        Targets = shownOrders(c, f->orders(), heads);
        rowIds_ = inListOrder(rows);
        // The head must be among the rows even when the list no longer shows it, as the run looks
        // for it there. rows.first() is the head, because it was put in before the others.
        if (!TickedMode && !rows.isEmpty() && !rowIds_.contains(rows.first()))
            rowIds_.prepend(rows.first());
    } catch (const vt::db::DbError& e) {
        // A failed read leaves no partial choice behind: with Targets empty, the start button only
        // reports that there is no order.
        Targets.clear();
        rowIds_.clear();
        vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
    }
    ShowOrders();
}

void TForm11::ShowOrders()
{
    // The window keeps the orders it was opened for: a click on another order in the list
    // meanwhile does not change them, so the window says which they are.
    if (Targets.isEmpty())
        OrderLabel->clear();
    else if (TickedMode)
        OrderLabel->setText(QStringLiteral("已勾选订单：%1单").arg(Targets.size()));
    else
        OrderLabel->setText(QStringLiteral("订单：%1").arg(Targets.first().tid));
}

// Finds a target by its head's row id. Null also tells the callers that a row is a further line,
// or belongs to no order of this window.
const vt::orderlist::OrderTarget* TForm11::TargetOf(qint64 headId) const
{
    for (const auto& t : Targets.orders())
        if (t.id == headId)
            return &t;
    return nullptr;
}

// Rereads the rows just before sending, as the dialog may have stood open for a while. An order
// whose check is not Same loses its head row and adds its reason to refusals_; the other orders go
// on. False means a database error, already shown to the user.
bool TForm11::ReadOrders()
{
    WaybillSlice* f = waybillSlice();
    vt::db::Connection& c = f->ADOConnection2;
    rows_.clear();
    refusals_.clear();
    try {
        QSet<qint64> changed;
        for (const auto& t : Targets.orders()) {
            const auto state = vt::orderlist::OrderTargets::check(c, t);
            if (state != vt::orderlist::OrderTargets::State::Same) {
                changed.insert(t.id);
                refusals_ << vt::orderlist::OrderTargets::refusal(t, state);
            }
        }
        vt::db::Statement q(c, QStringLiteral("select ") + kRowColumns + QStringLiteral(" from shou where id=:id"));
        for (qint64 id : rowIds_) {
            // changed holds head ids, so this leaves out the head row, from which gatherOrder
            // would start.
            if (changed.contains(id))
                continue;
            q.bind(QStringLiteral(":id"), id);
            if (!q.next())
                continue;
            ShipRow r = readRow(q);
            q.reset();
            // The window's orders are its heads, whatever the tick shows now.
            if (TickedMode && TargetOf(id))
                r.gid = 1;
            rows_ << r;
        }
    } catch (const vt::db::DbError& e) {
        rows_.clear();
        vt::ui::showError(e.message());
        return false;
    }
    return true;
}

void TForm11::SpeedButton5Click()
{
    if (Targets.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("没有订单数据，无法继续！"));
        return;
    }
    SetProgress(QString());
    progressWindow()->ShowProgress(QStringLiteral("数据处理中..."));
    if (!ReadOrders()) {
        progressWindow()->hide();
        return;
    }
    // Looks for the first head that survived the reread. For a single order this is the row to
    // send; for a ticked run it only proves that something is left, and gatherTicked finds the
    // heads itself.
    currentHead_ = -1;
    for (int i = 0; i < rows_.size(); ++i)
        if (TargetOf(rows_[i].id)) {
            currentHead_ = i;
            break;
        }
    if (currentHead_ < 0) {
        // Every order of the window changed since it opened: nothing is sent.
        progressWindow()->hide();
        vt::ui::showMessage(refusals_.isEmpty() ? QStringLiteral("没有订单数据，无法继续！") : refusals_.join(u'\n'));
        Targets.clear();
        close();
        return;
    }
    // Fixed for the whole run, so later groups go out the same way. The bound turns the combo's -1
    // for no selection into way 0.
    way_ = qBound(0, ComboBox1->currentIndex(), int(shipWays().size()) - 1);
    // Position, count and both tid lists belong to one run and build up over its groups, so they
    // are reset here and not in Timer1Timer.
    pos_ = 0;
    ShipSubmittedCount = 0;
    ShipFailedTids.clear();
    ShipRefundTids.clear();
    hide();
    waybillSlice()->ShipTimesPending = 1;
    Timer1->start();
}

// One step of the run: gather a group, send it, read the reply, store the result. For 45 ticked
// orders of one shop it runs three times with 20, 20 and 5 orders; more is true after the first
// two and false after the third. A single order takes one step.
void TForm11::Timer1Timer()
{
    WaybillSlice* f = waybillSlice();
    ShipGroupCount = 0;
    ShipEntries.clear();
    const vt::waybill::CarrierCode codeOf = [this](const QString& c) { return CarrierCode(c); };
    const QString currentShop = f->ADOTable1.active() ? f->ADOTable1.asString(QStringLiteral("用户名")) : QString();

    ShipGroup g;
    if (TickedMode) {
        g = gatherTicked(rows_, pos_, way_, codeOf, currentShop);
        ShipGroupCount = int(g.orders.size());
        ShipSubmittedCount += ShipGroupCount;
    } else {
        ShipOrder o = gatherOrder(rows_, currentHead_, way_, codeOf);
        // A single order without a number ends the run at once with a hint. In a ticked run such
        // an order is only added to the failed tids, and the others are still sent.
        if (o.noNumber) {
            StopRun();
            vt::ui::showMessage(QStringLiteral("请先录入或获取快递单号！"));
            return;
        }
        if (o.refundOnly) {
            const ShipRow& h = rows_[currentHead_];
            // Forcing is offered only for an order with ordercount below 2. It takes two
            // confirmations, the second asked only after a yes to the first; a no to either leaves
            // refundOnly set, and the order ends up in the refund summary.
            if (h.ordercount < 2) {
                const auto yes = [](const QString& q) {
                    return vt::ui::messageBox(q, QStringLiteral("提示"), vt::ui::Buttons::YesNo, vt::ui::Icon::Question)
                           == vt::ui::Yes;
                };
                if (yes(QStringLiteral("退款中订单，未能发货！是否强制发货？"))
                    && yes(QStringLiteral("请与买家协商一致，否则，可能遭到退货或投诉，是否继续发货？"))) {
                    o.refundOnly = false;
                    o.refundCleared = true;
                    // gatherOrder made no entry for the refunded row, so it is built here, without
                    // the oid. refundCleared makes ApplyGroup empty 退款 once the order is accepted.
                    o.entries = {shipEntry(CarrierCode(h.courier), firstWaybillNumber(h.numbers), h.orderId, nullptr)};
                    o.entryOrderIds = {h.orderId};
                }
            } else {
                vt::ui::showMessage(QStringLiteral("退款中订单，无法发货！如强制发货请从网店后台发货。"));
            }
        }
        g.shop = o.shop.isEmpty() ? currentShop : o.shop;
        g.orders << o;
    }
    // These orders have no entries, so the reply cannot be relied on to name them; they are noted
    // for the summary before the request.
    for (const ShipOrder& o : g.orders) {
        if (o.noNumber)
            ShipFailedTids += o.tid + u',';
        else if (o.refundOnly)
            ShipRefundTids += o.tid + u',';
    }

    ShipEntries = groupEntries(g);
    SetProgress(kSubmitted + QString::number(ShipSubmittedCount));
    QSet<QString> failed;
    // A group can have nothing to send, such as one made up of OTHERS rows. The request is then
    // skipped, but ApplyGroup still unticks the orders and marks those that qualify.
    if (!ShipEntries.isEmpty()) {
        const QString endpoint = shipWays().at(way_).endpoint + QStringLiteral(".jsp");
        // ServerBaseUrl is the caption of Label61 as it stands now (the authorisation may change it).
        const QString base = f->Label61 ? f->Label61->text() : f->ServerBaseUrl;
        // The group shares one request and one session, which is why gatherTicked does not mix
        // shops. The body is converted to GBK as a whole, and the reply is converted back from it
        // below.
        const vt::waybill::PeerReply r = vt::waybill::postAndWait(
            vt::orderlist::relayHttp(), base + endpoint,
            vt::text::toGbk(QStringLiteral("sess=") + ShopToken(g.shop) + QStringLiteral("&sn=") + ShipEntries),
            vt::waybill::PeerTimeouts::kShipMs, QStringLiteral("正在发货"));
        // Without an answer the outcome is unknown, so this group is neither marked nor unticked;
        // groups stored earlier stay as they are. A wait that was stopped gets no network message.
        if (!r.answered()) {
            StopRun();
            if (!r.stopped())
                vt::ui::showMessage(QStringLiteral("请检查网络是否已连接？"));
            return;
        }
        // From here on ShipEntries holds the reply, no longer the entries that were sent.
        ShipEntries = vt::text::trimLeadingControls(vt::text::fromGbk(r.body));
        if (vt::orderlist::RelayRefusal(ShipEntries)) {
            StopRun();
            vt::ui::messageBox(QStringLiteral("店铺“") + g.shop
                                   + QStringLiteral("”首次使用或授权已失效，请在基础设置中获取该店铺的授权！"),
                               QStringLiteral("提示信息"), vt::ui::Buttons::Ok, vt::ui::Icon::Information);
            if (f->SpeedButton7)
                f->SpeedButton7->click();
            return;
        }
        // A blank reply means that all was accepted. Otherwise it names failures: for "T1,T2,"
        // both tids go to ShipFailedTids, and ApplyGroup passes over them when marking.
        if (!ShipEntries.trimmed().isEmpty()) {
            failed = failedOrders(g, failedNames(ShipEntries));
            for (const ShipOrder& o : g.orders)
                if (failed.contains(o.tid))
                    ShipFailedTids += o.tid + u',';
        }
    }
    if (!ApplyGroup(g, failed)) {
        StopRun();
        return;
    }
    // Returning with the timer still active is what brings the next group; pos_ already stands on
    // its first head.
    if (TickedMode && g.more)
        return;
    EndRun();
}

// Stores the outcome of one group in one transaction, committed after the last order. False, after
// the error has been shown, makes the caller stop before another group is sent.
bool TForm11::ApplyGroup(const ShipGroup& g, const QSet<QString>& failed)
{
    vt::db::Connection& c = waybillSlice()->ADOConnection2;
    try {
        vt::db::Transaction t(c);
        vt::db::Statement untick(c, QStringLiteral("update shou set gid=0 where id=:id"));
        vt::db::Statement mark(c, QStringLiteral("update shou set 已发货=true,sendtime=:at where id=:id"));
        vt::db::Statement archived(c, QStringLiteral("update shou set outb=3 where id=:id and outb=2"));
        vt::db::Statement forced(c, QStringLiteral("update shou set 退款='' where id=:id"));
        // Taken once, so the rows of a group share the same sendtime.
        const QDateTime now = vt::text::Clock::now();
        for (const ShipOrder& o : g.orders) {
            // An order changed during the wait (another machine, a download) is left as it is.
            if (const auto* t = TargetOf(o.headId)) {
                const auto state = vt::orderlist::OrderTargets::check(c, *t);
                if (state != vt::orderlist::OrderTargets::State::Same) {
                    refusals_ << vt::orderlist::OrderTargets::refusal(*t, state);
                    continue;
                }
            }
            // Comes before the failure test, so an order the platform turned down loses its tick
            // as well; its tid remains in the summary.
            if (TickedMode)
                untick.bind(QStringLiteral(":id"), o.headId).exec();
            if (failed.contains(o.tid))
                continue;
            // Separate from the mark below: 退款 is cleared for an accepted forced order even when
            // the chosen way sets no shipped mark.
            if (o.refundCleared)
                forced.bind(QStringLiteral(":id"), o.headId).exec();
            if (!o.shipsWhenAccepted())
                continue;
            // Marks the head and the further rows together, including those that added no entry.
            // outb moves to 3 only where it was 2; other values stay.
            for (qint64 id : o.rowIds) {
                mark.bind(QStringLiteral(":at"), now).bind(QStringLiteral(":id"), id).exec();
                archived.bind(QStringLiteral(":id"), id).exec();
            }
        }
        t.commit();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("发货标记保存失败。\n") + e.message());
        return false;
    }
    return true;
}

// Ends a run early. The timer stops first, so that no further group starts while a message is
// open. The dialog was hidden at the start and needs no closing here; the caller words the reason
// for the stop.
void TForm11::StopRun()
{
    Timer1->stop();
    progressWindow()->hide();
    // Requests accepted before the stop are marked: the grid shows them.
    try {
        WaybillSlice* f = waybillSlice();
        f->OpenGridTable([id = GridOrderId] { moveGridBack(id); });
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
    if (!refusals_.isEmpty())
        vt::ui::showMessage(refusals_.join(u'\n'));
    Targets.clear();
}

void TForm11::EndRun()
{
    WaybillSlice* f = waybillSlice();
    Timer1->stop();
    // The counter grows only in ticked runs, so a single order would be shown as 0 submitted.
    if (ShipSubmittedCount == 0)
        SetProgress(kSubmitted + QStringLiteral("1"));
    try {
        if (f->CheckBox1 && f->CheckBox1->isChecked()) {
            // setChecked does not emit clicked, so the box's click handler is called by hand to
            // let the main window follow the change.
            f->CheckBox1->setChecked(false);
            f->CheckBox1Click();
        }
        f->OpenGridTable([id = GridOrderId] { moveGridBack(id); });
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
    // The busy window goes before the summary: it must not stand behind "发货成功！" until OK.
    progressWindow()->hide();
    // Shown once for the whole run, from the tids gathered over its groups. Orders left out
    // because they had changed are not part of it and follow in a message of their own.
    vt::ui::showMessage(shipSummary(way_, ShipFailedTids, ShipRefundTids));
    if (!refusals_.isEmpty())
        vt::ui::showMessage(refusals_.join(u'\n'));
    Targets.clear();
    close();
}

#include "waybill/TForm12.h"
#include "ewaybill/Refusals.h"

#include "waybill/WaybillSlice.h"
#include "orderlist/GridOrder.h"
#include "orderlist/TForm14.h"
#include "ewaybill/Envelopes.h"
#include "ewaybill/Requests.h"
#include "ewaybill/Settings.h"
#include "orderlist/OrderGridModel.h"
#include "platform/text/Trim.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "transfer/TForm18.h"
#include "transfer/TMyThread.h"
#include "waybill/CancelSupport.h"
#include "platform/ui/WindowFit.h"
#include "waybill/PeerWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QTableView>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QShowEvent>
#include <QUrl>

using namespace vt::ewaybill;

TForm12* Form12 = nullptr;

namespace {

const QStringList kKtCarriers = {"HHTT", "DBL", "ANE", "YCWL", "YD", "KYSY"};

using vt::db::rowOf;

Row templateRow()
{
    Row r;
    const vt::printing::TemplateCatalog& templates = waybillSlice()->Templates;
    if (!templates.active())
        return r;
    for (const char* f : {"name", "group", "code", "numbo", "typtext1", "typtext2", "typtext3", "gname"})
        r.insert(QString::fromLatin1(f), templates.currentValue(QString::fromLatin1(f)));
    return r;
}

void hideProgress()
{
    if (Form14)
        Form14->hide();
}

void moveShopTo(int pos)
{
    vt::db::Dataset& t = waybillSlice()->ADOTable1;
    if (t.active() && pos > 0)
        t.moveTo(pos);
}

// The e-waybill shop row: the first whose 密码 is "1"; the current row stays when there is none.
void moveToWaybillShop()
{
    vt::db::Dataset& t = waybillSlice()->ADOTable1;
    if (!t.active() || t.asString(QStringLiteral("密码")) == QLatin1String("1"))
        return;
    const int keep = t.recNo();
    if (!t.locate(QStringLiteral("密码"), QStringLiteral("1")))
        t.moveTo(keep);
}

QString contentsFromItems(const Row& o)
{
    QString s;
    auto ticked = [](QCheckBox* b) { return b && b->isChecked(); };
    const WaybillSlice* f = waybillSlice();
    if (ticked(f->CheckBox40)) s += field(o, QStringLiteral("品名"));
    if (ticked(f->CheckBox41)) s += QLatin1Char(' ') + field(o, QStringLiteral("规格"));
    if (ticked(f->CheckBox42)) s += field(o, QStringLiteral("商家编码"));
    if (ticked(f->CheckBox43)) s += QLatin1Char('*') + field(o, QStringLiteral("数量"));
    return s.isEmpty() ? QStringLiteral("001") : s;
}

using vt::waybill::writeOrder;

// Opens the order row whose id is given on its own dataset, which no list refresh moves; false
// when the row is gone.
bool readOrder(vt::db::Dataset& d, qint64 id)
{
    try {
        if (!d.connection())
            d.setConnection(&waybillSlice()->ADOConnection2);
        d.close();
        d.setSql(QStringLiteral("select * from shou where id=:id"));
        d.clearParams();
        d.setParam(QStringLiteral(":id"), id);
        d.open();
        return !d.isEmpty();
    } catch (const vt::db::DbError&) {
        return false;
    }
}

// The values shown where the order is listed, by the order's key.
void showOrder(qint64 id, const vt::db::Params& values)
{
    waybillSlice()->orders().showValues(id, values);
}

// Stores the contents text on an order read without one, only while it still has none: a text
// another machine stored meanwhile stays and is the one used. q's other columns stay as read
// (the address is checked against them later). Returns the text the order holds, empty when
// it was not stored (the reason shown).
QString storeContents(vt::db::Dataset& q, const QString& text)
{
    const qint64 id = q.asInteger(QStringLiteral("id"));
    const QString tid = q.asString(QStringLiteral("tid"));
    vt::db::Params values{{QStringLiteral("内件信息"), text}};
    const vt::waybill::KeyedWrite w = vt::waybill::writeOrderByKey(id, {{QStringLiteral("内件信息"), QString()}}, values);
    if (w == vt::waybill::KeyedWrite::Failed)
        return QString();
    if (w == vt::waybill::KeyedWrite::Changed) {
        QString stored;
        try {
            stored = waybillSlice()->ADOConnection2.scalar(QStringLiteral("select 内件信息 from shou where id=:id"),
                                                           {{QStringLiteral(":id"), id}}).toString();
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
            return QString();
        }
        if (stored.isEmpty()) {
            vt::ui::showMessage(QStringLiteral("订单%1已不存在（可能已被删除或在其他电脑上合并），未获取单号！").arg(tid));
            return QString();
        }
        values = {{QStringLiteral("内件信息"), stored}};
        showOrder(id, values);
    }
    vt::waybill::NumberStore::show(q, id, values);
    return values.first().second.toString();
}

// 修改订单 on the current order, for an order that needs the seller's hand before a number.
void modifyOrder()
{
    if (QAction* a = waybillSlice()->MenuItem3)
        a->trigger();
}

// A download, an import or their merge: each reopens the order list and uses the progress window
// when it ends.
bool orderWorkRunning()
{
    const WaybillSlice* f = waybillSlice();
    if (f->DownloadRunning())
        return true;
    return Form18 && Form18->ImportWorker && Form18->ImportWorker->isRunning();
}

// The same, or the order list being read: a batch goes on with its next order once the rows are shown.
bool orderOrListWorkRunning()
{
    return orderWorkRunning() || waybillSlice()->OrderListLoading();
}

} // namespace

TForm12::TForm12(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("获取单号"));
    vt::ui::dragWindowBy(this, this, {.inside = [this](const QPoint& p) { return hitTest(p) == 2; }});
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("TForm12 { background: #ffffff; border: 1px solid #5b8fd1; }"));

    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAttribute(Qt::WA_StyledBackground, true);
    Image1->setStyleSheet(QStringLiteral("#Image1 { background: #3c7fd6; }"));
    Image1->setFixedHeight(vt::ui::scaled(25));
    auto* strip = new QHBoxLayout(Image1);
    strip->setContentsMargins(vt::ui::scaled(8), 0, vt::ui::scaled(2), 0);
    Label8 = new QLabel(QStringLiteral("获取单号"));
    Label8->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    SpeedButton3 = new QToolButton;
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("×"));
    SpeedButton3->setAutoRaise(true);
    SpeedButton3->setStyleSheet(QStringLiteral("color: white;"));
    strip->addWidget(Label8);
    strip->addStretch(1);
    strip->addWidget(SpeedButton3);

    Label1 = new QLabel(QStringLiteral("已选快递："));
    Label4 = new QLabel;
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Label2 = new QLabel(QStringLiteral("网点名称："));
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(vt::ui::scaled(240));
    Label3 = new QLabel(QStringLiteral("可用数量："));
    Label6 = new QLabel;
    Label6->setObjectName(QStringLiteral("Label6"));
    Label7 = new QLabel(QStringLiteral("<u>您还没有申请该快递电子面单，点此申请。</u>"));
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setStyleSheet(QStringLiteral("color: #1a5fb4;"));
    Label7->setCursor(Qt::PointingHandCursor);
    Label7->hide();
    SpeedButton12 = new QToolButton;
    SpeedButton12->setObjectName(QStringLiteral("SpeedButton12"));
    SpeedButton12->setText(QStringLiteral("复制"));
    SpeedButton12->setToolTip(QStringLiteral("复制链接地址"));
    SpeedButton12->setAutoRaise(true);
    SpeedButton12->hide();
    SpeedButton5 = new QToolButton;
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setText(QStringLiteral("获取单号"));
    SpeedButton5->setMinimumSize(vt::ui::scaled(96), vt::ui::scaled(30));
    SpeedButton5->setStyleSheet(QStringLiteral("QToolButton { background: #3c7fd6; color: white; border-radius: 3px; }"));
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("关闭"));
    SpeedButton1->setMinimumSize(vt::ui::scaled(96), vt::ui::scaled(30));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(vt::ui::scaled(8));
    grid->setVerticalSpacing(vt::ui::scaled(12));
    grid->addWidget(Label1, 0, 0, Qt::AlignRight);
    grid->addWidget(Label4, 0, 1);
    grid->addWidget(Label2, 1, 0, Qt::AlignRight);
    grid->addWidget(ComboBox1, 1, 1);
    grid->addWidget(Label3, 2, 0, Qt::AlignRight);
    grid->addWidget(Label6, 2, 1);
    OrderLabel = new QLabel;
    OrderLabel->setObjectName(QStringLiteral("OrderLabel"));
    grid->addWidget(OrderLabel, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* apply = new QHBoxLayout;
    apply->addWidget(Label7);
    apply->addWidget(SpeedButton12);
    apply->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton5);
    buttons->addWidget(SpeedButton1);
    buttons->addStretch(1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(vt::ui::scaled(24), vt::ui::scaled(16), vt::ui::scaled(24), vt::ui::scaled(16));
    body->addLayout(grid);
    body->addLayout(apply);
    body->addStretch(1);
    body->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(Image1);
    outer->addLayout(body, 1);
    resize(vt::ui::scaled(398), vt::ui::scaled(256));

    Timer2 = new QTimer(this);
    Timer2->setInterval(1);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton12, &QToolButton::clicked, this, [this] { SpeedButton12Click(); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    Label7->installEventFilter(this);
    FormCreate();
    vt::ui::pressOnEscape(this, SpeedButton3);
}

TForm12::~TForm12()
{
    if (Timer2)
        Timer2->stop();
    if (Form12 == this)
        Form12 = nullptr;
}

void TForm12::FormCreate()
{
    WaybillSlice* f = waybillSlice();
    SavedShopPosition = f && f->ADOTable1.active() ? f->ADOTable1.recNo() : 0;
    watchMainWindow();
    recoverNumbers();
}

void TForm12::FormShow()
{
    const QString q = Label6->text();
    const bool hideBranch = q == QStringLiteral("无数量限制") || q == QStringLiteral("未知");
    Label2->setVisible(!hideBranch);
    ComboBox1->setVisible(!hideBranch);
    Label3->setVisible(q != QStringLiteral("未知"));
    if (q == QStringLiteral("未知"))
        Label6->clear();
    WaybillSlice* f = waybillSlice();
    if (hideBranch || !f)
        return;
    vt::printing::TemplateCatalog& templates = f->Templates;
    const QString templateId = templates.currentId();
    if (templateId.isEmpty() || !f->ADOTable1.active())
        return;
    // An "OT" shop with quota on a template without a route mark: the template is served by the
    // logistics gateway from now on.
    if (f->ADOTable1.asString(QStringLiteral("type")) == QLatin1String("OT")
        && templates.value(templateId, QStringLiteral("numbo")).toString().isEmpty() && vt::text::toGbk(q) > QByteArray("0")) {
        try {
            f->ADOConnection2.exec(QStringLiteral("update report set numbo='OT' where name=:n"),
                                       {{QStringLiteral(":n"), templates.value(templateId, QStringLiteral("name")).toString()}});
            templates.setValue(templateId, QStringLiteral("numbo"), QStringLiteral("OT"));
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(QStringLiteral("模板保存失败！\n") + e.message());
        }
    }
}

vt::orderlist::OrderTargets TForm12::currentOrder()
{
    WaybillSlice* f = waybillSlice();
    if (!f || f->orders().ids().isEmpty())
        return {};
    // A further line of a merged order stands for its order's head.
    return shownOrder(f->orders().headOf(f->orders().currentId()));
}

vt::orderlist::OrderTargets TForm12::shownOrder(qint64 id)
{
    WaybillSlice* f = waybillSlice();
    if (!f)
        return {};
    try {
        // The order's shape as the seller saw it listed: a merge made meanwhile elsewhere is
        // found at the press and at the write.
        return vt::orderlist::OrderTargets::shown(f->ADOConnection2, f->orders(), id, {QStringLiteral("快递单号")});
    } catch (const vt::db::DbError&) {
        return {};
    }
}

void TForm12::showOrderLabel()
{
    OrderLabel->setText(targets_.isEmpty() ? QString() : QStringLiteral("订单：%1").arg(targets_.first().tid));
}

void TForm12::openFor(const vt::orderlist::OrderTargets& order)
{
    targets_ = order;
    showOrderLabel();
    opening_ = true;
    show();
    opening_ = false;
    raise();
}

void TForm12::pressFor(qint64 orderId)
{
    WaybillSlice* f = waybillSlice();
    const vt::orderlist::OrderTargets opened = targets_;
    try {
        targets_ = vt::orderlist::OrderTargets::ofIds(f->ADOConnection2, {orderId}, {QStringLiteral("快递单号")});
    } catch (const vt::db::DbError&) {
        targets_.clear();
    }
    QPointer<TForm12> self(this);
    pinned_ = true;
    SpeedButton5->click();
    if (!self)
        return;
    pinned_ = false;
    targets_ = opened;
}

void TForm12::pressFromCode(qint64 orderId)
{
    codeTarget_ = shownOrder(orderId);
    QPointer<TForm12> self(this);
    SpeedButton5->click();
    if (self)
        codeTarget_.clear();
}

std::optional<vt::store::ClaimResult> TForm12::claimOrder(qint64 orderId, const QString& expected, QString* failure)
{
    WaybillSlice* f = waybillSlice();
    try {
        if (!claims_)
            claims_ = std::make_unique<vt::store::NumberClaims>(f->ADOConnection2, vt::store::NumberClaims::thisMachine());
        return claims_->claim(orderId, expected);
    } catch (const vt::db::DbError& e) {
        *failure = e.message();
        return std::nullopt;
    }
}

void TForm12::showEvent(QShowEvent* e)
{
    // The window serves the order current when it opens: a landing download or another re-read
    // of the list meanwhile does not redirect it.
    if (!e->spontaneous() && !opening_) {
        targets_ = currentOrder();
        showOrderLabel();
    }
    FormShow();
    QDialog::showEvent(e);
}

void TForm12::SpeedButton12Click()
{
    QApplication::clipboard()->setText(serviceAddress(waybillSlice() ? waybillSlice()->WaybillApiKind : 1));
    vt::ui::showMessage(QStringLiteral("链接已复制，请粘贴到一个常用浏览器中打开！"));
}

int TForm12::hitTest(const QPoint& p) const
{
    const int ppi = vt::ui::screenPpi();
    return p.x() < ppi * 365 / 96 && p.y() < ppi * 25 / 96 ? 2 : 1;
}

bool TForm12::ensureContents(vt::db::Dataset& q, int mode)
{
    if (!q.asString(QStringLiteral("内件信息")).isEmpty())
        return true;
    const Row o = rowOf(q);
    const bool refund = !field(o, QStringLiteral("退款")).isEmpty();
    if (!refund && field(o, QStringLiteral("品名")).isEmpty()) {
        if (mode == 2)
            return !storeContents(q, QStringLiteral("001")).isEmpty();
        vt::ui::showMessage(QStringLiteral("缺少内件信息，无法获取单号,请录入品名！"));
        moveShopTo(SavedShopPosition);
        waybillSlice()->WaybillFailed = 1;
        hideProgress();
        modifyOrder();
        return false;
    }
    if (refund) {
        if (mode == 2) {
            waybillSlice()->WaybillFailed = 2;
            return false;
        }
        if (vt::ui::messageBox(QStringLiteral("退款中订单，是否强制获取单号？"), QStringLiteral("提示"), vt::ui::Buttons::YesNo,
                               vt::ui::Icon::Question) != vt::ui::Yes) {
            moveShopTo(SavedShopPosition);
            hideProgress();
            waybillSlice()->WaybillFailed = 2;
            return false;
        }
    }
    const QString text = storeContents(q, contentsFromItems(o));
    if (text.isEmpty()) {
        waybillSlice()->WaybillFailed = 1;
        return false;
    }
    if (!refund && mode != 2 && text == QLatin1String("001"))
        vt::ui::showMessage(QStringLiteral("内件信息已置为001，如显示品名可在基础设置中设置内件信息格式后点保存按钮！"));
    return true;
}

bool TForm12::completePostcode(vt::db::Dataset& q, bool batch)
{
    WaybillSlice* f = waybillSlice();
    QList<PostcodeRow> rows;
    try {
        vt::db::Dataset pc(&f->ADOConnection2);
        pc.setSql(QStringLiteral("select 邮编,地区 from code where 省份=:p and 城市 like :c"));
        pc.setParam(QStringLiteral(":p"), q.asString(QStringLiteral("省")));
        pc.setParam(QStringLiteral(":c"), QStringLiteral("%") + q.asString(QStringLiteral("城市")) + QStringLiteral("%"));
        pc.open();
        for (pc.first(); !pc.eof(); pc.next())
            rows.append({pc.asString(QStringLiteral("邮编")), pc.asString(QStringLiteral("地区"))});
    } catch (const vt::db::DbError&) {
    }
    const PostcodeChoice pcode = choosePostcode(rows, q.asString(QStringLiteral("区")));
    Batch.PostcodeSkips = pcode.districtIndex;
    QList<QPair<QString, QVariant>> values{{QStringLiteral("邮编"), pcode.postcode}};
    const QString detail = q.asString(QStringLiteral("详细地址"));
    if (!detailHasPostcode(detail, pcode.postcode)) {
        values.append({QStringLiteral("详细地址"), detail + QLatin1Char(' ') + pcode.postcode});
        values.append({QStringLiteral("地址"), q.asString(QStringLiteral("地址")) + QLatin1Char(' ') + pcode.postcode});
    }
    // Written only on the address read: another machine or a download may have stored a new one
    // since, and a label must not carry an address the order no longer holds.
    const qint64 id = q.asInteger(QStringLiteral("id"));
    const vt::waybill::KeyedWrite w = vt::waybill::writeOrderByKey(
        id, vt::waybill::textsOf(q, {QStringLiteral("省"), QStringLiteral("城市"), QStringLiteral("区"), QStringLiteral("详细地址"),
                                     QStringLiteral("地址")}),
        values);
    if (w == vt::waybill::KeyedWrite::Written) {
        vt::waybill::NumberStore::show(q, id, values);
        return true;
    }
    f->WaybillFailed = 1;
    if (w == vt::waybill::KeyedWrite::Changed) {
        const QString tid = q.asString(QStringLiteral("tid"));
        if (batch) {
            ++BatchChanged;
            batchNotes_ << QStringLiteral("订单%1在获取单号期间收件地址已被修改或订单已被删除，未获取单号。").arg(tid);
            outcome_ = Outcome::Skipped;
        } else {
            hideProgress();
            vt::ui::showMessage(QStringLiteral("订单%1的收件地址在获取单号期间已被修改（可能是其他电脑或下载所改），"
                                               "未获取单号，请核对地址后重新获取！")
                                    .arg(tid));
        }
    }
    return false;
}

namespace {

// A number reply as its route reads it, and its text for the seller: the relay's without its
// leading blanks; the e-order service's (UTF-8) without its blanks and backslashes.
struct NumberReply {
    ReplyFields fields;
    QString text;
};
NumberReply readNumberReply(Route route, const QByteArray& body, const Row& order, const QString& carrier,
                            int postcodeSkips)
{
    NumberReply r;
    if (route == Route::EOrder) {
        const QByteArray cleaned = cleanEOrderReply(vt::text::toGbk(vt::text::trimControls(QString::fromUtf8(body))));
        r.fields = parseEOrderReply(cleaned, order, carrier, postcodeSkips, Builder::Program);
        r.text = vt::text::fromGbk(cleaned);
        return r;
    }
    const QByteArray bytes = route == Route::Relay ? vt::text::trimLeadingControls(body) : body;
    r.fields = parseRelayGatewayReply(bytes);
    r.text = vt::text::fromGbk(bytes);
    return r;
}

// 停止 ends the wait for the order's number, not its request: a number the courier issues after
// that belongs to no order any more. It is kept in the file of numbers not stored, and the
// seller is told.
vt::waybill::LateReply lateNumber(Route route, const Row& order, const QString& carrier, int postcodeSkips)
{
    WaybillSlice* f = waybillSlice();
    return [route, order, carrier, postcodeSkips, courier = f->SelectedCourierCaption(),
            file = vt::waybill::NumberJournal::unstoredPath(f->ProgramFolder)](const QByteArray& body) {
        const ReplyFields fields = readNumberReply(route, body, order, carrier, postcodeSkips).fields;
        if (!fields.numberFound())
            return;
        const QString text = vt::waybill::NumberJournal::keepLate(
            file, QStringLiteral("订单%1").arg(field(order, QStringLiteral("tid"))), *fields.number, courier);
        if (!vt::ui::terminated())
            vt::ui::showMessage(text);
    };
}

} // namespace

bool TForm12::postForNumber(const OrderRequest& r, const QString& url, const QByteArray& body, QByteArray& reply,
                            bool& stopped)
{
    const vt::waybill::LateReply late = lateNumber(r.route, r.order, field(r.shop, QStringLiteral("快递")), Batch.PostcodeSkips);
    // One more attempt only in the print loop and only after a quick failure.
    for (int attempt = 0; attempt < (r.mode == 2 ? 2 : 1); ++attempt) {
        const vt::waybill::PeerReply p = vt::waybill::postAndWait(
            waybillSlice()->IdHTTP1, url, body, vt::waybill::PeerTimeouts::kNumberMs, QStringLiteral("正在获取单号"), late);
        if (p.answered()) {
            reply = p.body;
            return true;
        }
        stopped = p.stopped();
        // A service that turns the request away for coming too often is answered by waiting, not
        // by asking again at once.
        refusal_ = vt::ewaybill::rateRefusalReason(p.status, p.body);
        if (!refusal_.isEmpty())
            break;
        // A batch being ended never posts again.
        if (!p.worthRetry() || stopWanted_)
            break;
    }
    return false;
}

bool TForm12::stoppedByUser()
{
    outcome_ = Outcome::Stopped;
    hideProgress();
    waybillSlice()->WaybillFailed = 1;
    return false;
}

bool TForm12::networkDown(QString message, bool asBox)
{
    outcome_ = Outcome::NetworkDown;
    // The service answered: its reason is said, not the network.
    if (!message.isEmpty() && !refusal_.isEmpty())
        message = vt::ewaybill::rateRefusalMessage(refusal_);
    if (!message.isEmpty()) {
        if (asBox)
            vt::ui::messageBox(message, QStringLiteral("提示信息"));
        else
            vt::ui::showMessage(message);
    }
    hideProgress();
    waybillSlice()->WaybillFailed = 1;
    return false;
}

bool TForm12::askForNumber(const OrderRequest& r, ReplyFields& fields, QString& replyText)
{
    WaybillSlice* f = waybillSlice();
    QByteArray replyBytes;
    bool stopped = false;
    refusal_.clear();
    if (r.route == Route::Relay) {
        if (!postForNumber(r, f->ServerBaseUrl + QStringLiteral("waybgeta1.jsp"),
                           relayBody(field(r.shop, QStringLiteral("sess")), r.text), replyBytes, stopped)) {
            if (stopped)
                return stoppedByUser();
            return networkDown(r.batch ? QString() : QStringLiteral("数据获取失败！请检查网络是否已连接？"), true);
        }
        const NumberReply read = readNumberReply(r.route, replyBytes, r.order, QString(), 0);
        fields = read.fields;
        replyText = read.text;
        return true;
    }
    if (r.route == Route::Gateway) {
        const QString provider = field(r.shop, QStringLiteral("sesst"));
        QByteArray digest;
        if (f->md5Basegw) {
            const QByteArray p = vt::text::toGbk(provider), c = vt::text::toGbk(r.text), m("TMS_WAYBILL_GET");
            const char* d = f->md5Basegw(p.constData(), c.constData(), m.constData());
            digest = d ? QByteArray(d) : QByteArray();
        }
        if (!postForNumber(r, r.settings.gatewayUrl(),
                           gatewayBody(provider, QStringLiteral("TMS_WAYBILL_GET"), r.text, digest), replyBytes, stopped)) {
            if (stopped)
                return stoppedByUser();
            return networkDown(r.batch ? QString() : QStringLiteral("请检查网络是否已连接？"), false);
        }
        const NumberReply read = readNumberReply(r.route, replyBytes, r.order, QString(), 0);
        fields = read.fields;
        replyText = read.text;
        return true;
    }
    const QString carrier = field(r.shop, QStringLiteral("快递"));
    const QString reply = f->waybgetk(r.text, QStringLiteral("1007"), lateNumber(r.route, r.order, carrier, Batch.PostcodeSkips));
    if (reply == QLatin1String("err")) {
        if (vt::waybill::lastPeerWaitStopped())
            return stoppedByUser();
        return networkDown(QString(), false);
    }
    const NumberReply read = readNumberReply(r.route, reply.toUtf8(), r.order, carrier, Batch.PostcodeSkips);
    fields = read.fields;
    replyText = read.text;
    return true;
}

bool TForm12::replyWithoutNumber(vt::db::Dataset& q, const OrderRequest& r, const ReplyFields& fields,
                                 const QString& replyText)
{
    WaybillSlice* f = waybillSlice();
    if (r.batch) {
        if (r.route != Route::EOrder && replyText.contains(QLatin1String("waybill account not enough"))) {
            outcome_ = Outcome::Exhausted;
            return false;
        }
        // The batch keeps the sorting and consolidation values a reply without a number held.
        outcome_ = Outcome::NoNumber;
        QList<QPair<QString, QVariant>> codes;
        if (fields.sortCode) codes.append({QStringLiteral("目的地"), *fields.sortCode});
        if (fields.sortCodeId) codes.append({QStringLiteral("目的地编码"), *fields.sortCodeId});
        if (fields.hub) codes.append({QStringLiteral("集包地"), *fields.hub});
        if (fields.hubCode) codes.append({QStringLiteral("集包地编码"), *fields.hubCode});
        if (!codes.isEmpty() && writeOrder(q, codes))
            showOrder(r.orderId, codes);
        return false;
    }
    // Nothing of a reply without a number is written: the row stays as it was.
    if (r.route == Route::EOrder) {
        vt::ui::showMessage(unreadableReplyMessage(replyText));
        if (r.mode != 0)
            f->WaybillFailed = 1;
        else {
            hideProgress();
            close();
        }
        return false;
    }
    const FailureReaction reaction = failureReaction(r.order, replyText);
    if (reaction.followUp == FollowUp::AccountQueryFirst)
        f->waybserch();
    if (reaction.caption.isEmpty())
        vt::ui::showMessage(reaction.message);
    else
        vt::ui::messageBox(reaction.message, reaction.caption);
    if (reaction.followUp == FollowUp::ModifyOrder)
        modifyOrder();
    else if (reaction.followUp == FollowUp::NumberCommand)
        f->N3Click();
    else if (reaction.followUp == FollowUp::Authorise && f->SpeedButton7)
        f->SpeedButton7->click();
    hideProgress();
    f->WaybillFailed = 1;
    return false;
}

bool TForm12::storeNumber(const OrderRequest& r, const vt::waybill::ObtainedNumber& got)
{
    WaybillSlice* f = waybillSlice();
    // Number and codes go into the order the moment they arrive: one committed statement, or in
    // a batch the journal that the batch's writer empties into the orders. Either lands only
    // while the order holds the number it held when the request was built, or none.
    const vt::waybill::JournalEntry entry{r.orderId, field(r.order, QStringLiteral("tid")),
                                          field(r.order, QStringLiteral("快递单号")).trimmed(), got, r.shape};
    try {
        if (r.batch && journal_) {
            journal_->add(entry);
            return true;
        }
        const vt::waybill::StoreResult s = r.shape.id == r.orderId
                                               ? numberStore_.storeOnShape(f->ADOConnection2, r.shape, entry.expected, got)
                                               : numberStore_.store(f->ADOConnection2, r.orderId, entry.expected, got);
        if (s.stored())
            return true;
        numberStore_.release();
        const vt::waybill::UnstoredNumber u{entry, s};
        const QString file = vt::waybill::NumberJournal::unstoredPath(f->ProgramFolder);
        const bool kept = vt::waybill::NumberJournal::keepUnstored(file, {u});
        if (s.kind == vt::waybill::StoreResult::Taken)
            showOrder(r.orderId, {{QStringLiteral("快递单号"), s.holding}});
        vt::ui::showMessage(vt::waybill::NumberJournal::describe(u) + QStringLiteral("。\n")
                            + (kept ? QStringLiteral("该单号已记入“%1”。").arg(QDir::toNativeSeparators(file))
                                    : QStringLiteral("该单号无法记入“%1”，请记下。").arg(QDir::toNativeSeparators(file))));
    } catch (const vt::db::DbError& e) {
        numberStore_.release();
        // The service issued this number: the seller is told which one and for which order, and
        // it is kept with the numbers not stored.
        const QString file = vt::waybill::NumberJournal::unstoredPath(f->ProgramFolder);
        vt::waybill::NumberJournal::keepUnstored(file, {{entry, {vt::waybill::StoreResult::Refused, e.message()}}});
        vt::ui::showError(QStringLiteral("订单保存失败！单号%1未能保存到订单%2，已记入“%3”。\n")
                              .arg(got.number, field(r.order, QStringLiteral("tid")), QDir::toNativeSeparators(file))
                          + e.message());
    }
    outcome_ = Outcome::NotStored;
    f->WaybillFailed = 1;
    return false;
}

bool TForm12::serveOrder(vt::db::Dataset& q, int mode, bool batch)
{
    WaybillSlice* f = waybillSlice();
    OrderRequest r;
    r.mode = mode;
    r.batch = batch;
    r.route = f->WaybillApiKind == 3 ? Route::EOrder : f->WaybillApiKind == 2 ? Route::Gateway : Route::Relay;
    r.settings = serviceSettings(f->ProgramFolder);
    // A batch works from the sender row it started with, whatever the shop table shows meanwhile.
    const Row sender = batch ? batchSender_ : rowOf(f->ADOTable1);
    const Row templ = templateRow();
    const RequestContext ctx{r.route, batch ? Builder::ProgramBatch : Builder::Program, r.settings.cloudPrintHost};

    // China Post: the postcode and the address are completed and kept before the request.
    if (r.route == Route::EOrder && isChinaPost(field(sender, QStringLiteral("快递"))) && !completePostcode(q, batch))
        return false;
    // The reply is written to this order, by this key, whatever the lists show after the wait.
    r.order = rowOf(q);
    r.orderId = q.asInteger(QStringLiteral("id"));
    {
        // The number lands only on the order the request was built for: its shape is read now
        // and checked again with the write (in a batch, by the journal's writer).
        try {
            if (!batch && singleShape_.id == r.orderId && !singleShape_.lines.isEmpty()) {
                r.shape = singleShape_; // the single order's shape as the press checked it
            } else {
                const vt::orderlist::OrderTargets read = vt::orderlist::OrderTargets::ofIds(f->ADOConnection2, {r.orderId});
                if (!read.isEmpty())
                    r.shape = read.first();
            }
        } catch (const vt::db::DbError& e) {
            hideProgress();
            vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
            f->WaybillFailed = 1;
            return false;
        }
    }
    r.text = batch ? Batch.RequestHead + orderPart(ctx, r.order, sender) : buildRequest(ctx, r.order, sender, templ);
    // Modes 0 and 1 return the shop table to the shop that was current before the press: from
    // here on that shop supplies the relay token, the gateway provider id and, on the e-order
    // route, the carrier the reply is read for. Mode 2 and the batch keep the row they built from.
    if (mode != 2 && !batch)
        moveShopTo(SavedShopPosition);
    r.shop = mode != 2 && !batch && f->ADOTable1.active() ? rowOf(f->ADOTable1) : sender;

    ReplyFields fields;
    QString replyText;
    if (!askForNumber(r, fields, replyText))
        return false;
    if (!fields.numberFound())
        return replyWithoutNumber(q, r, fields, replyText);
    const vt::waybill::ObtainedNumber got{*fields.number, f->SelectedCourierCaption(), fields.sortCode,
                                          fields.sortCodeId, fields.hub, fields.hubCode};
    if (!storeNumber(r, got))
        return false;
    if (!batch)
        numberStore_.release();
    outcome_ = Outcome::Number;
    showOrder(r.orderId, vt::waybill::NumberStore::values(got));
    if (!batch && mode == 0) {
        hideProgress();
        close();
    }
    return true;
}

QString TForm12::noWaybillAccountText()
{
    return QStringLiteral("尚未设置电子面单账号，无法获取单号！\n请在“基础设置”页点“获取授权”，授权店铺并开通电子面单后再获取单号。");
}

void TForm12::SpeedButton5Click()
{
    WaybillSlice* f = waybillSlice();
    if (!f || !f->orders().rows().active())
        return;
    const int mode = f->WaybillCallMode;
    // A download, an import or their merge reopens the order list when it ends: no request starts
    // meanwhile.
    if (orderWorkRunning()) {
        vt::ui::messageBox(downloadRunningText(), QStringLiteral("提示信息"));
        f->WaybillFailed = 1;
        return;
    }
    vt::db::Dataset& shop = f->ADOTable1;
    if (mode != 2) {
        if (mode == 0 && !Label7->isHidden()) {
            close();
            return;
        }
        SavedShopPosition = shop.active() ? shop.recNo() : 0;
        moveToWaybillShop();
        const Row t = templateRow();
        const QString carrier = shop.active() ? shop.asString(QStringLiteral("快递")) : QString();
        const bool exempt = field(t, QStringLiteral("numbo")) == QLatin1String("KT") && kKtCarriers.contains(carrier);
        if (!exempt && carrier != field(t, QStringLiteral("code"))) {
            f->WaybillFailed = 1;
            if (mode == 0)
                f->N3Click();
            return;
        }
    }
    // Numbers come from the shop's e-waybill account: without one no request can succeed, and the
    // seller is told where to set it up rather than to check the network.
    const Row account = shop.active() ? rowOf(shop) : Row();
    const QString token = f->WaybillApiKind == 2 ? field(account, QStringLiteral("sesst"))
                          : f->WaybillApiKind == 3 ? QStringLiteral("-") : field(account, QStringLiteral("sess"));
    if (token.trimmed().isEmpty()) {
        vt::ui::messageBox(noWaybillAccountText(), QStringLiteral("提示信息"));
        if (mode != 2)
            moveShopTo(SavedShopPosition);
        f->WaybillFailed = 1;
        return;
    }
    int ticked = 1;
    if (mode == 0 && !pinned_) {
        // The orders the list shows ticked, which the batch serves (a tick another machine made or
        // took away since is not the seller's).
        ticked = int(f->orders().tickedIds().size());
        Batch.TickedTotal = QString::number(ticked);
        if (ticked == 1)
            vt::ui::showMessage(QStringLiteral("单个订单不必勾选！"));
    } else {
        Batch.TickedTotal = QStringLiteral("1");
    }
    if (ticked >= 2) {
        if (batchRunning())
            return;
        startBatch();
        return;
    }
    f->WaybillFailed = 0;
    Batch.PostcodeSkips = 0;
    // The working order is taken by its key onto a dataset of its own: messages and the wait for
    // the service may let a list refresh move the order query, never this row. A press in the
    // window serves the order the window was opened for, as long as it holds the number it held.
    // A press from a print command serves the order the command handed over, by its key.
    const vt::orderlist::OrderTargets& served = mode == 0 ? targets_ : codeTarget_;
    if (served.isEmpty()) {
        moveShopTo(SavedShopPosition);
        if (mode == 0)
            vt::ui::showMessage(vt::orderlist::noCurrentOrderMessage());
        f->WaybillFailed = 1;
        return;
    }
    // The order still has the shape it had when the window opened (the list's, for a press from
    // a print command), and the number it held.
    const vt::orderlist::OrderTarget& t = served.first();
    const auto state = vt::orderlist::OrderTargets::check(f->ADOConnection2, t);
    if (state != vt::orderlist::OrderTargets::State::Same) {
        vt::ui::showMessage(vt::orderlist::OrderTargets::refusal(t, state));
        moveShopTo(SavedShopPosition);
        f->WaybillFailed = 1;
        return;
    }
    const qint64 orderId = t.id;
    singleShape_ = t;
    if (orderId <= 0 || !readOrder(order_, orderId)) {
        moveShopTo(SavedShopPosition);
        f->WaybillFailed = 1;
        return;
    }
    if (!ensureContents(order_, mode))
        return;
    // Another machine sharing the database may be asking for this order's number right now.
    const QString tid = order_.asString(QStringLiteral("tid"));
    QString failure;
    const std::optional<vt::store::ClaimResult> claim =
        claimOrder(orderId, order_.asString(QStringLiteral("快递单号")), &failure);
    if (!claim || !claim->claimed()) {
        if (!claim)
            vt::ui::showError(QStringLiteral("订单保存失败！未能标记正在获取单号的订单%1。\n").arg(tid) + failure);
        else if (claim->kind == vt::store::ClaimResult::Busy)
            vt::ui::showMessage(vt::store::NumberClaims::busyText(tid, *claim) + QStringLiteral("，请稍后再试！"));
        else if (claim->kind == vt::store::ClaimResult::Gone)
            vt::ui::showMessage(QStringLiteral("订单%1已不存在（可能已被删除或在其他电脑上合并），未获取单号！").arg(tid));
        else
            vt::ui::showMessage(QStringLiteral("订单%1已有单号%2（可能是其他电脑所取），未获取单号！").arg(tid, claim->number));
        hideProgress();
        moveShopTo(SavedShopPosition);
        f->WaybillFailed = 1;
        return;
    }
    QPointer<TForm12> self(this);
    serveOrder(order_, mode, false);
    if (self)
        singleShape_ = {};
    if (self && claims_)
        claims_->release(orderId);
}

QString TForm12::downloadRunningText()
{
    return QStringLiteral("正在下载、导入或合并订单，请等待完成后再获取单号！");
}

namespace {

// The list shows the order when it is listed.
void moveGridTo(qint64 id)
{
    vt::orderlist::OrderTargets::moveListTo(waybillSlice()->orders(), id);
}

// The order current in the reloaded grid; else the grid keeps its current order (none when it left).
void reloadGridAtOrder(qint64 id)
{
    waybillSlice()->FillGridTable();
    moveGridTo(id);
}

// The batch's closing text; the busy window lays out text of one line or more with OK below it.
void showClosingText(const QString& text)
{
    if (Form14)
        Form14->ShowFinalMessage(text);
}

QString countLine(int success, int total)
{
    return QStringLiteral("已获取单号数量：%1/%2").arg(success).arg(total);
}

// A close of the main window while a batch runs is held back and asked between two orders
// with the batch paused: a wait in flight holds back the input the question needs, and a tick
// running under the question would post on.
class CloseWatch : public QObject {
public:
    CloseWatch(QObject* parent, TForm12* w) : QObject(parent), w_(w) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Close && w_ && w_->holdCloseForBatch()) {
            e->ignore();
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    QPointer<TForm12> w_;
};

// Columns an edit of the order rewrites, so that an order edited during the batch (which the
// edit unticks) is told from one the seller unticked.
QString contentOf(const vt::ewaybill::Row& r)
{
    static const QStringList kSkipped = {"gid",    "内件信息",   "快递单号", "快递",   "目的地",   "目的地编码", "集包地",
                                         "集包地编码", "outb", "printime", "快单打印", "货单打印", "已发货",     "sendtime"};
    QString s;
    for (auto it = r.begin(); it != r.end(); ++it)
        if (!kSkipped.contains(it.key()))
            s += it.key() + QLatin1Char('=') + it.value().toString() + QChar(0x1f);
    return s;
}

// At most this many lines of orders are listed in the closing text.
constexpr int kNoteLines = 10;

} // namespace

bool TForm12::batchRunning() const
{
    return (Timer2 && Timer2->isActive()) || askingQuit_;
}

bool TForm12::holdCloseForBatch()
{
    if (!batchRunning() || passClose_ || vt::ui::terminated())
        return false;
    closeWanted_ = true;
    return true;
}

void TForm12::askToQuit()
{
    WaybillSlice* f = waybillSlice();
    closeWanted_ = false;
    if (!f || !f->MainWindow)
        return;
    Timer2->stop();
    askingQuit_ = true;
    passClose_ = true;
    QPointer<TForm12> self(this);
    // The program's own question; 是 ends the program, which ends this batch first.
    f->MainWindow->close();
    if (!self)
        return;
    passClose_ = false;
    const bool goOn = askingQuit_;
    askingQuit_ = false;
    if (goOn && !vt::ui::terminated())
        Timer2->start();
}

void TForm12::watchMainWindow()
{
    WaybillSlice* f = waybillSlice();
    if (f && f->MainWindow && !closeWatch_) {
        closeWatch_ = new CloseWatch(this, this);
        f->MainWindow->installEventFilter(closeWatch_);
    }
}

bool TForm12::recoverNumbers()
{
    WaybillSlice* f = waybillSlice();
    if (!f || !f->ADOConnection2.isOpen())
        return false;
    const QString file = vt::waybill::NumberJournal::unstoredPath(f->ProgramFolder);
    try {
        const vt::waybill::JournalReport r = vt::waybill::NumberJournal::recover(f->ADOConnection2, file);
        if (!r.unstored.isEmpty()) {
            QStringList lines;
            for (const vt::waybill::UnstoredNumber& u : r.unstored)
                lines << vt::waybill::NumberJournal::describe(u) + QStringLiteral("。");
            vt::ui::showMessage(QStringLiteral("上次获取的单号有%1个未能保存到订单：\n").arg(r.unstored.size())
                                + lines.join(QLatin1Char('\n'))
                                + QStringLiteral("\n这些单号已记入“%1”。").arg(QDir::toNativeSeparators(file)));
        }
        return true;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("上次获取的单号未能保存！\n") + e.message());
        return false;
    }
}

void TForm12::finishNumbers()
{
    if (!journal_)
        return;
    WaybillSlice* f = waybillSlice();
    const vt::waybill::JournalReport r = journal_->finish();
    journal_.reset();
    // The closing count says what is in the orders.
    Batch.SuccessCount = r.stored;
    const QString file = vt::waybill::NumberJournal::unstoredPath(f->ProgramFolder);
    for (const vt::waybill::UnstoredNumber& u : r.unstored) {
        batchNotes_ << vt::waybill::NumberJournal::describe(u) + QStringLiteral("。");
        // The list showed the number when it arrived; it shows what the order holds (for an
        // order merged or refused meanwhile, its stored number, not the reason's text).
        if (u.result.kind == vt::waybill::StoreResult::Taken || u.result.kind == vt::waybill::StoreResult::Gone) {
            showOrder(u.entry.id, {{QStringLiteral("快递单号"), u.result.holding}});
        } else {
            try {
                const QVariant held = f->ADOConnection2.scalar(QStringLiteral("select 快递单号 from shou where id=:id"),
                                                               {{QStringLiteral(":id"), u.entry.id}});
                showOrder(u.entry.id, {{QStringLiteral("快递单号"), held.isValid() ? held : QVariant(QString())}});
            } catch (const vt::db::DbError&) {
            }
        }
    }
    if (!r.unstored.isEmpty())
        batchNotes_ << QStringLiteral("未保存的单号已记入“%1”。").arg(QDir::toNativeSeparators(file));
    if (!r.pending.isEmpty()) {
        QStringList numbers;
        for (const vt::waybill::JournalEntry& e : r.pending)
            numbers << QStringLiteral("%1（订单%2）").arg(e.n.number, e.tid);
        const QString text = QStringLiteral("%1个单号暂未能保存到订单，下次启动时补存：%2")
                                 .arg(r.pending.size())
                                 .arg(numbers.join(QStringLiteral("、")));
        batchNotes_ << text;
        vt::ui::showError(QStringLiteral("订单保存失败！\n") + text + QLatin1Char('\n') + r.failure);
    }
}

void TForm12::startBatch()
{
    WaybillSlice* f = waybillSlice();
    // Numbers a killed program left go into their orders first, so the batch passes them over.
    batchNotes_.clear();
    finishNumbers();
    if (!batchNotes_.isEmpty())
        vt::ui::showMessage(notesText());
    if (!recoverNumbers()) {
        moveShopTo(SavedShopPosition);
        return;
    }
    try {
        journal_ = std::make_unique<vt::waybill::NumberJournal>(f->ADOConnection2.path(),
                                                               vt::waybill::NumberJournal::unstoredPath(f->ProgramFolder));
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单保存失败！\n") + e.message());
        moveShopTo(SavedShopPosition);
        return;
    }
    Batch.SuccessCount = 0;
    Batch.FailureCount = 0;
    Batch.ReturnOrder = 0;
    SkippedNumbered = 0;
    BatchChanged = 0;
    BatchAskedCount = 0;
    batchFailedId_ = 0;
    batchNext_ = 0;
    batchNotes_.clear();
    stoppedTid_.clear();
    stopWanted_ = false;
    closeWanted_ = false;
    batchSender_ = rowOf(f->ADOTable1);
    // The ticked orders in list order, by key: the batch serves exactly these, whatever the list
    // shows while it runs. Those with a number already are not asked again. Each is kept as the
    // database holds it now, so that one passed over later can be told with its reason.
    QHash<qint64, vt::ewaybill::Row> now;
    try {
        vt::db::Dataset d(&f->ADOConnection2);
        d.setSql(QStringLiteral("select * from shou where gid=1"));
        d.open();
        for (d.first(); !d.eof(); d.next())
            now.insert(d.asInteger(QStringLiteral("id")), rowOf(d));
    } catch (const vt::db::DbError&) {
    }
    batchOrders_.clear();
    batchPlanned_ = 0;
    const vt::orderlist::OrderList& list = f->orders();
    for (qint64 id : list.tickedIds()) {
        BatchOrder o;
        o.id = id;
        const auto row = now.constFind(o.id);
        o.tid = row != now.cend() ? field(*row, QStringLiteral("tid")) : list.valueOf(id, QStringLiteral("tid")).toString();
        o.number = (row != now.cend() ? field(*row, QStringLiteral("快递单号"))
                                      : list.valueOf(id, QStringLiteral("快递单号")).toString())
                       .trimmed();
        if (row != now.cend())
            o.content = contentOf(*row);
        batchOrders_.append(o);
        if (o.number.isEmpty())
            ++batchPlanned_;
    }
    if (Form14) {
        Form14->SetLabel(QString(), 35);
        Form14->ShowProgress(QStringLiteral("数据处理中，请稍等..."));
    }
    const ServiceSettings s = serviceSettings(f->ProgramFolder);
    const Route route = f->WaybillApiKind == 3 ? Route::EOrder : f->WaybillApiKind == 2 ? Route::Gateway : Route::Relay;
    Batch.RequestHead = senderHead({route, Builder::ProgramBatch, s.cloudPrintHost}, batchSender_, templateRow());
    Timer2->start();
    close();
}

void TForm12::haltBatch()
{
    Timer2->stop();
    askingQuit_ = false;
    finishNumbers();
    // Every number is in its order (or named): the marks are no longer needed.
    if (claims_)
        claims_->releaseAll();
    numberStore_.release();
    moveShopTo(SavedShopPosition);
    // A close of the main window held back meanwhile is asked now.
    if (closeWanted_) {
        closeWanted_ = false;
        if (WaybillSlice* f = waybillSlice(); f && f->MainWindow)
            QTimer::singleShot(0, f->MainWindow, [w = QPointer<QWidget>(f->MainWindow)] {
                if (w)
                    w->close();
            });
    }
}

void TForm12::endBatch(bool stopped)
{
    if (!batchRunning())
        return;
    WaybillSlice* f = waybillSlice();
    haltBatch();
    reloadGridAtOrder(batchFailedId_);
    // The order the grid stands on now: the last failed order, else the order that was current
    // (kept by its key).
    const qint64 shown = f->orders().currentId();
    if (Batch.FailureCount == 0 || (batchFailedId_ && shown != 0))
        Batch.ReturnOrder = shown;
    showClosingText(closingText(stopped));
    close();
    if (Batch.FailureCount >= 1)
        vt::ui::showMessage(QString::number(Batch.FailureCount)
                            + QStringLiteral("个单号获取失败！请检查地址是否规范以及可用单号数量。"));
}

QString TForm12::notesText() const
{
    QStringList lines = batchNotes_.mid(0, kNoteLines);
    if (batchNotes_.size() > kNoteLines)
        lines << QStringLiteral("……另有%1条未列出。").arg(batchNotes_.size() - kNoteLines);
    return lines.join(QLatin1Char('\n'));
}

QString TForm12::closingText(bool stopped) const
{
    QString text = countLine(Batch.SuccessCount, BatchAskedCount);
    if (SkippedNumbered > 0)
        text += QStringLiteral("\n%1个订单已有单号，未重复获取。").arg(SkippedNumbered);
    if (!batchNotes_.isEmpty())
        text += QLatin1Char('\n') + notesText();
    if (stopped) {
        text += QStringLiteral("\n已停止获取单号。");
        if (!stoppedTid_.isEmpty())
            text += QStringLiteral("订单%1的单号请求已停止，未获取单号。").arg(stoppedTid_);
        int left = 0;
        for (int i = batchNext_; i < batchOrders_.size(); ++i)
            if (batchOrders_[i].number.isEmpty())
                ++left;
        if (left > 0)
            text += QStringLiteral("\n另有%1个勾选的订单未获取单号。").arg(left);
    }
    return text;
}

void TForm12::StopBatch()
{
    if (!batchRunning())
        return;
    // Inside an order's wait the step ends the batch once the wait is over; the request is not
    // posted again.
    if (inStep_) {
        stopWanted_ = true;
        return;
    }
    endBatch(true);
}

void TForm12::Timer2Timer()
{
    if (closeWanted_) {
        askToQuit();
        return;
    }
    // A download or merge started between two orders reopens the list when it ends and uses the
    // progress window meanwhile: the batch waits for it, then goes on with its own orders.
    if (waybillSlice() && orderOrListWorkRunning())
        return;
    batchStep();
}

void TForm12::passOver(const BatchOrder& o, const QString& why)
{
    ++BatchChanged;
    batchNotes_ << QStringLiteral("订单%1在获取单号期间%2。").arg(o.tid, why);
}

void TForm12::batchStep()
{
    WaybillSlice* f = waybillSlice();
    if (batchNext_ >= batchOrders_.size() || !f->ADOConnection2.isOpen()) {
        endBatch(false);
        return;
    }
    // Other work may have closed the shared progress window: the batch shows it again.
    if (Form14 && !Form14->isVisible()) {
        Form14->ShowProgress(QStringLiteral("数据处理中，请稍等..."));
        Form14->SetLabel(countLine(Batch.SuccessCount, batchPlanned_), 35);
    }
    const BatchOrder planned = batchOrders_[batchNext_++];
    const qint64 id = planned.id;
    vt::db::Dataset& q = order_;
    if (!readOrder(q, id)) {
        passOver(planned, QStringLiteral("已被删除，未获取单号"));
        return;
    }
    const qint64 gid = q.asInteger(QStringLiteral("gid"));
    if (gid != 1) {
        // Folded into another order by a merge, edited (an edit unticks the order) or unticked.
        if (gid > 1)
            passOver(planned, QStringLiteral("已被合并到其他订单，未获取单号"));
        else if (!planned.content.isEmpty() && contentOf(rowOf(q)) != planned.content)
            passOver(planned, QStringLiteral("已被修改（修改后不再勾选），未获取单号"));
        else
            passOver(planned, QStringLiteral("已取消勾选，未获取单号"));
        return;
    }
    // An order that already has a number keeps it: a repeated batch never asks for a second one.
    const QString held = q.asString(QStringLiteral("快递单号")).trimmed();
    if (!held.isEmpty()) {
        if (planned.number.isEmpty())
            passOver(planned, QStringLiteral("已有单号%1，未重复获取").arg(held));
        else
            ++SkippedNumbered;
        return;
    }
    Batch.PostcodeSkips = 0;
    if (q.asString(QStringLiteral("内件信息")).isEmpty()) {
        const Row o = rowOf(q);
        if (!field(o, QStringLiteral("退款")).isEmpty())
            return;
        if (storeContents(q, contentsFromItems(o)).isEmpty()) {
            ++Batch.FailureCount;
            batchFailedId_ = id;
            return;
        }
    }
    // Marked as asked by this machine in the shared database, or passed over: another machine
    // asks for it now, or numbered it, or deleted it since the check above.
    QString failure;
    const std::optional<vt::store::ClaimResult> claim = claimOrder(id, QString(), &failure);
    if (!claim) {
        ++Batch.FailureCount;
        batchFailedId_ = id;
        batchNotes_ << QStringLiteral("订单%1未能标记为正在获取单号，未获取单号：%2").arg(planned.tid, failure);
        return;
    }
    switch (claim->kind) {
    case vt::store::ClaimResult::Busy:
        ++BatchChanged;
        batchNotes_ << vt::store::NumberClaims::busyText(planned.tid, *claim) + QStringLiteral("，本机未重复获取。");
        return;
    case vt::store::ClaimResult::Gone:
        passOver(planned, QStringLiteral("已被删除，未获取单号"));
        return;
    case vt::store::ClaimResult::Numbered:
        passOver(planned, QStringLiteral("已有单号%1，未重复获取").arg(claim->number));
        return;
    case vt::store::ClaimResult::Claimed:
        break;
    }
    const int kind = f->WaybillApiKind;
    outcome_ = Outcome::NoNumber;
    ++BatchAskedCount;
    inStep_ = true;
    serveOrder(q, 2, true);
    inStep_ = false;
    // A number on its way to the order keeps the mark until the batch's numbers are stored.
    if (outcome_ != Outcome::Number && claims_)
        claims_->release(id);
    switch (outcome_) {
    case Outcome::Stopped:
        stoppedTid_ = planned.tid;
        batchFailedId_ = id;
        endBatch(true);
        return;
    case Outcome::NetworkDown: {
        haltBatch();
        reloadGridAtOrder(id);
        hideProgress();
        vt::ui::messageBox(!refusal_.isEmpty()            ? vt::ewaybill::rateRefusalMessage(refusal_)
                           : kind == 1 || kind < 1 ? QStringLiteral("数据获取失败！请检查网络是否已连接？")
                                                   : QStringLiteral("单号获取失败！请检查网络是否已连接？"),
                           QStringLiteral("提示信息"));
        if (!batchNotes_.isEmpty())
            vt::ui::showMessage(countLine(Batch.SuccessCount, BatchAskedCount) + QLatin1Char('\n') + notesText());
        return;
    }
    case Outcome::Exhausted:
        haltBatch();
        reloadGridAtOrder(id);
        Batch.ReturnOrder = f->orders().currentId();
        showClosingText(closingText(false));
        vt::ui::showMessage(QStringLiteral("没有足够的可用单号数量！"));
        // Unticking the select-all box from code runs its handler, which unticks the listed orders.
        if (f->CheckBox1 && f->CheckBox1->isChecked()) {
            f->CheckBox1->setChecked(false);
            f->CheckBox1Click();
        }
        f->N3Click();
        return;
    case Outcome::NotStored:
        // The number the service issued was named to the seller; the batch does not go on.
        ++Batch.FailureCount;
        batchFailedId_ = id;
        endBatch(true);
        return;
    case Outcome::Number:
        ++Batch.SuccessCount;
        break;
    case Outcome::Skipped: // named in the batch's notes
        break;
    default:
        ++Batch.FailureCount;
        batchFailedId_ = id;
        if (kind != 3)
            moveGridTo(id);
        break;
    }
    if (stopWanted_) {
        endBatch(true);
        return;
    }
    if (Form14)
        Form14->SetLabel(countLine(Batch.SuccessCount, batchPlanned_), 35);
}

QString TForm12::serviceAddress(int apiKind)
{
    if (apiKind <= 1)
        return QStringLiteral("https://fuwu.taobao.com/activateServiceProviders.htm");
    return QStringLiteral("https://login.cainiao.com/login2.htm?showreg=true&redirect_url=")
           + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("https://www.cainiao.com/miandan/subscribe/subscribe.htm#cainiao")));
}

void TForm12::Label7Click()
{
    QDesktopServices::openUrl(QUrl(serviceAddress(waybillSlice() ? waybillSlice()->WaybillApiKind : 1)));
}

bool TForm12::eventFilter(QObject* o, QEvent* e)
{
    if (o == Label7 && e->type() == QEvent::MouseButtonRelease) {
        Label7Click();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

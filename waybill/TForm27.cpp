/*
 * Obtains one e-waybill number per parcel of a single order and writes them, joined by blanks,
 * into that order's row in shou. N30Click fixes the order in Target and shows the window;
 * BitBtn1Click then runs the checks, the count write and the request loop in turn, and a step that
 * fails ends the run. Target is the state the steps share: writes are checked against it, and it
 * is read again after each stored number so the next write compares with the window's own result.
 * Numbers that could not be stored, and older numbers that were replaced, go to the journal file.
 */
#include "waybill/TForm27.h"

#include "waybill/WaybillSlice.h"
#include "ewaybill/Replies.h"
#include "download/TForm6.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowFit.h"
#include "waybill/CancelSupport.h"
#include "waybill/NumberJournal.h"
#include "waybill/TForm12.h"

#include <QDir>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

// The constructor does not set this pointer; whoever creates the window has to. N30Click does
// nothing while it is null, and the destructor clears it.
TForm27* Form27 = nullptr;

namespace vt::waybill {

// The tests run in order and the first match wins, so an empty province with a reply of "Invalid
// session" still gives the province message and ModifyOrder. A reply that matches nothing is
// passed on word for word with no follow-up. An empty caption makes parcelFailed use the plain
// message instead of the captioned box.
ParcelFailure parcelFailure(const QString& province, const QString& address, const QString& reply)
{
    if (province.isEmpty())
        return {QStringLiteral("单号获取失败！省份必须输入。"), QString(), ParcelFailure::ModifyOrder};
    if (address.isEmpty())
        return {QStringLiteral("单号获取失败！具体地址必须输入。"), QString(), ParcelFailure::ModifyOrder};
    if (reply.contains(QLatin1String("waybill account not enough")))
        return {QStringLiteral("单号获取失败！请检查可用单号数量。"), QString(), ParcelFailure::NumberCommand};
    if (reply.contains(QLatin1String("shipping address cannot match any service")))
        return {QStringLiteral("发货地址已更改，请重试！"), QString(), ParcelFailure::AccountQuery};
    // Leaves `then` at its default of Nothing: the user is told, but no other window is opened.
    if (reply.contains(QLatin1String("Invalid session")))
        return {QStringLiteral("店铺授权不存在或已过期，请在基础设置中获取授权！"), QStringLiteral("提示信息")};
    if (reply.contains(QStringLiteral("鉴权失败")))
        return {QStringLiteral("软件非淘电子面单授权失效，请在基础设置中重新获取授权！"), QStringLiteral("提示信息"),
                ParcelFailure::Authorise};
    return {reply, QString()};
}

} // namespace vt::waybill

using namespace vt::waybill;

// numbers_ is kept as a reference, so the ParcelNumbers object has to outlive the window. The
// frameless flag removes the system title bar, which is why a title strip and a close button are
// built here.
TForm27::TForm27(vt::waybill::ParcelNumbers& numbers, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), numbers_(numbers)
{
    setObjectName("Form27");
    setWindowTitle(QStringLiteral("一单多包"));
    setModal(false);
    setStyleSheet(QStringLiteral("TForm27 { background: #ffffff; border: 1px solid #3a78c3; }"));
    auto* outer = new QVBoxLayout(this);
    // One pixel on each side keeps the child widgets off the border drawn by the style sheet.
    outer->setContentsMargins(1, 1, 1, 1);
    auto* strip = new QWidget;
    strip->setObjectName("ParcelStrip");
    strip->setFixedHeight(vt::ui::scaled(25));
    strip->setStyleSheet(QStringLiteral("#ParcelStrip { background: #2f6db8; }"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(vt::ui::scaled(8), 0, 0, 0);
    Image1 = new QLabel(QStringLiteral("一单多包"));
    Image1->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    SpeedButton3 = new QToolButton;
    SpeedButton3->setObjectName("SpeedButton3");
    SpeedButton3->setText(QStringLiteral("×"));
    SpeedButton3->setAutoRaise(true);
    SpeedButton3->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; }"));
    stripLayout->addWidget(Image1);
    stripLayout->addStretch(1);
    stripLayout->addWidget(SpeedButton3);
    outer->addWidget(strip);
    // The window keeps the order it was opened for, whatever the list's cursor does meanwhile.
    OrderLabel = new QLabel;
    OrderLabel->setObjectName("OrderLabel");
    OrderLabel->setContentsMargins(vt::ui::scaled(24), vt::ui::scaled(12), vt::ui::scaled(24), 0);
    outer->addWidget(OrderLabel);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(vt::ui::scaled(24), vt::ui::scaled(20), vt::ui::scaled(24), vt::ui::scaled(20));
    row->addWidget(new QLabel(QStringLiteral("请输入打印份数：")));
    Edit1 = new QLineEdit;
    Edit1->setObjectName("Edit1");
    Edit1->setFixedWidth(vt::ui::scaled(60));
    row->addWidget(Edit1);
    // No default button is set by hand: in a QDialog a QPushButton is auto-default, and that lets
    // Enter in Edit1 press this one. The close button is a QToolButton and does not compete for
    // it.
    BitBtn1 = new QPushButton(QStringLiteral("确定"));
    BitBtn1->setObjectName("BitBtn1");
    row->addWidget(BitBtn1);
    outer->addLayout(row);
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    vt::ui::pressOnEscape(this, SpeedButton3);
}

TForm27::~TForm27()
{
    // The global may already point to another window, so it is cleared only when it still means
    // this one.
    if (Form27 == this)
        Form27 = nullptr;
}

// Fills currentShop and waybillShop. It fails only on a database error; with ADOTable1 closed and
// no marked shop both rows are simply empty and the run goes on.
bool TForm27::readShops(ParcelRequest& base)
{
    WaybillSlice* f = waybillSlice();
    // The e-waybill shop: the first shop marked 密码 "1", else the current one. The shop table
    // stays where it is; each request is given the rows it is built from.
    base.currentShop = f->ADOTable1.active() ? vt::db::rowOf(f->ADOTable1) : vt::ewaybill::Row();
    // Set before the query so that finding no marked shop needs no branch of its own.
    base.waybillShop = base.currentShop;
    try {
        vt::db::Dataset shops(&f->ADOConnection2);
        shops.setSql(QStringLiteral("select * from tuser where 密码='1'"));
        shops.open();
        if (!shops.isEmpty())
            base.waybillShop = vt::db::rowOf(shops);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("店铺读取失败！\n") + e.message());
        return false;
    }
    return true;
}

// Needs a current thermal template and puts six of its values into base.templ, from where each
// parcel's request takes them. Must run before accountSwitched, which reads the current template's
// code.
bool TForm27::takeThermalTemplate(ParcelRequest& base)
{
    const vt::printing::TemplateCatalog& templates = waybillSlice()->Templates;
    if (!templates.currentThermal()) {
        vt::ui::showMessage(QStringLiteral("请选用电子面单，普通面单可直接录入多个单号并用空格分隔！"));
        return false;
    }
    for (const char* col : {"name", "group", "code", "typtext1", "typtext2", "typtext3"})
        base.templ.insert(QString::fromLatin1(col), templates.currentValue(QString::fromLatin1(col)));
    return true;
}

// Needs waybillShop from readShops. When the shop's 快递 equals the template's code, the || stops
// there and waybserch is not called. When they differ, waybserch runs, and only a result of 1
// counts as a switch; any other result lets the run continue with the shop as it is.
bool TForm27::accountSwitched(const ParcelRequest& base)
{
    WaybillSlice* f = waybillSlice();
    if (vt::ewaybill::field(base.waybillShop, QStringLiteral("快递"))
            == f->Templates.currentValue(QStringLiteral("code")).toString()
        || f->waybserch() != 1)
        return false;
    // Form12 is brought forward only while Form6 is not showing. Either way this window closes and
    // the caller stops.
    if (!(Form6 && Form6->isVisible()) && Form12) {
        Form12->show();
        Form12->raise();
    }
    close();
    return true;
}

// On success head is left open on the order's row, because BitBtn1Click takes the address and the
// former courier from it and the failure paths use it too. On false the run must end; headId may
// have been set even then.
bool TForm27::openHeadOrder(vt::db::Dataset& head, qint64& headId)
{
    WaybillSlice* f = waybillSlice();
    vt::db::Connection& c = f->ADOConnection2;
    if (Target.isEmpty())
        return false;
    headId = Target.firstId();
    try {
        head.setSql(QStringLiteral("select * from shou where id=:id"));
        head.setParam(QStringLiteral(":id"), headId);
        head.open();
        // Still the order the window was opened for, with the number it held then; else the list
        // shows what it holds now and nothing is asked for.
        const auto state = vt::orderlist::OrderTargets::check(c, Target.first());
        if (state != vt::orderlist::OrderTargets::State::Same) {
            showInList(head);
            vt::ui::showMessage(vt::orderlist::OrderTargets::refusal(Target.first(), state));
            // Cleared after the refusal text has been built from it. With Target empty, a later
            // call returns at the top of this method until TakeOrder fills it again.
            Target.clear();
            close();
            return false;
        }
        if (head.isEmpty())
            return false;
        // An order that already has contents skips this whole block, including the refund
        // question. Without contents, an order with neither 退款 nor 品名 is sent to editing, while
        // one with 退款 set goes on only if the user answers yes.
        if (head.asString(QStringLiteral("内件信息")).isEmpty()) {
            if (head.asString(QStringLiteral("退款")).isEmpty() && head.asString(QStringLiteral("品名")).isEmpty()) {
                vt::ui::showMessage(QStringLiteral("缺少内件信息，无法获取单号,请录入品名！"));
                modifyOrder();
                return false;
            }
            if (!head.asString(QStringLiteral("退款")).isEmpty()
                && vt::ui::messageBox(QStringLiteral("退款中订单，是否强制获取单号？"), QStringLiteral("提示"),
                                      vt::ui::Buttons::YesNo, vt::ui::Icon::Question) != vt::ui::Yes)
                return false;
            // Joins name, specification and quantity: 品名 "Cup", 规格 "red" and 数量 2 give "Cup
            // red*2".
            const QString contents = head.asString(QStringLiteral("品名")) + u' ' + head.asString(QStringLiteral("规格"))
                                     + u'*' + head.asString(QStringLiteral("数量"));
            // The question lets a download land: the order is checked again with the write.
            vt::db::Transaction t(c);
            // Checked inside the transaction that writes. A refusal arrives as OrderRefused and
            // leaves the block before the update and the commit.
            Target.requireSame(c);
            // head was opened before this update and still shows the empty 内件信息; showInList
            // queries it again before copying values to the list.
            c.exec(QStringLiteral("update shou set 内件信息=:c where id=:id"),
                   {{QStringLiteral(":c"), contents}, {QStringLiteral(":id"), headId}});
            t.commit();
        }
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.summary());
        return false;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
        return false;
    }
    return true;
}

// Blanks around the number are accepted, so " 3 " gives 3. An empty field or "2.5" fails the
// conversion, while "0" and "100" convert but fall outside the range; the two cases get different
// messages. The value in count is meant for use only when true is returned.
bool TForm27::readParcelCount(int& count)
{
    bool ok = false;
    count = Edit1->text().trimmed().toInt(&ok);
    if (!ok) {
        vt::ui::showError(QStringLiteral("“%1”不是有效的整数值。").arg(Edit1->text()));
    } else if (count < 1 || count > kMaxParcels) {
        // Each parcel is one number spent: a count of none asks for nothing.
        vt::ui::showMessage(QStringLiteral("打印份数必须是1到%1之间的整数！").arg(kMaxParcels));
        ok = false;
    }
    if (!ok) {
        // Focus and selection go back to the field so that the next keystroke replaces the
        // rejected text.
        Edit1->setFocus(Qt::OtherFocusReason);
        Edit1->selectAll();
    }
    return ok;
}

// Runs before the first number is requested, so 重量 holds the count that was asked for. If a later
// parcel fails, that count stays, even though 快递单号 then lists fewer numbers.
bool TForm27::storeParcelCount(qint64 headId, int count)
{
    try {
        // Written only while the order is still the one the window was opened for.
        vt::db::Connection& c = waybillSlice()->ADOConnection2;
        vt::db::Transaction t(c);
        Target.requireSame(c);
        c.exec(QStringLiteral("update shou set 重量=:n where id=:id"),
               {{QStringLiteral(":n"), count}, {QStringLiteral(":id"), headId}});
        t.commit();
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.summary());
        return false;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单保存失败！\n") + e.message());
        return false;
    }
    return true;
}

// Queries head again, so it must be open on the order. If the row is gone or the query fails, the
// list keeps what it shows and the user is not told. After a successful call head carries the
// stored values, and parcelFailed reads province and address from it next.
void TForm27::showInList(vt::db::Dataset& head)
{
    if (!head.active() || head.isEmpty())
        return;
    // Taken before the requery, while head is known to have a row.
    const qint64 id = head.asInteger(QStringLiteral("id"));
    try {
        head.requery();
    } catch (const vt::db::DbError&) {
        return;
    }
    if (head.isEmpty())
        return;
    // Shown by the order's key: the list may have been read again during the wait.
    QList<QPair<QString, QVariant>> values;
    for (const QString& col : {QStringLiteral("快递单号"), QStringLiteral("快递"), QStringLiteral("重量"), QStringLiteral("内件信息"),
                               QStringLiteral("目的地"), QStringLiteral("目的地编码"), QStringLiteral("集包地"), QStringLiteral("集包地编码"),
                               QStringLiteral("邮编"), QStringLiteral("详细地址"), QStringLiteral("地址")})
        values.append({col, head.value(col)});
    waybillSlice()->orders().showValues(id, values);
}

// Ended needs no message. A network failure is worded according to WaybillApiKind and does not
// look at the reply. Kind 3 closes the window on both failure paths and shows its reply as
// received; the other kinds have the reply interpreted by parcelFailure.
void TForm27::parcelFailed(const ParcelResult& r, const vt::db::Dataset& head)
{
    WaybillSlice* f = waybillSlice();
    if (r.kind == ParcelResult::Ended)
        return;
    if (r.kind == ParcelResult::NetworkFailure) {
        if (f->WaybillApiKind == 2) {
            vt::ui::showMessage(QStringLiteral("请检查网络是否已连接？"));
        } else if (f->WaybillApiKind == 3) {
            vt::ui::showMessage(QStringLiteral("网络连接错误！"));
            close();
        } else {
            vt::ui::messageBox(QStringLiteral("数据获取失败！请检查网络是否已连接？"), QStringLiteral("提示信息"));
        }
        return;
    }
    if (f->WaybillApiKind == 3) {
        vt::ui::showMessage(r.reply);
        close();
        return;
    }
    const ParcelFailure failure = parcelFailure(head.asString(QStringLiteral("省")),
                                                head.asString(QStringLiteral("详细地址")), r.reply);
    // The query runs before the message, so by the time the text asks the user to retry, it has
    // already been made.
    if (failure.then == ParcelFailure::AccountQuery)
        f->waybserch();
    if (failure.caption.isEmpty())
        vt::ui::showMessage(failure.text);
    else
        vt::ui::messageBox(failure.text, failure.caption);
    // These follow-ups come after the message, so the user has read the reason before the order
    // editor or another command opens.
    if (failure.then == ParcelFailure::ModifyOrder)
        modifyOrder();
    else if (failure.then == ParcelFailure::NumberCommand)
        f->N3Click();
    else if (failure.then == ParcelFailure::Authorise && f->SpeedButton7)
        f->SpeedButton7->click();
}

// `numbers` is the whole list so far, not just the newest number, and it replaces the column's
// content. The sorting values come from this parcel's result alone.
bool TForm27::storeParcelNumbers(qint64 headId, const QString& expected, const QString& numbers, const QString& courier,
                                 const ParcelResult& r)
{
    WaybillSlice* f = waybillSlice();
    // The parcel's number and its sorting values reach the row together.
    ObtainedNumber got;
    got.number = numbers;
    got.courier = courier;
    // Keeps a column missing from the result (nullopt) apart from one that is present but empty.
    const auto column = [&r](const QString& c) {
        return r.columns.contains(c) ? std::optional<QString>(r.columns.value(c)) : std::nullopt;
    };
    got.sortCode = column(QStringLiteral("目的地"));
    got.sortCodeId = column(QStringLiteral("目的地编码"));
    got.hub = column(QStringLiteral("集包地"));
    got.hubCode = column(QStringLiteral("集包地编码"));
    // Built before the write, so that both the refused and the failed path can record the numbers
    // together with the order and the value expected there.
    const JournalEntry entry{headId, Target.isEmpty() ? QString() : Target.first().tid, expected, got};
    const QString file = NumberJournal::unstoredPath(f->ProgramFolder);
    try {
        // Only on the order the window was opened for, as it was then: a row merged into another
        // order meanwhile gets no number.
        const StoreResult s = !Target.isEmpty() && Target.first().id == headId
                                  ? numberStore_.storeOnShape(f->ADOConnection2, Target.first(), expected, got)
                                  : numberStore_.store(f->ADOConnection2, headId, expected, got);
        if (s.stored())
            return true;
        // Another machine stored a number (or deleted the order) during the wait: its number
        // stays, and the numbers issued here are named and kept.
        numberStore_.release();
        const UnstoredNumber u{entry, s};
        // Whether the file could be written decides the wording: if not, the message asks the user
        // to note the number down, since it is on neither the order nor in the file.
        const bool kept = NumberJournal::keepUnstored(file, {u});
        vt::ui::showMessage(NumberJournal::describe(u) + QStringLiteral("。\n")
                            + (kept ? QStringLiteral("该单号已记入“%1”。").arg(QDir::toNativeSeparators(file))
                                    : QStringLiteral("该单号无法记入“%1”，请记下。").arg(QDir::toNativeSeparators(file))));
    } catch (const vt::db::DbError& e) {
        numberStore_.release();
        NumberJournal::keepUnstored(file, {{entry, {StoreResult::Refused, e.message()}}});
        vt::ui::showError(QStringLiteral("订单保存失败！单号%1未能保存到订单%2，已记入“%3”。\n")
                              .arg(numbers, entry.tid, QDir::toNativeSeparators(file))
                          + e.message());
    }
    return false;
}

// The steps depend on each other: accountSwitched needs the shop and the template,
// storeParcelCount needs the head row's id. No number is requested until all of them have passed.
void TForm27::BitBtn1Click()
{
    WaybillSlice* f = waybillSlice();
    // The count first: a count that asks for no parcel changes and asks nothing.
    int count = 0;
    if (!readParcelCount(count))
        return;
    ParcelRequest base;
    if (!readShops(base) || !takeThermalTemplate(base) || accountSwitched(base))
        return;
    qint64 headId = 0;
    vt::db::Dataset head(&f->ADOConnection2);
    if (!openHeadOrder(head, headId))
        return;
    if (!storeParcelCount(headId, count))
        return;

    base.headRowId = headId;
    base.route = f->WaybillApiKind;
    // count is at least 1 here, so a single parcel runs the loop once with `several` false.
    base.several = count >= 2;
    // Read once from head, so all parcels of the run carry the same address.
    base.address = vt::waybill::textsOf(head, {QStringLiteral("省"), QStringLiteral("城市"), QStringLiteral("区"),
                                               QStringLiteral("详细地址"), QStringLiteral("地址")});
    const QString courier = f->SelectedCourierCaption();
    // The value the next write must find on the order. With "A1" held and three parcels, the first
    // write expects "A1" and stores "B1", the second expects "B1" and stores "B1 B2", the third
    // expects "B1 B2" and stores "B1 B2 B3".
    QString expected = Target.first().heldValue(QStringLiteral("快递单号")).toString();
    // The numbers the order held are replaced by the first parcel's: they are kept with the
    // numbers not stored, and the seller is told once the run ends.
    const QString held = expected;
    const QString heldCourier = head.asString(QStringLiteral("快递"));
    QString replaced;
    QString numbers;
    for (int i = 1; i <= (base.several ? count : 1); ++i) {
        ParcelRequest request = base;
        request.parcel = i;
        const ParcelResult r = numbers_.FetchParcelNumber(request);
        // A failure ends the run but takes nothing back: if the third parcel fails, the first two
        // numbers stay on the order. The list is refreshed before parcelFailed, whose follow-up
        // may open the order for editing.
        if (r.kind != ParcelResult::Number) {
            f->WaybillFailed = 1;
            showInList(head);
            parcelFailed(r, head);
            tellReplaced(replaced);
            return;
        }
        numbers = i == 1 ? r.number : numbers + u' ' + r.number;
        if (!storeParcelNumbers(headId, expected, numbers, courier, r)) {
            f->WaybillFailed = 1;
            showInList(head);
            tellReplaced(replaced);
            return;
        }
        // Done after the store has succeeded, so a held number is not recorded as replaced while
        // it still stands on the order. Later parcels only extend the window's own list and
        // replace nothing older.
        if (i == 1)
            replaced = keepReplaced(Target.first().tid, held, numbers, heldCourier);
        // expected and Target have to move on together; with either one left behind, the next
        // parcel's store would compare the order with an outdated number.
        expected = numbers;
        // The window's own write is what the order holds now.
        Target.rereadAll(f->ADOConnection2);
        f->WaybillFailed = 0;
    }
    showInList(head);
    close();
    tellReplaced(replaced);
}

// Compares whole numbers: held "A1 A2" with numbers "A2" reports only A1. The file lines also name
// the former courier, which the text for the user leaves out.
QString TForm27::keepReplaced(const QString& tid, const QString& held, const QString& numbers, const QString& courier)
{
    const QStringList now = numbers.split(u' ', Qt::SkipEmptyParts);
    QStringList lines;
    // Splits on any run of white space, so double blanks or line breaks between numbers yield no
    // empty entries.
    for (const QString& n : held.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (!now.contains(n))
            lines << QStringLiteral("订单%1原有的单号%2已被一单多包获取的单号替换，不再使用").arg(tid, n);
    // Nothing was held, or all of it is still in use: no file is written, and tellReplaced stays
    // silent on the empty text.
    if (lines.isEmpty())
        return QString();
    const QString file = NumberJournal::unstoredPath(waybillSlice()->ProgramFolder);
    QStringList kept;
    for (const QString& l : lines)
        kept << l + QStringLiteral("（%1）").arg(courier);
    const bool ok = NumberJournal::keepLines(file, kept);
    return lines.join(QStringLiteral("。\n")) + QStringLiteral("。\n")
           + (ok ? QStringLiteral("原有的单号已记入“%1”。").arg(QDir::toNativeSeparators(file))
                 : QStringLiteral("原有的单号无法记入“%1”，请记下。").arg(QDir::toNativeSeparators(file)));
}

void TForm27::tellReplaced(const QString& text)
{
    if (!text.isEmpty())
        vt::ui::showMessage(text);
}

void TForm27::modifyOrder()
{
    // 修改订单 opens on the list's current order: the list stands on this window's order first.
    WaybillSlice* f = waybillSlice();
    // If the list cannot be moved to this order, nothing opens; otherwise the editor would open on
    // whichever order happens to be current.
    if (Target.isEmpty() || !vt::orderlist::OrderTargets::moveListTo(f->orders(), Target.firstId()))
        return;
    if (QAction* a = f->MenuItem3)
        a->trigger();
}

void TForm27::TakeOrder()
{
    WaybillSlice* f = waybillSlice();
    // Emptied first, so that each early exit and a failed read leave no order from an earlier
    // opening behind. 确定 then stops in openHeadOrder.
    Target.clear();
    OrderLabel->clear();
    // The list's current order by its key; a further line stands for its order's head.
    const qint64 headId = f->orders().headOf(f->orders().currentId());
    if (headId <= 0)
        return;
    vt::db::Connection& c = f->ADOConnection2;
    try {
        // 快递单号 is named here because BitBtn1Click later asks Target for the held value of that
        // column.
        Target = vt::orderlist::OrderTargets::ofIds(c, {headId}, {QStringLiteral("快递单号")});
        if (!Target.isEmpty())
            OrderLabel->setText(QStringLiteral("订单：%1").arg(Target.first().tid));
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
    }
}

// The window is not modal, so this can run while it is already open; it then moves to the list's
// current order. It is shown even when no order could be taken, with an empty label and count.
void TForm27::N30Click()
{
    WaybillSlice* f = waybillSlice();
    if (!Form27)
        return;
    Form27->TakeOrder();
    // The grid keeps only its own columns: the count is read from the order's row.
    QString count;
    if (!Form27->Target.isEmpty()) {
        try {
            count = f->ADOConnection2.scalar(QStringLiteral("select 重量 from shou where id=:id"),
                                             {{QStringLiteral(":id"), Form27->Target.firstId()}})
                        .toString();
        } catch (const vt::db::DbError&) {
            // an unreadable count leaves the field empty for the user to fill
        }
    }
    // Set on every path, so a count left from a previous order does not remain in the field.
    Form27->Edit1->setText(count);
    Form27->show();
    Form27->raise();
    // The window opens on its count, ready to be typed over; Enter there confirms it.
    Form27->activateWindow();
    Form27->Edit1->setFocus(Qt::OtherFocusReason);
    Form27->Edit1->selectAll();
}

// A new order in the order-entry window: opening it, its number and the checks, and 增单, which
// stores the window's order (new or modified) and makes the window ready for the next one.
#include "editing/TForm10.h"

#include "editing/EditingSlice.h"
#include "editing/OrderEdit.h"
#include "orderlist/OrderPageWidgets.h"
#include "platform/ui/Dialogs.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

using vt::editing::EntryItem;
using vt::editing::generalNumber;
using vt::editing::integerOf;
using vt::editing::numberOf;

void TForm10::NewOrderNumber()
{
    const QDateTime now = vt::text::Clock::now();
    Edit2->setText(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    Edit1->setText(vt::editing::MakeOrderId(now, vt::editing::tickCount()));
}

void TForm10::ClearRecipient()
{
    PastedPostcode.clear();
    for (QLineEdit* e : {Edit10, Edit5, Edit13, Edit11, Edit14, Edit9, Edit19})
        e->clear();
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3})
        c->setEditText(QString());
}

bool TForm10::OpenNewOrder()
{
    if (!editingSlice()->odedit())
        return false;
    RowDeleted = 0;
    LoadItems({FormItem()});
    editingSlice()->EditedRowId = 0;
    EditedOrder.clear();
    FilledOrder.reset();
    NewOrderNumber();
    EditedTid = Edit1->text();
    ClearRecipient();
    FilledState = EntryState();
    show();
    raise();
    activateWindow();
    // The keyboard starts in 订单信息: a seller pastes the buyer's text there and presses 识别.
    Memo1->setFocus();
    return true;
}

void TForm10::CopyHistoryRow(const vt::db::Dataset& row)
{
    auto text = [&row](const char* column) { return row.asString(QString::fromUtf8(column)); };
    Edit5->setText(text("姓名"));
    ComboBox1->setEditText(text("省"));
    ComboBox2->setEditText(text("城市"));
    ComboBox3->setEditText(text("区"));
    Edit13->setText(text("手机"));
    Edit14->setText(text("固话"));
    Edit11->setText(text("town"));
    ComboBox5->setEditText(text("品名"));
    Edit15->setText(text("规格"));
    Edit3->setText(text("数量"));
    Edit10->setText(text("昵称"));
    Edit9->setText(text("详细地址"));
    // The order writer stores 详细地址 as 街道乡镇 + 具体地址; this takes it apart again.
    if (Edit9->text().startsWith(Edit11->text()))
        Edit9->setText(Edit9->text().mid(Edit11->text().size()));
    CheckBox1->setChecked(row.asBoolean(QStringLiteral("cod")));
    Edit4->setText(text("付款总额"));
    Edit16->setText(text("运费"));
    Edit17->setText(text("单价"));
}

// The item fields as an item row. Texts that are not numbers count as the column defaults, as
// empty ones do.
EntryItem TForm10::FormItem() const
{
    EntryItem i;
    i.title = ComboBox5->currentText();
    i.props = Edit15->text();
    i.code = Edit6->text();
    i.price = numberOf(Edit17->text()).value_or(0);
    i.quantity = integerOf(Edit3->text()).value_or(1);
    return i;
}

// The order as the form's fields hold it; the item fields and rows are left to the caller.
vt::editing::EntryOrder TForm10::FormOrder() const
{
    vt::editing::EntryOrder o;
    o.tid = EditedTid;
    o.orderNumber = Edit1->text();
    o.created = Edit2->text();
    o.buyer = Edit10->text();
    o.recipient = Edit5->text();
    o.mobile = Edit13->text();
    o.phone = Edit14->text();
    o.province = ComboBox1->currentText();
    o.city = ComboBox2->currentText();
    o.district = ComboBox3->currentText();
    o.town = Edit11->text();
    o.address = Edit9->text();
    o.remark = Edit19->text();
    o.senderName = ComboBox4->currentText();
    o.senderPhone = Edit7->text();
    o.freight = Edit16->text();
    o.insured = Edit8->text();
    o.received = Edit4->text();
    o.cashOnDelivery = CheckBox1->isChecked();
    o.freightCollect = CheckBox4->isChecked();
    return o;
}

vt::editing::EntryOrder TForm10::FormEntry() const
{
    vt::editing::EntryOrder o = FormOrder();
    o.wholeOrder = editingSlice()->EditedRowId != 0;
    o.priceText = Edit17->text();
    o.quantityText = Edit3->text();
    o.items = MemTableEh1->rows();
    if (o.items.size() <= 1) {
        EntryItem single = FormItem();
        if (!o.items.isEmpty())
            single.id = o.items.first().id;
        o.items = {single};
    }
    return o;
}

void TForm10::HoldStoredOrder(const vt::editing::EntryOrder& stored)
{
    QList<qint64> lines;
    for (const EntryItem& i : stored.items)
        if (const auto id = integerOf(i.id))
            lines << *id;
    FilledOrder = stored;
    // Unread, the order stays held as it was, and the next write is refused rather than made
    // without a check.
    try {
        vt::orderlist::OrderTargets held;
        if (!lines.isEmpty()) {
            held = vt::orderlist::OrderTargets::ofIds(*Db(), {lines.first()}, vt::editing::entryHeadColumns());
            held.append(vt::orderlist::OrderTargets::ofIds(*Db(), lines.mid(1), vt::editing::entryLineColumns()));
        }
        EditedOrder = held;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
}

bool TForm10::Check(bool failed, const QString& message, QWidget* focus)
{
    if (failed) {
        vt::ui::showMessage(message);
        focus->setFocus();
    }
    return failed;
}

bool TForm10::SpeedButton6Click()
{
    // A merge under way holds the file: what the seller typed stays to be stored after it.
    if (editingSlice()->RefusedDuringMerge())
        return false;
    if (Check(Edit5->text().isEmpty(), QStringLiteral("收件人必须输入！"), Edit5)
        || Check(ComboBox1->currentText().isEmpty(), QStringLiteral("省份必须输入！"), ComboBox1)
        || Check(Edit9->text().trimmed().isEmpty(), QStringLiteral("具体地址必须输入！"), Edit9))
        return false;
    Edit13->setText(Edit13->text().trimmed());
    const QString mobile = Edit13->text();
    if (Check(mobile.isEmpty() && Edit14->text().trimmed().isEmpty(), QStringLiteral("手机和固话必须至少输入一个！"), Edit13)
        || Check(!vt::editing::mobileAccepted(mobile), QStringLiteral("手机号录入有误！"), Edit13))
        return false;

    // A pending edit in the grid ends; the head row and the item fields fill each other's gaps.
    if (DBGridEh1->isVisible())
        SpeedButton6->setFocus();
    if (MemTableEh1->rowCount() > 0) {
        EntryItem& head = MemTableEh1->row(0);
        if (!head.title.isEmpty()) {
            filling_ = true;
            if (ComboBox5->currentText().isEmpty())
                ComboBox5->setEditText(head.title);
            if (Edit15->text().isEmpty())
                Edit15->setText(head.props);
            if (Edit6->text().isEmpty())
                Edit6->setText(head.code);
            if (Edit17->text().isEmpty())
                Edit17->setText(generalNumber(head.price));
            if (Edit3->text().isEmpty())
                Edit3->setText(QString::number(head.quantity));
            filling_ = false;
        } else if (!ComboBox5->currentText().isEmpty()) {
            ItemSync = 1;
            head.title = ComboBox5->currentText().trimmed();
            head.props = Edit15->text().trimmed();
            head.code = Edit6->text().trimmed();
            head.price = numberOf(Edit17->text()).value_or(0);
            head.quantity = integerOf(Edit3->text()).value_or(1);
            MemTableEh1->rowChanged(0);
            ItemSync = 0;
        }
    }
    if (Check(ComboBox5->currentText().isEmpty(), QStringLiteral("品名必须输入！"), ComboBox5))
        return false;

    const bool modifying = editingSlice()->EditedRowId != 0;
    try {
        vt::editing::EntryOrder o = FormEntry();
        o.TableDistrict = vt::editing::tableDistrict(vt::editing::districtsOfCity(*Db(), o.city), o.district);
        vt::db::Transaction t(*Db());
        // A stored order is written only while it holds what the window read, and only the
        // columns the seller changed.
        if (modifying)
            EditedOrder.requireSame(*Db());
        const QList<qint64> ids =
            vt::editing::writeOrder(*Db(), o, modifying && FilledOrder ? &*FilledOrder : nullptr);
        if (!PastedPostcode.isEmpty() && !ids.isEmpty())
            Db()->exec(QStringLiteral("update shou set 邮编=:p where id=:id"), {{":p", PastedPostcode}, {":id", ids.first()}});
        t.commit();
        // Lines appended to the loaded order are its stored lines from now on.
        if (modifying) {
            for (int i = 0; i < std::min(int(ids.size()), MemTableEh1->rowCount()); ++i)
                if (MemTableEh1->row(i).id.isEmpty())
                    MemTableEh1->row(i).id = QString::number(ids[i]);
            for (int i = 0; i < std::min(ids.size(), o.items.size()); ++i)
                o.items[i].id = QString::number(ids[i]);
            HoldStoredOrder(o);
        }
    } catch (const vt::orderlist::OrderRefused& e) {
        // Nothing was stored; the input stays.
        vt::ui::showMessage(e.summary());
        return false;
    } catch (const vt::db::DbError& e) {
        // Nothing was stored; the input stays for another try.
        vt::ui::showError(e.message());
        return false;
    }
    OrderStored = 1;
    const QString senderPhone = Edit7->text().trimmed();
    if (!senderPhone.isEmpty())
        RememberSender(senderPhone, ComboBox4->currentText().trimmed());
    if (MemTableEh1->rowCount() > 1) {
        const EntryItem& last = MemTableEh1->rows().last();
        filling_ = true;
        ComboBox5->setEditText(last.title);
        Edit15->setText(last.props);
        Edit17->setText(generalNumber(last.price));
        Edit6->setText(last.code);
        Edit3->setText(QString::number(last.quantity));
        filling_ = false;
    }

    if (editingSlice()->f10ck3 == 1)
        Memo1->clear();
    if (ConfirmPass != 1) {
        NewOrderNumber();
        if (editingSlice()->EditedRowId == 0)
            EditedTid = Edit1->text();
    }
    ClearRecipient();
    if (editingSlice()->f10ck2 == 1) {
        ComboBox5->setEditText(QString());
        for (QLineEdit* e : {Edit15, Edit17, Edit6, Edit4})
            e->clear();
        Edit3->setText(QStringLiteral("1"));
        Edit8->setText(QStringLiteral("0"));
        Edit16->setText(QStringLiteral("0"));
        Edit18->setText(QStringLiteral("100"));
    }
    if (ConfirmPass != 1) {
        // The list read again beside the window, keeping its current order by key.
        try {
            editingSlice()->OpenGridTable();
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
        }
    }
    if (QTabBar* tabs = editingSlice()->TabControl2) {
        const int tab = vt::orderlist::selectedTab(tabs);
        if ((tab == 2 || (tab >= 4 && tab <= 7)) && editingSlice()->EditedRowId == 0) {
            tabs->setCurrentIndex(1);
            editingSlice()->TabControl2Change();
        }
    }
    if (QTabBar* notes = editingSlice()->TabControl5; notes && vt::orderlist::selectedTab(notes) == 1)
        vt::orderlist::setTabNone(notes);
    return true;
}

void TForm10::SpeedButton7Click()
{
    PastedPostcode.clear();
    for (QLineEdit* e : {Edit10, Edit5, Edit6, Edit13, Edit11, Edit14, Edit9, Edit19, Edit15, Edit17, Edit4, Edit7})
        e->clear();
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3, ComboBox5, ComboBox4})
        c->setEditText(QString());
    Memo1->clear();
    Edit18->setText(QStringLiteral("100"));
    Edit8->setText(QStringLiteral("0"));
    Edit16->setText(QStringLiteral("0"));
    Edit3->setText(QStringLiteral("1"));
    CheckBox1->setChecked(false);
    CheckBox4->setChecked(false);
}

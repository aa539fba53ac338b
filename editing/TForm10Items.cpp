// The item area of the order-entry window: the item buffer's rows and the item fields, the total,
// adding and deleting lines, and splitting an order (分单, split by quantity).
#include "editing/TForm10.h"

#include "editing/EditingSlice.h"
#include "editing/OrderEdit.h"
#include "orderlist/OrderPageWidgets.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

using vt::editing::EntryItem;
using vt::editing::generalNumber;
using vt::editing::integerOf;
using vt::editing::numberOf;

// A new grid row becomes a copy of the item fields instead of a blank one; true when the
// insert was taken over.
bool TForm10::MemTableEh1AfterInsert()
{
    // ItemSync is 1 while the window's own code changes the buffer. An insert made then keeps its
    // row as it is, and the caller sees false.
    if (ItemSync == 1)
        return false;
    SpeedButton1->click();
    return true;
}

void TForm10::MemTableEh1AfterEdit()
{
    EntryChanged = 1;
}

// Reloads the item fields from the current row when a grid cell is left.
void TForm10::DBGridEh1ColExit()
{
    if (ItemSync == 1)
        return;
    // Cleared before RowToFields, so that a TotalChange raised by filling Edit3 or Edit17 does not
    // overwrite the total in Edit4.
    TotalPending = 0;
    RowToFields();
}

void TForm10::Edit6Change()
{
    FieldToRow(ItemBuffer::Code, Edit6->text());
}

void TForm10::Edit15Change()
{
    FieldToRow(ItemBuffer::Props, Edit15->text());
}

void TForm10::Edit3Change()
{
    FieldToRow(ItemBuffer::Quantity, Edit3->text());
    TotalChange();
}

void TForm10::Edit17Change()
{
    FieldToRow(ItemBuffer::Price, Edit17->text());
    TotalChange();
}

// Without a current cell the first row counts as current. The result is -1 only when there is no
// row at all, and callers must test for that before indexing.
int TForm10::CurrentItemRow() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    if (i.isValid())
        return i.row();
    return MemTableEh1->rowCount() > 0 ? 0 : -1;
}

void TForm10::SetCurrentItemRow(int r)
{
    // Callers rely on this check: LoadItems passes 0 even for an empty list, and odel passes -1
    // after the last row has gone.
    if (r < 0 || r >= MemTableEh1->rowCount())
        return;
    const int column = DBGridEh1->currentIndex().isValid() ? DBGridEh1->currentIndex().column() : 1;
    DBGridEh1->setCurrentIndex(MemTableEh1->index(r, column));
}

// Replaces the buffer's rows with the given ones, read back from itemp in the order of 编号. If the
// database fails, the rows are shown just as they were passed in.
void TForm10::LoadItems(const QList<EntryItem>& rows)
{
    // The rows pass through itemp as they are staged there for the grid.
    QList<EntryItem> loaded = rows;
    try {
        vt::db::Connection& c = *Db();
        vt::db::Transaction t(c);
        c.exec(QStringLiteral("delete from itemp"));
        vt::db::Statement ins(c, QStringLiteral(
            "insert into itemp (gid,编码,品名,规格,单价,数量,id) values (:gid,:code,:title,:props,:price,:qty,:id)"));
        for (const EntryItem& i : rows) {
            ins.bind(":gid", i.gid).bind(":code", i.code).bind(":title", i.title).bind(":props", i.props)
                .bind(":price", i.price).bind(":qty", i.quantity).bind(":id", i.id);
            ins.exec();
        }
        vt::db::Statement q(c, QStringLiteral("select gid,编码,品名,规格,单价,数量,id from itemp order by 编号"));
        loaded.clear();
        // The values follow the field order of EntryItem, not that of the select: title is column
        // 2, props 3, code 1, and gid, column 0, comes last.
        while (q.next())
            loaded.append({q.asString(2), q.asString(3), q.asString(1), q.asFloat(4), q.asInteger(5), q.asString(6),
                           int(q.asInteger(0))});
        t.commit();
    } catch (const vt::db::DbError&) {
        // The failure may have come after the list was cleared or half read, so it starts again
        // from the caller's rows.
        loaded = rows;
    }
    // Held over both calls, so that grid handlers set off by the new rows or the moved cell return
    // early and leave the item fields alone.
    ItemSync = 1;
    MemTableEh1->setRows(loaded);
    SetCurrentItemRow(0);
    ItemSync = 0;
}

void TForm10::RowToFields()
{
    const int r = CurrentItemRow();
    if (r < 0)
        return;
    const EntryItem i = MemTableEh1->rows()[r];
    // While this is set, FieldToRow returns before it writes. Otherwise each field filled here
    // could be written back to the row.
    filling_ = true;
    ComboBox5->setEditText(i.title);
    Edit6->setText(i.code);
    Edit15->setText(i.props);
    Edit17->setText(generalNumber(i.price));
    Edit3->setText(QString::number(i.quantity));
    filling_ = false;
}

// Carries one item field into the current row; the change handlers of the fields all end here.
// With no row, or while the fields are being filled, only EntryChanged is set.
void TForm10::FieldToRow(int column, const QString& text)
{
    EntryChanged = 1;
    const int r = CurrentItemRow();
    if (filling_ || r < 0)
        return;
    ItemSync = 1;
    EntryItem& i = MemTableEh1->row(r);
    switch (column) {
    case ItemBuffer::Title: i.title = text; break;
    case ItemBuffer::Props: i.props = text; break;
    case ItemBuffer::Code: i.code = text; break;
    // Text that gives no number still leaves a usable row: the price falls back to 0 and the
    // quantity to 1, the same defaults as in FormItem.
    case ItemBuffer::Price: i.price = numberOf(text).value_or(0); break;
    case ItemBuffer::Quantity: i.quantity = integerOf(text).value_or(1); break;
    }
    MemTableEh1->rowChanged(r);
    ItemSync = 0;
}

void TForm10::ComboBox5Change()
{
    FieldToRow(ItemBuffer::Title, ComboBox5->currentText());
}

void TForm10::TotalChange()
{
    // The flag is used up by one recompute; further changes leave Edit4 alone until it is set
    // again.
    if (TotalPending == 1) {
        TotalPending = 0;
        RecomputeTotal();
    }
}

void TForm10::RecomputeTotal()
{
    // When orderTotal gives no value, Edit4 keeps the text it has.
    if (const auto t = vt::editing::orderTotal(MemTableEh1->rows(), Edit18->text(), Edit16->text()))
        Edit4->setText(generalNumber(*t));
}

void TForm10::SpeedButton1Click()
{
    // Keeps MemTableEh1AfterInsert from taking over this append as well, and keeps the selection
    // of the new row from reloading the fields it was just copied from.
    ItemSync = 1;
    const int r = MemTableEh1->append(FormItem());
    EntryChanged = 1;
    SetCurrentItemRow(r);
    RecomputeTotal();
    ItemSync = 0;
}

void TForm10::DBGridEh1CellClick(const QModelIndex& index)
{
    // A click in the Gid column flips the tick that SpeedButton11Click looks for: 1 becomes 0,
    // anything else becomes 1.
    if (index.isValid() && index.column() == ItemBuffer::Gid)
        MemTableEh1->setData(index, MemTableEh1->rows()[index.row()].gid == 1 ? 0 : 1, Qt::EditRole);
    if (ItemSync == 1)
        return;
    TotalPending = 0;
    RowToFields();
}

void TForm10::SpeedButton2Click()
{
    if (CurrentItemRow() == 0) {
        vt::ui::showMessage(QStringLiteral("主订单无法删除,请选择下面的子订单!"));
        return;
    }
    odel();
    TotalPending = 0;
    RecomputeTotal();
}

// Deletes the current line from shou, then from the buffer, and renumbers what is left. The caller
// keeps row 0, the head line, from getting here.
void TForm10::odel()
{
    if (editingSlice()->RefusedDuringMerge())
        return;
    const int r = CurrentItemRow();
    if (r < 0)
        return;
    vt::orderlist::OrderList& list = editingSlice()->orders();
    // Empty for a line that was never stored, such as one just appended from FormItem; such a line
    // leaves only the buffer.
    const auto line = integerOf(MemTableEh1->rows()[r].id);
    try {
        // The line goes from the file first, while the order is still the one the window read: a
        // line the file keeps stays in the window too.
        if (line) {
            vt::db::Transaction t(*Db());
            // Checked inside the transaction, ahead of the delete: if the stored order no longer
            // matches what was read, OrderRefused ends the method with both file and buffer
            // unchanged.
            if (editingSlice()->EditedRowId != 0)
                EditedOrder.requireSame(*Db());
            Db()->exec(QStringLiteral("delete from shou where id=:id"), {{":id", *line}});
            t.commit();
        }
        RowDeleted = 1;
        MemTableEh1->removeAt(r);
        // Selects the line that moved up, or the new last one: deleting row 2 of three selects row
        // 1, deleting row 1 stays on 1.
        SetCurrentItemRow(std::min(r, MemTableEh1->rowCount() - 1));
        RowToFields();
        // The remaining lines of the order are renumbered in the order list.
        const int count = MemTableEh1->rowCount();
        // With three lines left, each stored one gets ordercount 3 and its orderno from 1 to 3.
        // Rows without an id have nothing in the file to renumber.
        for (int n = 0; n < count; ++n)
            if (const auto rowId = integerOf(MemTableEh1->rows()[n].id))
                list.writeValues(*rowId, {{QStringLiteral("ordercount"), count}, {QStringLiteral("orderno"), n + 1}});
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.summary());
        return;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
    // The window's own write is what the order holds now.
    if (line && editingSlice()->EditedRowId != 0 && FilledOrder) {
        // HoldStoredOrder reads the order again, so the next requireSame compares with the state
        // after this delete and does not refuse because of it.
        vt::editing::EntryOrder stored = *FilledOrder;
        stored.items.removeIf([&](const EntryItem& i) { return i.id == QString::number(*line); });
        HoldStoredOrder(stored);
    }
}

// Splits the ticked lines off a stored order. An order with a single line has nothing to tick; if
// its quantity is above 1, Panel20 opens and Button2Click splits the quantity instead.
void TForm10::SpeedButton11Click()
{
    if (editingSlice()->RefusedDuringMerge())
        return;
    if (editingSlice()->EditedRowId == 0 || EditedTid.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("分单仅用于已合并订单的修改，新录入订单请使用增单分别录入！"));
        return;
    }
    if (editingSlice()->CheckBox47 && editingSlice()->CheckBox47->isChecked()) {
        vt::ui::showMessage(QStringLiteral("请先在基础设置中取消订单自动合并，否则会重新合并！"));
        return;
    }
    if (Check(Edit5->text().isEmpty(), QStringLiteral("收件人必须输入！"), Edit5)
        || Check(ComboBox1->currentText().isEmpty(), QStringLiteral("省份必须输入！"), ComboBox1))
        return;
    Edit13->setText(Edit13->text().trimmed());
    if (Check(Edit13->text().isEmpty() && Edit14->text().trimmed().isEmpty(),
              QStringLiteral("手机和固话必须至少输入一个！"), Edit13)
        || Check(!vt::editing::mobileAccepted(Edit13->text()), QStringLiteral("手机号录入有误！"), Edit13))
        return;
    SpeedButton11->setFocus(); // ends a pending cell edit
    const QList<EntryItem>& items = MemTableEh1->rows();
    if (items.size() < 2) {
        if (items.size() == 1 && items.first().quantity > 1) {
            Panel20->move((width() - Panel20->width()) / 2, DBGridEh1->geometry().top());
            Panel20->show();
            Panel20->raise();
        } else {
            vt::ui::showMessage(QStringLiteral("数量小于2，无法拆分，请在订单处理中点右键使用一单多包！"));
        }
        return;
    }
    // Finds the first ticked row, which is enough for both checks below: ticks on rows 0 and 2
    // give 0 and are refused, ticks on 2 and 3 give 2 and both lines are split off.
    int ticked = -1;
    for (int i = 0; i < items.size() && ticked < 0; ++i)
        if (items[i].gid == 1)
            ticked = i;
    if (ticked < 0) {
        vt::ui::showMessage(QStringLiteral("请勾选需要拆分的订单！"));
        return;
    }
    if (ticked == 0) {
        vt::ui::showMessage(QStringLiteral("主订单无法被拆分,请选择下面子订单!"));
        return;
    }
    // The title comes from the first row, but another row may be current; filling_ keeps
    // FieldToRow from writing it there.
    filling_ = true;
    const EntryItem& first = items.first();
    if (ComboBox5->currentText().isEmpty())
        ComboBox5->setEditText(first.title);
    filling_ = false;
    if (Check(ComboBox5->currentText().isEmpty(), QStringLiteral("品名必须输入！"), ComboBox5))
        return;
    if (Edit9->text().isEmpty() && Edit11->text().isEmpty())
        Edit9->setText(QStringLiteral("\u3000"));
    // Region names typed in front of the detail address are not stored twice.
    Edit9->setText(vt::editing::stripLeadingRegion(
        Edit9->text(), {ComboBox1->currentText(), ComboBox2->currentText(), ComboBox3->currentText(), Edit11->text()}));

    // FormOrder reads the fields, so it has to follow the corrections to Edit13 and Edit9 above.
    vt::editing::EntryOrder o = FormOrder();
    o.items = items;
    // Set ahead of the write and taken back in both handlers, so it stays 1 only after a split
    // that went through.
    SplitDone = 1;
    try {
        o.TableDistrict = vt::editing::tableDistrict(vt::editing::districtsOfCity(*Db(), o.city), o.district);
        const QDateTime now = vt::text::Clock::now();
        // The order is split as the window read it, or not at all.
        const QList<qint64> ids = vt::editing::splitTicked(*Db(), o, vt::editing::MakeOrderId(now, vt::editing::tickCount()),
                                                           EditedOrder);
        QList<EntryItem> stay;
        for (const EntryItem& i : items)
            if (i.gid != 1)
                stay << i;
        // The ids are matched by position to the lines that stay: with rows A, B, C and B ticked,
        // ids[0] goes to A and ids[1] to C.
        for (int i = 0; i < stay.size() && i < ids.size(); ++i)
            stay[i].id = QString::number(ids[i]);
        LoadItems(stay);
    } catch (const vt::orderlist::OrderRefused& e) {
        SplitDone = 0;
        vt::ui::showMessage(e.summary());
        return;
    } catch (const vt::db::DbError& e) {
        SplitDone = 0;
        vt::ui::showError(e.message());
        return;
    }
    // Has to come after LoadItems, because FormEntry takes its lines and their new ids from the
    // buffer.
    HoldStoredOrder(FormEntry());
    RefreshListAfterSplit();
}

void TForm10::RefreshListAfterSplit()
{
    // The list read again beside the window; it goes to the order held, by key, once shown.
    const qint64 held = editingSlice()->EditedRowId;
    try {
        editingSlice()->OpenGridTable([held] { editingSlice()->GoToOrder(held); });
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
    if (QTabBar* notes = editingSlice()->TabControl5; notes && vt::orderlist::selectedTab(notes) == 1)
        vt::orderlist::setTabNone(notes);
}

void TForm10::Button2Click()
{
    // The -1 of an empty buffer becomes 0, which the next check then turns away.
    const int r = std::max(0, CurrentItemRow());
    if (r >= MemTableEh1->rowCount())
        return;
    EntryItem& item = MemTableEh1->row(r);
    bool ok = false;
    const qint64 n = Edit20->text().trimmed().toLongLong(&ok);
    if (!ok) {
        vt::ui::showError(QStringLiteral("“%1”不是有效的整数值。").arg(Edit20->text()));
        return;
    }
    // Both parts need at least one piece: a quantity of 5 can be split with 1 to 4.
    if (n >= item.quantity || n < 1) {
        vt::ui::showMessage(QStringLiteral("拆分发货数量应小于已有数量！"));
        return;
    }
    const auto id = integerOf(item.id);
    try {
        // A line without an id is not in the file, so there is nothing to split and the window
        // stays as it is.
        const auto tid = id ? vt::editing::splitQuantity(*Db(), *id, n, EditedOrder) : std::nullopt;
        if (!tid)
            return;
        EditedTid = *tid;
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.summary());
        return;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    ItemSync = 1;
    item.quantity = n;
    MemTableEh1->rowChanged(r);
    // Needed before FormEntry below: for an order of one line it takes the quantity from Edit3,
    // not from the row.
    Edit3->setText(QString::number(n));
    ItemSync = 0;
    Panel20->hide();
    SplitDone = 1;
    HoldStoredOrder(FormEntry());
    RefreshListAfterSplit();
}

void TForm10::SpeedButton41Click()
{
    Panel20->hide();
}

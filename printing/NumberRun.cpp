// The number menu of the 快递单号 cell and the numbering of ticked orders from a base number.
#include "printing/PrintingSlice.h"
#include "ewaybill/SortCodes.h"
#include "orderlist/GridOrder.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderList.h"
#include "orderlist/OrderTargets.h"
#include "platform/ui/Dialogs.h"
#include "printing/PrintingSlice.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QTableView>

namespace {

// Works in two stages with separate transactions: first the base order, then the ticked orders
// listed below it. The direction multiplies a running step, so stepNumber is asked for offsets 1,
// 2, 3 when called with 1 and for -1, -2, -3 when called with -1.
void runNumbers(PrintingSlice* s, int direction)
{
    if (!s->odedit())
        return;
    // Comes before the base number is read, so that a number still pending in the grid is posted
    // first.
    s->PostGridEdit();
    // The order the menu opened on, by its key; a further line of a merged order stands for its
    // head, wherever the sort listed it. The base number is the one the list shows on that order.
    const vt::orderlist::OrderList& list = s->orders();
    // Holds the order that was current when the menu was about to show; 0 means there was none.
    // Using it instead of the current order keeps the run on the order the menu was opened for.
    const qint64 menuOrder = s->NumberMenuOrderId;
    if (menuOrder == 0)
        return;
    if (list.rowOf(menuOrder) < 1) {
        vt::ui::showMessage(QStringLiteral("选中的订单已不在列表中，未录入单号，请查询后重试。"));
        return;
    }
    const qint64 baseId = list.headOf(menuOrder);
    if (baseId == 0) {
        vt::ui::showMessage(vt::orderlist::noCurrentOrderMessage());
        return;
    }
    const QString baseNumber = list.valueOf(baseId, QStringLiteral("快递单号")).toString().trimmed();
    if (baseNumber.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("请先输入一个基础单号！"));
        return;
    }
    // One courier caption is written to the base order and to the whole run, whatever courier
    // those orders had before.
    const QString courier = s->SelectedCourierCaption();
    const QString update = QStringLiteral("update shou set 快递单号=:n,快递=:k where id=:id");
    s->WaybillNumberTyped = 0;
    // Each order is written only while it has the shape and the number and courier the list
    // shows: one merged, split, renumbered or gone meanwhile elsewhere is named and nothing of its
    // part is written.
    auto shown = [s](const QList<qint64>& ids) {
        return vt::orderlist::OrderTargets::listed(s->ADOConnection2, s->orders(), ids,
                                                   {QStringLiteral("快递单号"), QStringLiteral("快递")});
    };
    // Returns true at the first id the read did not return, after naming that order to the user.
    // It must run before the transaction starts; changes after the read are left to requireSame.
    auto refuse = [s](const vt::orderlist::OrderTargets& read, const QList<qint64>& ids) {
        for (qint64 id : ids)
            if (!read.ids().contains(id)) {
                vt::orderlist::OrderTarget gone;
                gone.id = id;
                gone.tid = s->orders().valueOf(id, QStringLiteral("tid")).toString();
                vt::ui::showMessage(vt::orderlist::OrderTargets::refusal(gone, vt::orderlist::OrderTargets::State::Gone));
                return true;
            }
        return false;
    };
    // The base row is written first; the run itself is written whole or not at all.
    try {
        const vt::orderlist::OrderTargets baseShown = shown({baseId});
        if (refuse(baseShown, {baseId}))
            return;
        vt::db::Transaction t(s->ADOConnection2);
        // Compared inside the same transaction as the update. A refusal leaves the block before
        // the commit, so the number is not stored.
        baseShown.requireSame(s->ADOConnection2);
        s->ADOConnection2.exec(update, {{":n", baseNumber}, {":k", courier}, {":id", baseId}});
        // From here on the base order keeps its number and courier, even when the run below ends
        // early because nothing is ticked or an order is refused.
        t.commit();
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.message());
        return;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("保存快递单号失败。\n") + e.message());
        return;
    }
    // The ticked orders listed below it, by their keys.
    QList<QPair<qint64, QString>> run;
    QList<qint64> runIds;
    qint64 i = 1;
    const int baseRow = s->orders().rowOf(baseId);
    for (qint64 id : s->orders().tickedIds()) {
        // Drops the base order itself and ticks above it. With the base in row 3 and ticks in rows
        // 1, 3, 5 and 8, row 5 gets step 1 and row 8 gets step 2: the step counts only the orders
        // taken, so skipped ones leave no gap.
        if (s->orders().rowOf(id) <= baseRow)
            continue;
        // The numbers are only collected here. If one cannot be formed, the method ends with none
        // of the run written; the message quotes the last eight characters of the base number.
        const std::optional<QString> n = vt::ewaybill::stepNumber(baseNumber, direction * i);
        if (!n) {
            vt::ui::showError(QStringLiteral("'%1' is not a valid integer value").arg(baseNumber.right(8)));
            return;
        }
        run.append({id, *n});
        runIds.append(id);
        ++i;
    }
    if (run.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("请选择要自动录入的订单！"));
        return;
    }
    // Counting up, the last number given is the highest; counting down, it is the base number.
    // From 500 with three orders, that is 503 upwards and 500 downwards.
    const QString highest = direction > 0 ? run.last().second : baseNumber;
    vt::printing::TemplateCatalog& templates = s->Templates;
    const QString templateId = templates.currentId();
    try {
        const vt::orderlist::OrderTargets runShown = shown(runIds);
        if (refuse(runShown, runIds))
            return;
        vt::db::Transaction t(s->ADOConnection2);
        runShown.requireSame(s->ADOConnection2);
        for (const auto& row : run)
            s->ADOConnection2.exec(update, {{":n", row.second}, {":k", courier}, {":id", row.first}});
        // Shares the transaction with the orders, so the template's number and the orders' numbers
        // are stored together or not at all. Without a current template only the orders are
        // written.
        if (!templateId.isEmpty())
            s->ADOConnection2.exec(QStringLiteral("update report set numbo=:n where name=:name"),
                                   {{":n", highest}, {":name", templates.value(templateId, QStringLiteral("name"))}});
        t.commit();
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.message());
        // The base order has already been committed and another order has changed elsewhere, so
        // the list is read again before the user retries.
        s->ReloadListKeepingPosition();
        return;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("保存快递单号失败。\n") + e.message());
        return;
    }
    // Set only after the commit, so the catalogue does not take over a number whose transaction
    // failed.
    templates.setStoredValue(templateId, QStringLiteral("numbo"), highest);
    try {
        s->OpenGridTable();
    } catch (const vt::db::DbError&) {
    }
    s->WaybillNumberTyped = 0;
}

} // namespace

// PopupMenu2, N19 and N20 must exist before this runs. Whichever is still null is passed over
// silently and stays unconnected.
void PrintingSlice::BuildNumberMenu()
{
    PopupMenu1 = new QMenu(MainWindow);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (QMenu* menu : {PopupMenu1, PopupMenu2})
        if (menu)
            QObject::connect(menu, &QMenu::aboutToShow, MainWindow, [this] { NumberMenuOrderId = orders().currentId(); });
    const struct {
        const char* name;
        const char* text;
        void (PrintingSlice::*run)();
    } items[] = {{"N4", "获取单号", &PrintingSlice::N4Click},       {"N5", "录入单号", &PrintingSlice::N5Click},
                 {"N1", "单号向下递增", &PrintingSlice::N1Click},   {"N2", "单号向下递减", &PrintingSlice::N2Click},
                 {"N26", "获取大头笔", &PrintingSlice::SortCodeCommand}, {"N6", "禁止修改", &PrintingSlice::N6Click}};
    for (const auto& item : items) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(item.text));
        a->setObjectName(QString::fromUtf8(item.name));
        // The member pointer is copied into the lambda because the items array is gone once this
        // method returns. MainWindow as context ends the connection when the window is destroyed.
        QObject::connect(a, &QAction::triggered, MainWindow, [this, run = item.run] { (this->*run)(); });
    }
    // The order menu's run commands (the order list makes that menu).
    for (auto [a, run] : {std::pair{N19, &PrintingSlice::N19Click}, std::pair{N20, &PrintingSlice::N20Click}})
        if (a)
            QObject::connect(a, &QAction::triggered, MainWindow, [this, run = run] { (this->*run)(); });
}

// Opens the menu only on a listed order's own row; a further line of a merged order gets none. The
// menu appears 15 pixels to the right of the stored mouse position.
void PrintingSlice::DBGridEh1Columns8EditButtons0Click()
{
    const qint64 id = orders().currentId();
    if (orders().rowOf(id) < 1 || vt::orderlist::OrderList::isFurtherLine(orders().valueOf(id, QStringLiteral("gid"))))
        return;
    PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(GridMousePos + QPoint(15, 0)));
}

void PrintingSlice::N1Click() { runNumbers(this, 1); }
void PrintingSlice::N2Click() { runNumbers(this, -1); }

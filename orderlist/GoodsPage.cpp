// The goods group of the basic-settings page: on-sale and off-shelf lists, refresh from the
// relay, save, rows by hand and the uniform short name.
#include "orderlist/SettingsSlice.h"
#include "platform/text/Trim.h"
#include "platform/ui/PeerWaitWindow.h"
#include "orderlist/TForm14.h"
#include "orderlist/Relay.h"
#include "orderlist/GoodsList.h"
#include "orderlist/PeerCall.h"
#include "platform/text/Gbk.h"
#include "platform/db/Statement.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/text/Clock.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using namespace vt::orderlist;

namespace {

// Column 0 carries the jxc_citem id of its row under this role. A row without it has not been
// saved yet.
constexpr int kIdRole = Qt::UserRole;
// The goods list request: connecting, and the whole answer of a list of a few hundred items.
constexpr int kGoodsConnectMs = 10000;
constexpr int kGoodsTimeoutMs = 30000;

// Without an id the role stays unset, so data(kIdRole) later gives an invalid QVariant. The table
// owns the item once setItem has taken it.
QTableWidgetItem* cell(const QString& text, const QVariant& id = QVariant())
{
    auto* item = new QTableWidgetItem(text);
    if (id.isValid())
        item->setData(kIdRole, id);
    return item;
}

// item() is null for a cell that was never set; such a cell reads as empty text.
QString cellText(QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Refills the grid from jxc_citem for the current GoodsListKind. On a database error it returns
// false before touching the grid, so the old rows stay visible.
bool SettingsSlice::OpenGoodsList()
{
    try {
        ADOQuery4.close();
        ADOQuery4.setSql(goodsListSql(GoodsListKind));
        ADOQuery4.open();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return false;
    }
    // Keeps the grid's change signals from firing for every cell filled here.
    const QSignalBlocker block(DBGridEh2);
    DBGridEh2->setRowCount(0);
    const int id = ADOQuery4.fieldIndex(QStringLiteral("id"));
    const int title = ADOQuery4.fieldIndex(QStringLiteral("品名"));
    const int shortName = ADOQuery4.fieldIndex(QStringLiteral("简称"));
    DBGridEh2->setRowCount(ADOQuery4.recordCount());
    // Query rows count from 1 and grid rows from 0: query row 1 goes to grid row 0.
    for (int r = 1; r <= ADOQuery4.recordCount(); ++r) {
        DBGridEh2->setItem(r - 1, 0, cell(ADOQuery4.valueAt(r, title).toString(), ADOQuery4.valueAt(r, id)));
        DBGridEh2->setItem(r - 1, 1, cell(ADOQuery4.valueAt(r, shortName).toString()));
    }
    GoodsChanged = 1;
    return true;
}

// The kind must be set before the list is opened, because OpenGoodsList builds its statement from
// it. A later refresh takes its endpoint and stored type from the same field.
void SettingsSlice::RadioButton1Click()
{
    GoodsListKind = OnSale;
    OpenGoodsList();
}

void SettingsSlice::RadioButton2Click()
{
    GoodsListKind = OffShelf;
    OpenGoodsList();
}

// Writes every grid row in one transaction: a row with an id is updated, one without is inserted.
// It deletes nothing, since SpeedButton66Click removes a row from the table at once. A DbError
// passes on to the caller after the rollback, and each caller shows it.
void SettingsSlice::WriteGoodsGrid()
{
    // Rows are matched by their own ids, never by position in another query. A row whose id no
    // longer exists is written as a new one; the grid learns new ids only once the whole write
    // has been committed, so a rolled-back write leaves it as it was.
    vt::db::Connection& c = ADOConnection1;
    QList<std::pair<int, qint64>> newIds;
    c.begin();
    try {
        vt::db::Statement update(c, QStringLiteral("update jxc_citem set 品名=:t,简称=:s where id=:id"));
        // Type 2 keeps the row out of storeGoods' clearing, which works on the refreshed kind, and
        // modi 1 lets goodsListSql list it at once.
        vt::db::Statement insert(c, QStringLiteral(
            "insert into jxc_citem (zid,品名,简称,type,modi,modified) values ('',:t,:s,2,1,:m)"));
        const QDateTime now = vt::text::Clock::now();
        for (int r = 0; r < DBGridEh2->rowCount(); ++r) {
            const QTableWidgetItem* name = DBGridEh2->item(r, 0);
            const QVariant id = name ? name->data(kIdRole) : QVariant();
            if (id.isValid()) {
                update.bind(":t", cellText(DBGridEh2, r, 0)).bind(":s", cellText(DBGridEh2, r, 1)).bind(":id", id);
                if (update.exec() > 0)
                    continue;
            }
            insert.bind(":t", cellText(DBGridEh2, r, 0)).bind(":s", cellText(DBGridEh2, r, 1)).bind(":m", now);
            insert.exec();
            // The row number is still right after the commit, because the loop does not add or
            // remove grid rows.
            newIds.append({r, insert.lastInsertId()});
        }
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
    // Setting the id role would otherwise emit itemChanged as if the user had edited the cell.
    const QSignalBlocker block(DBGridEh2);
    for (const auto& [r, id] : newIds) {
        QTableWidgetItem* name = DBGridEh2->item(r, 0);
        // A row whose first cell was never set needs one now, or its id would have no place and
        // the next save would insert it again.
        if (!name)
            DBGridEh2->setItem(r, 0, name = cell(QString()));
        name->setData(kIdRole, id);
    }
}

namespace {

// Shows the progress window while the goods list is written or fetched; closes it on every exit.
class GoodsProgress {
public:
    GoodsProgress()
    {
        if (Form14)
            Form14->ShowProgress(QStringLiteral("数据处理中..."));
    }
    ~GoodsProgress()
    {
        if (Form14)
            Form14->hide();
    }
};

} // namespace

// Refreshes the goods list in two stages. The grid is saved first, because the reload at the end
// replaces its contents, and storeGoods keeps the short names it finds in the table. Then the
// request goes out, and GoodsListAnswered finishes the work when the answer arrives.
void SettingsSlice::SpeedButton16Click()
{
    // One refresh at a time: a press while the relay is asked is ignored.
    if (GoodsListCall && GoodsListCall->running())
        return;
    // Without an authorised shop there is nothing to fetch.
    if (!ADOTable1.active() || ADOTable1.isEmpty() || ADOTable1.asString(QStringLiteral("用户名")).isEmpty()) {
        PressAuthorise();
        return;
    }
    {
        // The inner scope hides the progress window before the wait window for the relay is
        // created.
        GoodsProgress progress;
        try {
            WriteGoodsGrid();
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
            return;
        }
    }
    // Made at the first refresh and reused later, which is what lets the running() test above see
    // an earlier request.
    if (!GoodsListCall)
        GoodsListCall = new vt::orderlist::PeerCall(MainWindow);
    // A copy, so the longer list timeouts apply to this request and leave the relay's shared
    // settings alone.
    vt::net::HttpSettings s = vt::orderlist::relayHttp().settings();
    s.connectTimeoutMs = kGoodsConnectMs;
    s.timeoutMs = kGoodsTimeoutMs;
    // The text of Label61, when that label exists, takes the place of ServerBaseUrl.
    QString base = ServerBaseUrl;
    if (Label61)
        base = Label61->text();
    GoodsListWait = new vt::ui::PeerWaitWindow(QStringLiteral("正在获取商品列表"));
    QObject::connect(GoodsListWait->stop, &QPushButton::clicked, MainWindow, [this] { GoodsListStopped(); });
    // The wait window is closed before the answer is handled, so it is gone when GoodsListAnswered
    // shows a message. A failed call passes an empty text.
    GoodsListCall->post(s, base + goodsEndpoint(GoodsListKind), vt::text::toGbk(QStringLiteral("sess=") + ShopSession),
                        [this](const vt::orderlist::PeerCall::Answer& a) {
                            endGoodsListWait();
                            GoodsListAnswered(a.ok, a.ok ? vt::text::fromGbk(a.body) : QString());
                        });
}

// Shared by the answer, the stop button and StopGoodsListCall; the null test makes a second call
// do nothing. deleteLater is needed because the stop path runs inside the clicked signal of the
// window's own button, and deleting the window there would destroy the sender while it is still
// emitting.
void SettingsSlice::endGoodsListWait()
{
    if (!GoodsListWait)
        return;
    GoodsListWait->finish();
    GoodsListWait->deleteLater();
    GoodsListWait = nullptr;
}

void SettingsSlice::GoodsListStopped()
{
    if (GoodsListCall)
        GoodsListCall->stop();
    endGoodsListWait();
    vt::ui::messageBox(QStringLiteral("已停止获取商品列表，列表未作改动。"), QStringLiteral("提示信息"));
}

// Ends a request without telling the user, unlike GoodsListStopped, and uses stopAndJoin instead
// of stop.
void SettingsSlice::StopGoodsListCall()
{
    if (GoodsListCall)
        GoodsListCall->stopAndJoin();
    endGoodsListWait();
}

// Only a reply of kind Items reaches storeGoods; every other outcome returns earlier and leaves
// both the table and the grid as they were.
void SettingsSlice::GoodsListAnswered(bool ok, const QString& answer)
{
    GoodsProgress progress;
    if (!ok) {
        vt::ui::messageBox(vt::orderlist::networkFailureText(), QStringLiteral("提示信息"));
        return;
    }
    // readGoodsReply expects a trimmed reply, and the refusal test below uses the same text.
    const QString reply = vt::text::trimControls(answer);
    const GoodsReply r = readGoodsReply(reply);
    if (r.kind == GoodsReply::Malformed) {
        vt::ui::showMessage(QStringLiteral("结构错误"));
        return;
    }
    // A refusal leads on to authorising the shop. Any other reply without items ends here without
    // a message.
    if (r.kind == GoodsReply::Other) {
        if (vt::orderlist::RelayRefusal(reply)) {
            vt::ui::messageBox(vt::orderlist::refusalText(), QStringLiteral("提示信息"));
            PressAuthorise();
        }
        return;
    }
    // Taken once the reply is read: every row the walk writes gets it in modified.
    const QDateTime GoodsRefreshTime = vt::text::Clock::now();
    try {
        storeGoods(ADOConnection1, GoodsListKind, r.items, GoodsRefreshTime);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    OpenGoodsList();
}

// Saves the grid and passes the new names on. The order matters: the list is reopened after the
// save, and the names for the order-entry window are read from the reloaded grid. After a failed
// save nothing further runs, but the later steps catch their own errors, so a failure in the
// contents options still lets the order grid reload.
void SettingsSlice::SpeedButton18Click()
{
    GoodsProgress progress;
    try {
        WriteGoodsGrid();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    // Saving a list with rows always counts as a change of the names the contents use.
    if (DBGridEh2->rowCount() > 0)
        ContentsOptionsChanged = 1;
    OpenGoodsList();
    // The order-entry window's item names: short names, else titles.
    QStringList names;
    for (int r = 0; r < DBGridEh2->rowCount(); ++r) {
        const QString s = cellText(DBGridEh2, r, 1);
        names << (s.isEmpty() ? cellText(DBGridEh2, r, 0) : s);
    }
    OrderEntryItemNames(names);
    if (FilterWordsChanged == 1 || ContentsOptionsChanged == 1) {
        try {
            ApplyContentsOptions();
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
        } catch (const vt::text::IniFileError& e) {
            vt::ui::showError(e.message());
        }
    }
    try {
        OpenGridTable();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
    // Cleared last, because OpenGoodsList above sets it to 1.
    GoodsChanged = 0;
}

// Appends a blank row and opens its title for typing. The row has no id, so it reaches the table
// only with the next WriteGoodsGrid.
void SettingsSlice::SpeedButton64Click()
{
    const int row = DBGridEh2->rowCount();
    DBGridEh2->insertRow(row);
    DBGridEh2->setItem(row, 0, cell(QString()));
    DBGridEh2->setItem(row, 1, cell(QString()));
    DBGridEh2->setFocus();
    DBGridEh2->setCurrentCell(row, 0);
    DBGridEh2->editItem(DBGridEh2->item(row, 0));
}

// Inserts a blank row above the current one. With no current row currentRow() is -1 and the max
// gives 0, so the row goes to the top, in an empty grid too.
void SettingsSlice::SpeedButton71Click()
{
    const int row = std::max(0, DBGridEh2->currentRow());
    DBGridEh2->insertRow(row);
    DBGridEh2->setItem(row, 0, cell(QString()));
    DBGridEh2->setItem(row, 1, cell(QString()));
    DBGridEh2->setCurrentCell(row, 0);
}

// The table row goes first, so when the delete fails the grid still shows it. A row without an id
// exists only in the grid and is just removed.
void SettingsSlice::SpeedButton66Click()
{
    const int row = DBGridEh2->currentRow();
    if (row < 0)
        return;
    const QTableWidgetItem* name = DBGridEh2->item(row, 0);
    if (name && name->data(kIdRole).isValid()) {
        try {
            ADOConnection1.exec(QStringLiteral("delete from jxc_citem where id=:id"), {{":id", name->data(kIdRole)}});
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
            return;
        }
    }
    DBGridEh2->removeRow(row);
}

// Copies the current row's short name to all rows once the user agrees, then saves at once. An
// empty name is allowed and blanks them all.
void SettingsSlice::SpeedButton69Click()
{
    const int row = DBGridEh2->currentRow();
    if (row < 0)
        return;
    const QString s = cellText(DBGridEh2, row, 1);
    if (vt::ui::messageBox(QStringLiteral("确定把所有简称都改为\"") + s + QStringLiteral("\"吗？"), QStringLiteral("提示"),
                           vt::ui::Buttons::YesNo) != vt::ui::Yes)
        return;
    for (int r = 0; r < DBGridEh2->rowCount(); ++r) {
        if (!DBGridEh2->item(r, 1))
            DBGridEh2->setItem(r, 1, cell(QString()));
        DBGridEh2->item(r, 1)->setText(s);
    }
    try {
        WriteGoodsGrid();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
}

// The history page (打印记录) acts on the row the seller chose, by the row's own key: when another
// machine removes that row and archives an order, which SQLite gives the removed row's row id,
// 复制生成新订单, the tick, 删除订单 and 撤回至订单处理 name the chosen order and leave the row
// archived alone.
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/text/Clock.h"
#include "store/HistoryKeys.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/transfer/HistoryFixture.h"
#include "transfer/HistoryCommands.h"
#include "transfer/HistoryGrid.h"

#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

using vt::test::insertShou;
using vt::test::waitUntil;

namespace {

class HistoryRowOnItsKey : public vt::test::ShownProgram {
protected:
    // No working orders; H1 and H2 printed two and three hours ago.
    void prepareFolder() override
    {
        vt::db::Connection hist;
        ASSERT_NO_FATAL_FAILURE(emptyOrderFiles(hist));
        for (const char* tid : {"H2", "H1"})
            ASSERT_NO_FATAL_FAILURE(archived(hist, tid, tid[1] == '1' ? 2 : 3));
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(hist.open(pf.file("backup.dba")));
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        script.clear(); // the login of the start
    }

    // A printed order of its own recipient in the history, printed `hours` ago.
    static void archived(vt::db::Connection& c, const QString& tid, int hours)
    {
        const QDateTime at = vt::text::Clock::now().addSecs(-3600 * hours);
        insertShou(c, {{"tid", tid}, {"订单号", tid}, {"orderno", 1}, {"ordercount", 1}, {"gid", 0}, {"outb", 2},
                       {"statu", "等待发货"}, {"姓名", QStringLiteral("收件人") + tid}, {"省", "浙江省"},
                       {"城市", "杭州市"}, {"区", "西湖区"}, {"详细地址", QStringLiteral("地址") + tid},
                       {"pay_time", vt::text::dateTimeText(at)}, {"printime", vt::db::toOleDate(at)}});
    }

    // 打印记录, then 查询.
    void listHistory()
    {
        press(Form1->SpeedButton3);
        press(Form1->SpeedButton31);
        ASSERT_TRUE(waitUntil([] { return !Form1->HistoryWorker; })) << script.texts().join('|').toStdString();
        QApplication::processEvents();
    }

    static QPoint cell(int row, int column)
    {
        return Form1->DBGridEh3->visualRect(Form1->MemTableEh3->index(row, column)).center();
    }

    static int listRow(const QString& tid)
    {
        for (int r = 0; r < Form1->MemTableEh3->recordCount(); ++r)
            if (Form1->MemTableEh3->value(r, "tid").toString() == tid)
                return r;
        return -1;
    }

    // The order's history row: its row id, its tick, its recipient.
    qint64 rowIdOf(const QString& tid) { return hist.scalar("select rowid from shou where tid=:t", {{":t", tid}}).toLongLong(); }
    int tickOf(const QString& tid) { return hist.scalar("select gid from shou where tid=:t", {{":t", tid}}).toInt(); }

    // The menu of the list, opened with a right press on the row, and `a` picked from it.
    void fromRowMenu(int row, QAction* a)
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromGridMenu(Form1->DBGridEh3, Form1->PopupMenu3, a, row, 3));
    }

    vt::db::Connection hist, work;
};

// The seller lists the history and chooses the newest order; another machine removes it and
// archives an order, which takes the removed row's row id: another order (given its key there or
// left without one by an older copy of the program), or the chosen order itself, changed and
// printed again. Every command on the chosen row names it and changes nothing; the row archived
// keeps its tick and stays in the history.
TEST_F(HistoryRowOnItsKey, ARowRemovedAndItsRowIdGivenAgainIsRefusedByName)
{
    const struct {
        const char* chosen;
        const char* archivedInstead;
        bool keyedThere;
    } rounds[] = {
        {"H3", "H4", false},
        {"H5", "H6", true},
        {"H7", "H7", true},
    };
    for (const auto& round : rounds) {
        const QString chosen = QString::fromLatin1(round.chosen), other = QString::fromLatin1(round.archivedInstead);
        SCOPED_TRACE(round.chosen);
        ASSERT_NO_FATAL_FAILURE(archived(hist, chosen, 1));
        ASSERT_NO_FATAL_FAILURE(listHistory());
        const int row = listRow(chosen);
        ASSERT_EQ(row, 0);
        press(Form1->DBGridEh3->viewport(), cell(row, 2)); // the chosen order's 收件人
        ASSERT_EQ(Form1->DBGridEh3->currentIndex().row(), row);

        // The other machine: the chosen row removed, another order archived from the shared
        // working file, in the row id the removed row had.
        const qint64 removedRowId = rowIdOf(chosen);
        hist.exec("delete from shou where tid=:t", {{":t", chosen}});
        work.exec("delete from shou");
        const QDateTime now = vt::text::Clock::now().addSecs(-5 * 3600); // printed before the chosen order
        insertShou(work, {{"tid", other}, {"订单号", other}, {"orderno", 1}, {"ordercount", 1}, {"gid", 0}, {"outb", 1},
                          {"statu", "等待发货"}, {"姓名", QStringLiteral("收件人") + other}, {"详细地址", "别处"},
                          {"pay_time", vt::text::dateTimeText(now)}, {"printime", vt::db::toOleDate(now)}});
        ASSERT_EQ(vt::transfer::archiveOrders(work, pf.file("backup.dba"), 1), 1);
        work.exec("delete from shou");
        ASSERT_EQ(rowIdOf(other), removedRowId);
        if (round.keyedThere)
            vt::store::keyHistoryRows(hist);

        const QString refusal =
            QStringLiteral("历史订单%1在查询后已被删除或替换（可能是其他电脑所改），未作任何更改，请重新查询后再操作！").arg(chosen);
        script.clear();
        press(Form1->SpeedButton38); // 复制生成新订单
        EXPECT_EQ(script.texts(), QStringList{refusal});
        EXPECT_TRUE(!Form10 || !Form10->isVisible());

        script.clear();
        press(Form1->DBGridEh3->viewport(), cell(row, 0)); // the tick
        EXPECT_EQ(script.texts(), QStringList{refusal});
        EXPECT_EQ(Form1->MemTableEh3->value(row, "gid").toInt(), 0);

        script.clear();
        script.answer(vt::ui::Yes); // 确实要删除订单吗？
        ASSERT_NO_FATAL_FAILURE(fromRowMenu(row, Form1->N32)); // 删除订单
        EXPECT_EQ(script.texts(), (QStringList{QStringLiteral("确实要删除订单吗？"), refusal}));

        script.clear();
        ASSERT_NO_FATAL_FAILURE(fromRowMenu(row, Form1->N33)); // 撤回至订单处理
        EXPECT_EQ(script.texts(), QStringList{refusal});

        EXPECT_EQ(hist.scalar("select count(*) from shou where tid=:t", {{":t", other}}).toInt(), 1);
        EXPECT_EQ(tickOf(other), 0);
        EXPECT_EQ(work.scalar("select count(*) from shou").toInt(), 0);
        EXPECT_EQ(Form1->MemTableEh3->value(row, "tid").toString(), chosen);
    }
}

// A row listed while the history refused writes, so that it got no key: the list still shows it,
// the commands say why they cannot act on it and change nothing; the next 查询 gives it its key
// and the tick is stored.
TEST_F(HistoryRowOnItsKey, ARowListedWithoutItsKeyIsNamedUntilTheNextQuery)
{
    ASSERT_NO_FATAL_FAILURE(archived(hist, "H3", 1));
    hist.execNative("create trigger refuse before update on shou begin select raise(abort,'磁盘写入被拒绝'); end");
    ASSERT_NO_FATAL_FAILURE(listHistory());
    hist.execNative("drop trigger refuse");
    ASSERT_EQ(listRow("H3"), 0);
    ASSERT_TRUE(Form1->MemTableEh3->value(0, "rowkey").isNull());

    script.clear();
    press(Form1->DBGridEh3->viewport(), cell(0, 0)); // the tick
    EXPECT_EQ(script.texts(),
              QStringList{QStringLiteral("历史订单H3尚未编号（历史数据库暂时无法写入），未作任何更改，请稍后重新查询！")});
    EXPECT_EQ(tickOf("H3"), 0);

    ASSERT_NO_FATAL_FAILURE(listHistory());
    script.clear();
    press(Form1->DBGridEh3->viewport(), cell(0, 0));
    EXPECT_EQ(script.texts(), QStringList());
    EXPECT_EQ(tickOf("H3"), 1);
}

} // namespace

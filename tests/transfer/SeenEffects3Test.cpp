// The history page (打印记录) when its file fails under a command: 查询 by ship time whose marks
// the history refuses, and 数据优化 after which the history cannot be opened again. The seller is
// told each time.
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/transfer/HistoryFixture.h"
#include "platform/text/Clock.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QToolButton>

using vt::test::insertShou;
using vt::test::waitUntil;

namespace {

class HistoryFileFails : public vt::test::ShownProgram {
protected:
    // H1 in the history, printed; the same order shipped in the working file since (outb 3), so
    // the first 查询 by ship time marks it in the history.
    void prepareFolder() override
    {
        vt::db::Connection hist;
        ASSERT_NO_FATAL_FAILURE(emptyOrderFiles(hist));
        vt::db::Connection work;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        const QDateTime now = vt::text::Clock::now();
        for (vt::db::Connection* c : {&hist, &work})
            insertShou(*c, {{"tid", "H1"}, {"订单号", "H1"}, {"orderno", 1}, {"ordercount", 1}, {"gid", 0},
                            {"outb", c == &hist ? 2 : 3}, {"statu", "等待发货"},
                            {"pay_time", vt::text::dateTimeText(now.addSecs(-3600))},
                            {"printime", vt::db::toOleDate(now.addSecs(-3600))},
                            {"sendtime", vt::db::toOleDate(now.addSecs(-60))}});
        hist.exec("update shou set sendtime=null"); // shipped since it was archived
    }
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        script.clear(); // the login of the start
    }
};

TEST_F(HistoryFileFails, ShipMarksTheHistoryRefusesAreToldAndKeptPending)
{
    vt::db::Connection hist, work;
    ASSERT_TRUE(hist.open(pf.file("backup.dba")));
    ASSERT_TRUE(work.open(pf.file("order.dba")));
    hist.execNative("create trigger refuse before update on shou begin select raise(abort,'磁盘写入被拒绝'); end");
    press(Form1->SpeedButton3); // 打印记录
    vt::test::pickFromList(Form1->ComboBox19, QStringLiteral("按发货时间"));
    press(Form1->SpeedButton31); // 查询
    ASSERT_TRUE(waitUntil([this] { return !messages().isEmpty(); }, 60000));
    ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("历史订单归档失败。\n")) && messages()[0].contains("磁盘写入被拒绝"))
        << messages()[0].toStdString();
    // The mark is not taken as done: the order waits for the next pass.
    EXPECT_EQ(work.scalar("select outb from shou where tid='H1'").toInt(), 3);
    EXPECT_EQ(hist.scalar("select ifnull(sendtime,'') from shou where tid='H1'").toString(), "");
}

TEST_F(HistoryFileFails, AHistoryThatCannotBeOpenedAfterCompactingIsTold)
{
    press(Form1->SpeedButton3); // 打印记录
    // The history file is gone and a folder stands in its place.
    ASSERT_TRUE(QFile::remove(pf.file("backup.dba")));
    ASSERT_TRUE(QDir().mkpath(pf.file("backup.dba")));
    script.answer(vt::ui::Yes); // 仅用于因非正常退出造成的查询异常时进行数据优化处理，是否继续？
    press(Form1->SpeedButton73); // 数据优化
    ASSERT_TRUE(waitUntil([this] { return messages().size() >= 2; }, 60000)) << messages().join('|').toStdString();
    EXPECT_EQ(messages().size(), 2) << messages().join('|').toStdString();
    EXPECT_TRUE(messages()[1].startsWith(QStringLiteral("历史订单数据库无法重新打开，请重新启动软件！\n")))
        << messages()[1].toStdString();
}

} // namespace

// The history page (打印记录) and the statistics page (数据统计) pressed as a seller presses them in
// the program as it starts: a click in the history list's first column ticks the row and the tick
// goes back with the order; a right click opens the list's menu; the carrier list under 指定快递
// fills the value box; a date typed on the statistics page makes the next 下载 list the orders anew.
#include "app/TForm1.h"
#include "download/TForm19.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/transfer/HistoryFixture.h"
#include "transfer/HistoryGrid.h"
#include "platform/text/Clock.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using vt::test::insertShou;
using vt::test::waitUntil;

namespace {

class HistoryAndStatisticsPresses : public vt::test::ShownProgram {
protected:
    // No working orders; two printed orders in the history, waiting, paid and printed within
    // the pages' ranges: H1 an hour ago, H2 two hours ago (so H1 lists first).
    void prepareFolder() override
    {
        vt::db::Connection hist;
        ASSERT_NO_FATAL_FAILURE(emptyOrderFiles(hist));
        const QDateTime now = vt::text::Clock::now();
        int hours = 1;
        for (const char* tid : {"H1", "H2"}) {
            insertShou(hist, {{"tid", tid}, {"订单号", tid}, {"orderno", 1}, {"ordercount", 1}, {"gid", 0}, {"outb", 2},
                              {"statu", "等待发货"}, {"姓名", QStringLiteral("买家") + tid}, {"买家留言", "无"},
                              {"pay_time", vt::text::dateTimeText(now.addSecs(-3600 * hours))},
                              {"printime", vt::db::toOleDate(now.addSecs(-3600 * hours))}});
            ++hours;
        }
        // 下载 opens the browser download; its seller pages are on a closed local port.
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, QStringLiteral("http://127.0.0.1:9"));
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(hist.open(pf.file("backup.dba")));
        script.clear(); // the login of the start
    }

    // 打印记录, then 查询: the list holds the history's rows when the query worker is done.
    void listHistory()
    {
        press(Form1->SpeedButton3);
        press(Form1->SpeedButton31);
        ASSERT_TRUE(waitUntil([] { return !Form1->HistoryWorker; })) << script.texts().join('|').toStdString();
        QApplication::processEvents();
    }

    // The orders a list shows, as "H1,H2".
    template <typename Model>
    static std::string tids(Model* m)
    {
        QStringList out;
        for (int r = 0; r < m->recordCount(); ++r)
            out << m->value(r, "tid").toString();
        return out.join(',').toStdString();
    }
    static std::string historyTids() { return tids(Form1->MemTableEh3); }
    static std::string orderTids()
    {
        QStringList out;
        for (int r = 1; r <= Form1->GridRowCount(); ++r)
            out << Form1->GridValue(r, "tid").toString();
        return out.join(',').toStdString();
    }

    int historyTick(const char* tid)
    {
        return hist.scalar("select gid from shou where tid=:t", {{":t", QString::fromLatin1(tid)}}).toInt();
    }

    // The middle of a cell of the history list, in its viewport.
    static QPoint cell(int row, int column)
    {
        return Form1->DBGridEh3->visualRect(Form1->MemTableEh3->index(row, column)).center();
    }

    vt::db::Connection hist;
};

// A click in the first column ticks the row in the history at once, a second click unticks it,
// a click in another column leaves it alone.
TEST_F(HistoryAndStatisticsPresses, AClickInTheFirstColumnTogglesTheTickInTheHistory)
{
    ASSERT_NO_FATAL_FAILURE(listHistory());
    ASSERT_EQ(historyTids(), "H1,H2");
    const struct {
        const char* what;
        int row, column;
        int h1, h2;
    } clicks[] = {
        {"H1's first column", 0, 0, 1, 0},
        {"H2's first column", 1, 0, 1, 1},
        {"H1's 收件人", 0, 2, 1, 1},
        {"H1's first column again", 0, 0, 0, 1},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        press(Form1->DBGridEh3->viewport(), cell(c.row, c.column));
        EXPECT_EQ(historyTick("H1"), c.h1);
        EXPECT_EQ(historyTick("H2"), c.h2);
    }
    EXPECT_EQ(script.texts(), QStringList());
}

// A right click on a row opens the list's menu where the pointer is; its 撤回至订单处理 returns
// that order with the tick the first column gave it, so the order list shows it ticked.
TEST_F(HistoryAndStatisticsPresses, ARightClickOpensTheMenuWhoseReturnKeepsTheTick)
{
    ASSERT_NO_FATAL_FAILURE(listHistory());
    ASSERT_EQ(historyTids(), "H1,H2");
    QWidget* viewport = Form1->DBGridEh3->viewport();
    press(viewport, cell(1, 0)); // H2 ticked

    // First a look at the menu, closed again with Escape.
    vt::test::press(viewport, cell(1, 3), Qt::RightButton);
    QMenu* menu = Form1->PopupMenu3;
    ASSERT_TRUE(waitUntil([menu] { return menu->isVisible(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    EXPECT_EQ(menu->geometry().topLeft(), viewport->mapToGlobal(cell(1, 3)));
    QStringList entries;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            entries << a->text();
    EXPECT_EQ(entries, QStringList({"单号导出-标准xls", "单号导出-独立xls", "淘外订单导出-标准xls", "淘外订单导出-独立xls",
                                    "删除订单", "撤回至订单处理"}));
    QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([menu] { return !menu->isVisible(); }));
    EXPECT_EQ(historyTids(), "H1,H2");

    // Again, and 撤回至订单处理.
    ASSERT_NO_FATAL_FAILURE(vt::test::pickFromGridMenu(Form1->DBGridEh3, menu, Form1->N33, 1, 3));
    EXPECT_EQ(historyTids(), "H1");
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton22); // 查询
    ASSERT_EQ(orderTids(), "H2") << script.texts().join('|').toStdString();
    EXPECT_EQ(Form1->GridValue(1, "gid").toInt(), 1);
    EXPECT_EQ(script.texts(), QStringList());
}

// 买家留言 → 指定快递 shows the carriers; a click on one puts it in the value box and closes the
// list, and 查询 then lists the order whose message names that carrier.
TEST_F(HistoryAndStatisticsPresses, ACarrierPickedFromTheListBecomesTheValue)
{
    ASSERT_NO_FATAL_FAILURE(listHistory());
    vt::test::pickFromList(Form1->ComboBox17, QStringLiteral("买家留言"));
    ASSERT_EQ(Form1->ComboBox17->currentText(), QStringLiteral("买家留言"));
    vt::test::pickFromList(Form1->ComboBox18, 2);
    ASSERT_EQ(Form1->ComboBox18->currentText(), QStringLiteral("指定快递"));
    QListWidget* carriers = Form1->ListBox3;
    ASSERT_TRUE(carriers->isVisible());
    ASSERT_GT(carriers->count(), 0);
    const QString chosen = carriers->item(0)->text();
    ASSERT_TRUE(chosen.startsWith(QStringLiteral("含"))) << chosen.toStdString();
    const QString carrier = chosen.mid(1);
    hist.exec("update shou set 买家留言=:m where tid='H2'", {{":m", QStringLiteral("请发") + carrier}});

    vt::test::pressRow(carriers, 0);
    EXPECT_FALSE(Form1->Panel32->isVisible());
    EXPECT_EQ(Form1->ComboBox18->currentText().toStdString(), carrier.toStdString());
    press(Form1->SpeedButton31); // 查询
    ASSERT_TRUE(waitUntil([] { return !Form1->HistoryWorker; }));
    QApplication::processEvents();
    EXPECT_EQ(historyTids(), "H2") << script.texts().join('|').toStdString();
}

// A date changed by hand on the statistics page, either end of the range, counts as a changed
// list condition: the next 下载 lists the orders anew before it downloads.
TEST_F(HistoryAndStatisticsPresses, AStatisticsDateTypedByHandMakesTheDownloadListAnew)
{
    vt::db::Connection work;
    ASSERT_TRUE(work.open(pf.file("order.dba")));
    const struct {
        const char* what;
        QDateEdit* picker;
        const char* first;
        const char* second;
    } cases[] = {
        {"start date", Form1->DateTimePicker5, "S1", "S2"},
        {"end date", Form1->DateTimePicker6, "E1", "E2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 数据统计 sets both dates to today; the order list is then listed, so only the hand's
        // change below is new.
        press(Form1->SpeedButton44); // 数据统计
        press(Form1->SpeedButton1);  // 订单处理
        press(Form1->SpeedButton22); // 查询
        press(Form1->SpeedButton44);
        const QDate before = c.picker->date();
        press(c.picker);
        vt::test::key(c.picker, Qt::Key_Down);
        ASSERT_NE(c.picker->date(), before);

        press(Form1->SpeedButton1); // 订单处理
        writeWaitingOrders(work, c.first, c.second, 0);
        ASSERT_EQ(orderTids().find(c.first), std::string::npos) << orderTids();
        press(Form1->SpeedButton10); // 下载
        EXPECT_EQ(orderTids(), std::string(c.first) + "," + c.second) << script.texts().join('|').toStdString();
        if (Form19)
            Form19->hide();
        QApplication::processEvents();
    }
}

// Before 查询 the list has no order, and 删除订单 and 撤回至订单处理 ask for one. When a file
// refuses the write, the tick, 删除订单 and 撤回至订单处理 say why and both lists stay as they were.
TEST_F(HistoryAndStatisticsPresses, CommandsWithoutAnOrderOrWithARefusedWriteSayWhy)
{
    vt::db::Connection work;
    ASSERT_TRUE(work.open(pf.file("order.dba")));
    QMenu* menu = Form1->PopupMenu3;
    press(Form1->SpeedButton3); // 打印记录
    for (QAction* command : {Form1->N32, Form1->N33}) {
        SCOPED_TRACE(command->text().toStdString());
        script.clear();
        press(Form1->SpeedButton34); // 更多
        vt::test::pickMenuEntry(menu, command);
        EXPECT_EQ(script.texts(), QStringList({"请先查询并选择历史订单！"}));
    }

    ASSERT_NO_FATAL_FAILURE(listHistory());
    ASSERT_EQ(historyTids(), "H1,H2");
    const struct {
        const char* what;
        vt::db::Connection* file;
        const char* refused; // the write the file refuses
        QAction* command;    // from the row's menu; none: a click in the first column
        QString message;
    } cases[] = {
        {"the tick", &hist, "update", nullptr, QString()},
        {"删除订单", &hist, "delete", Form1->N32, QStringLiteral("删除历史订单失败。\n")},
        {"撤回至订单处理", &work, "insert", Form1->N33, QStringLiteral("撤回订单失败，历史订单和订单处理均未改变。\n")},
    };
    QWidget* viewport = Form1->DBGridEh3->viewport();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.file->execNative(QStringLiteral("create trigger refuse before %1 on shou begin select raise(abort,'磁盘写入被拒绝'); end")
                               .arg(QLatin1String(c.refused)));
        script.clear();
        if (c.command == Form1->N32)
            script.answer(vt::ui::Yes); // 确实要删除订单吗？
        if (!c.command) {
            press(viewport, cell(0, 0));
        } else {
            ASSERT_NO_FATAL_FAILURE(vt::test::pickFromGridMenu(Form1->DBGridEh3, menu, c.command, 0, 3));
        }
        const QString shown = script.texts().value(script.texts().size() - 1);
        EXPECT_TRUE(shown.startsWith(c.message) && shown.contains(QStringLiteral("磁盘写入被拒绝")))
            << script.texts().join('|').toStdString();
        EXPECT_EQ(historyTids(), "H1,H2");
        EXPECT_EQ(historyTick("H1"), 0);
        EXPECT_EQ(hist.scalar("select count(*) from shou").toInt(), 2);
        EXPECT_EQ(work.scalar("select count(*) from shou").toInt(), 0);
        c.file->execNative(QStringLiteral("drop trigger refuse"));
    }
}

} // namespace

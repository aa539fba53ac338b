// The history page driven as a user does: 查询 with its archive passes, the value box and its
// panels, ticks, and the commands that delete, return and compact.
#include "app/TForm1.h"
#include "orderlist/TForm3.h"
#include "platform/ui/TForm30.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PressShown.h"
#include "tests/support/WaitUntil.h"
#include "tests/transfer/HistoryFixture.h"
#include "transfer/HistoryGrid.h"
#include "transfer/QueryWorker.h"
#include "tests/support/BuildPaths.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QTabWidget>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

using vt::test::at;
using vt::test::insertShou;

namespace {

class HistoryPage : public vt::test::HistoryDatabases {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(HistoryDatabases::SetUp());
        Form1->orders().rows().setConnection(&Form1->ADOConnection2);
        Form1->ADOQuery3.setConnection(&Form1->ADOConnection2);
        Form1->ADOQuery5.setConnection(&Form1->ADOConnection1);
        Form1->ADOTable1.setConnection(&Form1->ADOConnection2);
        Form1->DateTimePicker3->setDate(QDate(2024, 3, 1));
        Form1->DateTimePicker4->setDate(QDate(2024, 3, 31));
        Form1->ComboBox11->setCurrentText("00");
        Form1->ComboBox13->setCurrentText("00");
        Form3 = new TForm3;
        Form30 = new TForm30;
    }

    void TearDown() override
    {
        delete Form30;
        Form30 = nullptr;
        delete Form3;
        Form3 = nullptr;
        HistoryDatabases::TearDown();
    }

    void query()
    {
        vt::test::pressShown(Form1->SpeedButton31);
        Form1->FinishHistoryQuery();
    }

    // The value box's list opened with a press on its arrow, and its entry `row` pressed.
    static void chooseValue(int row)
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::bringIntoView(Form1->ComboBox18));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(Form1->ComboBox18, row));
    }

    QStringList listedTids()
    {
        QStringList r;
        for (int i = 0; i < Form1->MemTableEh3->recordCount(); ++i)
            r << Form1->MemTableEh3->value(i, "tid").toString();
        return r;
    }

    void selectRow(const QString& tid)
    {
        for (int i = 0; i < Form1->MemTableEh3->recordCount(); ++i)
            if (Form1->MemTableEh3->value(i, "tid").toString() == tid) {
                Form1->DBGridEh3->setCurrentIndex(Form1->MemTableEh3->index(i, 3));
                return;
            }
        FAIL() << "not listed: " << tid.toStdString();
    }

    int count(vt::db::Connection& c, const QString& where)
    {
        return c.scalar("select count(*) from shou where " + where).toInt();
    }
};

TEST_F(HistoryPage, PrintPassCopiesPrintedRowsOnceAndListsThem)
{
    // outb 0 unprinted, 1 printed and due, 2 archived, 3 shipped after archiving.
    insertShou(work, {{"tid", "W0"}, {"订单号", "W0"}, {"outb", 0}, {"昵称", "a"}});
    insertShou(work, {{"tid", "W1"}, {"订单号", "W1"}, {"outb", 1}, {"orderno", 1}, {"ordercount", 2},
                      {"printime", at("2024-03-05 10:00:00")}, {"昵称", "O'Brien"}});
    insertShou(work, {{"tid", "W1"}, {"订单号", "W1"}, {"outb", 1}, {"orderno", 2}, {"ordercount", 2}, {"gid", 3},
                      {"printime", at("2024-03-05 10:00:00")}, {"昵称", "O'Brien"}});
    insertShou(work, {{"tid", "W2"}, {"订单号", "W2"}, {"outb", 2}, {"printime", at("2024-03-04 10:00:00")}});
    Form1->PrintTimesPending = 1;
    query();
    EXPECT_EQ(Form1->PrintTimesPending, 0);
    EXPECT_EQ(count(hist, "tid='W1'"), 2);
    EXPECT_EQ(count(hist, "tid in ('W0','W2')"), 0);
    EXPECT_EQ(count(work, "outb=1"), 0);
    EXPECT_EQ(count(work, "outb=0"), 1);
    EXPECT_EQ(listedTids(), QStringList({"W1"})); // the gid-3 row never shows
    // A second query finds the flag cleared: nothing is copied twice.
    work.exec("update shou set outb=1 where tid='W2'");
    query();
    EXPECT_EQ(count(hist, "tid='W2'"), 0);
    EXPECT_EQ(Form1->MemTableEh3->columns()[1].title, "打印时间");
}

// The print pass runs beside the window: while another program holds the history file the
// window turns, nothing is marked yet and a second 查询 starts nothing; once the file is free
// the pass and its query end as one 查询 would.
TEST_F(HistoryPage, PrintPassWaitsOnAHeldHistoryBesideTheWindow)
{
    insertShou(work, {{"tid", "W1"}, {"订单号", "W1"}, {"outb", 1}, {"printime", at("2024-03-05 10:00:00")}});
    Form1->PrintTimesPending = 1;
    hist.execNative("begin immediate");
    vt::test::pressShown(Form1->SpeedButton31);
    const vt::transfer::QueryWorker* running = Form1->HistoryWorker.get();
    ASSERT_TRUE(running) << script.texts().join('|').toStdString();
    EXPECT_EQ(count(work, "outb=1"), 1);
    vt::test::pressShown(Form1->SpeedButton31);
    EXPECT_EQ(Form1->HistoryWorker.get(), running);
    hist.execNative("commit");
    ASSERT_TRUE(vt::test::waitUntil([] { return !Form1->HistoryWorker; }));
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(count(hist, "tid='W1'"), 1);
    EXPECT_EQ(count(work, "outb=2"), 1);
    EXPECT_EQ(listedTids(), QStringList({"W1"}));
}

// The ship pass, too, runs beside the window: while another program holds the history file
// nothing is marked and a second 查询 starts nothing; once the file is free the marks and the
// list come as one 查询 would.
TEST_F(HistoryPage, ShipPassWaitsOnAHeldHistoryBesideTheWindow)
{
    insertShou(hist, {{"tid", "S1"}, {"订单号", "S1"}, {"printime", at("2024-03-02 10:00:00")}});
    insertShou(work, {{"tid", "S1"}, {"订单号", "S1"}, {"outb", 3}, {"sendtime", at("2024-03-06 08:00:00")}});
    Form1->ComboBox19->setCurrentText("按发货时间");
    hist.execNative("begin immediate");
    vt::test::pressShown(Form1->SpeedButton31);
    const vt::transfer::QueryWorker* running = Form1->HistoryWorker.get();
    ASSERT_TRUE(running) << script.texts().join('|').toStdString();
    EXPECT_EQ(count(work, "outb=3"), 1);
    vt::test::pressShown(Form1->SpeedButton31);
    EXPECT_EQ(Form1->HistoryWorker.get(), running);
    hist.execNative("commit");
    ASSERT_TRUE(vt::test::waitUntil([] { return !Form1->HistoryWorker; }));
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(Form1->ShipTimesPending, 0);
    EXPECT_EQ(count(hist, "已发货=true"), 1);
    EXPECT_EQ(count(work, "outb=2"), 1);
    EXPECT_EQ(listedTids(), QStringList({"S1"}));
}

// A copy that fails marks nothing, is told, and the next 查询 runs the pass again.
TEST_F(HistoryPage, FailedPrintPassChangesNothingAndRunsAgain)
{
    insertShou(work, {{"tid", "W1"}, {"订单号", "W1"}, {"outb", 1}, {"printime", at("2024-03-05 10:00:00")}});
    work.execNative("alter table shou add column 附加 text"); // the history lacks it
    Form1->PrintTimesPending = 1;
    query();
    EXPECT_TRUE(script.texts().join('|').contains(QStringLiteral("历史订单归档失败")))
        << script.texts().join('|').toStdString();
    EXPECT_EQ(count(work, "outb=1"), 1);
    EXPECT_EQ(count(hist, "tid='W1'"), 0);
    work.execNative("alter table shou drop column 附加");
    query();
    EXPECT_EQ(count(work, "outb=2"), 1);
    EXPECT_EQ(count(hist, "tid='W1'"), 1);
    EXPECT_EQ(listedTids(), QStringList({"W1"}));
}

// A ship pass that fails marks nothing in either file, is told, and the next 查询 runs it again.
TEST_F(HistoryPage, FailedShipPassChangesNothingAndRunsAgain)
{
    insertShou(hist, {{"tid", "S1"}, {"订单号", "S1"}, {"printime", at("2024-03-02 10:00:00")}});
    insertShou(work, {{"tid", "S1"}, {"订单号", "S1"}, {"outb", 3}, {"sendtime", at("2024-03-06 08:00:00")}});
    hist.execNative("create trigger refuse before update on shou begin select raise(abort, 'refused'); end");
    Form1->ComboBox19->setCurrentText("按发货时间");
    query();
    EXPECT_TRUE(script.texts().join('|').contains(QStringLiteral("历史订单归档失败")))
        << script.texts().join('|').toStdString();
    EXPECT_EQ(Form1->ShipTimesPending, 1);
    EXPECT_EQ(count(work, "outb=3"), 1);
    EXPECT_EQ(count(hist, "已发货=true"), 0);
    hist.execNative("drop trigger refuse");
    query();
    EXPECT_EQ(Form1->ShipTimesPending, 0);
    EXPECT_EQ(count(work, "outb=2"), 1);
    EXPECT_EQ(count(hist, "已发货=true"), 1);
}

TEST_F(HistoryPage, ShipPassMarksHistoryRowsAndBothFilesTogether)
{
    insertShou(hist, {{"tid", "S1"}, {"订单号", "S1"}, {"printime", at("2024-03-02 10:00:00")}});
    insertShou(hist, {{"tid", "S2"}, {"订单号", "S2"}, {"printime", at("2024-03-02 11:00:00")}});
    insertShou(work, {{"tid", "S1"}, {"订单号", "S1"}, {"outb", 3}, {"已发货", true}, {"sendtime", at("2024-03-06 08:00:00")}});
    insertShou(work, {{"tid", "X9"}, {"订单号", "5'--"}, {"outb", 3}, {"sendtime", at("2024-03-07 08:00:00")}});
    Form1->ComboBox19->setCurrentText("按发货时间");
    ASSERT_EQ(Form1->ShipTimesPending, 1);
    query();
    EXPECT_EQ(Form1->ShipTimesPending, 0);
    EXPECT_EQ(count(hist, "已发货=true"), 1);
    EXPECT_DOUBLE_EQ(hist.scalar("select sendtime from shou where tid='S1'").toDouble(), at("2024-03-06 08:00:00"));
    EXPECT_EQ(count(work, "outb=3"), 0);
    EXPECT_EQ(listedTids(), QStringList({"S1"}));
    EXPECT_EQ(Form1->MemTableEh3->columns()[1].title, "发货时间");
    EXPECT_EQ(Form1->MemTableEh3->data(Form1->MemTableEh3->index(0, 1)).toString(), "2024-03-06 08:00:00");
}

TEST_F(HistoryPage, NumberCheckSearchAndTicks)
{
    insertShou(hist, {{"tid", "A"}, {"订单号", "A"}, {"昵称", "O'Brien"}, {"buyer_nick", "O'Brien"}, {"总重", 4},
                      {"printime", at("2024-03-02 10:00:00")}});
    insertShou(hist, {{"tid", "B"}, {"订单号", "B"}, {"昵称", "bob"}, {"buyer_nick", "bob"}, {"总重", 9},
                      {"printime", at("2024-03-03 10:00:00")}});
    Form1->ComboBox17->setCurrentText("总重");
    Form1->ComboBox18->setEditText("  自定义 ");
    query();
    EXPECT_TRUE(script.wasShown("此项必须输入有效的数字！"));
    EXPECT_FALSE(Form1->MemTableEh3->active());
    EXPECT_EQ(Form1->ComboBox18->currentText(), "自定义");

    // The number panel, opened from the value box's list, builds the value.
    ASSERT_NO_FATAL_FAILURE(chooseValue(1));
    ASSERT_TRUE(Form1->Panel31->isVisible());
    Form1->ComboBox20->setCurrentText(">");
    Form1->Edit16->setText("5");
    Form1->CheckBox82->setChecked(true);
    Form1->ComboBox21->setCurrentText("<");
    Form1->Edit17->setText("10");
    vt::test::pressShown(Form1->Button10);
    EXPECT_EQ(Form1->ComboBox18->currentText(), ">5 并且 <10");
    query();
    EXPECT_EQ(listedTids(), QStringList({"B"}));

    // The search box wins over the field condition and is used once.
    Form1->Edit23->setText("O'Brien");
    vt::test::pressShown(Form1->SpeedButton68);
    Form1->FinishHistoryQuery();
    EXPECT_EQ(listedTids(), QStringList({"A"}));
    EXPECT_TRUE(Form1->QuickSearchText.isEmpty());

    // A click in the first column ticks and unticks, in the file as well.
    vt::test::pressRow(Form1->DBGridEh3, 0, 0);
    EXPECT_EQ(count(hist, "tid='A' and gid=1"), 1);
    vt::test::pressRow(Form1->DBGridEh3, 0, 3);
    EXPECT_EQ(count(hist, "tid='A' and gid=1"), 1);
    vt::test::pressRow(Form1->DBGridEh3, 0, 0);
    EXPECT_EQ(count(hist, "tid='A' and gid=0"), 1);
}

TEST_F(HistoryPage, DeleteTakesTheWholeOrderAndNothingElse)
{
    // ordercount 1 on a row whose tid stands on other rows; a hostile tid beside it.
    insertShou(hist, {{"tid", "5'--"}, {"订单号", "5'--"}, {"ordercount", 1}, {"printime", at("2024-03-02 10:00:00")}});
    insertShou(hist, {{"tid", "5'--"}, {"订单号", "5'--"}, {"ordercount", 1}, {"gid", 3}, {"printime", at("2024-03-02 10:00:00")}});
    insertShou(hist, {{"tid", "5"}, {"订单号", "5"}, {"printime", at("2024-03-03 10:00:00")}});
    query();
    selectRow("5'--");
    script.answer(vt::ui::No);
    pickHistoryMenu(Form1->N32);
    EXPECT_EQ(count(hist, "1=1"), 3);
    script.answer(vt::ui::Yes);
    pickHistoryMenu(Form1->N32);
    EXPECT_TRUE(script.wasShown("确实要删除订单吗？"));
    EXPECT_EQ(count(hist, "1=1"), 1);
    EXPECT_EQ(listedTids(), QStringList({"5"}));
}

TEST_F(HistoryPage, ReturnMovesTheOrderWholeOrLeavesBothAlone)
{
    insertShou(hist, {{"id", 7}, {"tid", "R1"}, {"订单号", "R1"}, {"orderno", 1}, {"ordercount", 2}, {"outb", 1},
                      {"快单打印", true}, {"printime", at("2024-03-02 10:00:00")}});
    insertShou(hist, {{"id", 8}, {"tid", "R1"}, {"订单号", "R1"}, {"orderno", 2}, {"ordercount", 2}, {"gid", 3}, {"outb", 1},
                      {"printime", at("2024-03-02 10:00:00")}});
    insertShou(hist, {{"tid", "R2"}, {"订单号", "R2"}, {"printime", at("2024-03-03 10:00:00")}});
    // The working table already holds R2, and a row with id 7.
    insertShou(work, {{"id", 7}, {"tid", "R2"}, {"订单号", "R2"}});
    query();
    selectRow("R1");
    pickHistoryMenu(Form1->N33);
    EXPECT_EQ(count(hist, "tid='R1'"), 0);
    EXPECT_EQ(count(work, "tid='R1'"), 2);
    EXPECT_EQ(count(work, "tid='R1' and outb=1 and 快单打印=true and orderno=1"), 1); // marks as stored
    EXPECT_EQ(script.shown().size(), 0); // never asks
    selectRow("R2");
    pickHistoryMenu(Form1->N33);
    EXPECT_EQ(script.texts(), QStringList({"该订单已在订单处理中，未撤回！"}));
    EXPECT_EQ(count(hist, "tid='R2'"), 1);
    EXPECT_EQ(count(work, "tid='R2'"), 1);
    EXPECT_EQ(listedTids(), QStringList({"R2"}));
}

TEST_F(HistoryPage, CompactionKeepsTheRowsAndReopens)
{
    insertShou(hist, {{"tid", "C1"}, {"订单号", "C1"}, {"printime", at("2024-03-02 10:00:00")}});
    hist.close();
    pf.writeFile("item.de", "left over");
    script.answer(vt::ui::No);
    vt::test::pressShown(Form1->SpeedButton73);
    EXPECT_TRUE(QFile::exists(pf.file("item.de")));
    script.answer(vt::ui::Yes);
    vt::test::pressShown(Form1->SpeedButton73);
    EXPECT_FALSE(QFile::exists(pf.file("item.de")));
    EXPECT_TRUE(Form1->ADOConnection1.isOpen());
    query();
    EXPECT_EQ(listedTids(), QStringList({"C1"}));
    EXPECT_FALSE(script.wasShown("未能成功，数据文件正被其它程序使用或已损坏！"));
}

TEST_F(HistoryPage, CarrierListAndValueList)
{
    work.exec("insert into report (name,gname,[index]) values ('邮政小包','邮政',0),('EMS标准','EMS',1),('隐藏','韵达',-1)");
    Form1->ComboBox17->setCurrentText("买家留言");
    ASSERT_NO_FATAL_FAILURE(chooseValue(2));
    ASSERT_EQ(Form1->ComboBox18->count(), 3);
    // Listed templates only (the fresh database has its own two first).
    QStringList entries;
    for (int i = 0; i < Form1->ListBox3->count(); ++i)
        entries << Form1->ListBox3->item(i)->text();
    ASSERT_EQ(entries.mid(entries.size() - 2), QStringList({"含邮政邮局", "含EMS/ems/特快专递"}));
    EXPECT_FALSE(entries.contains("含韵达"));
    ASSERT_TRUE(Form1->Panel32->isVisible());
    vt::test::pressRow(Form1->ListBox3, int(entries.size()) - 1);
    EXPECT_EQ(Form1->ComboBox18->currentText(), "EMS/ems/特快专递");
    EXPECT_FALSE(Form1->Panel32->isVisible());
}

} // namespace

namespace {

// The history page at 1024x768 with a few rows; VT_WRITE_DOCS writes docs/history-page.png.
TEST_F(HistoryPage, PagePicture)
{
    const char* names[] = {"张三", "李四", "王五", "赵六", "孙七", "周八"};
    for (int i = 0; i < 6; ++i)
        insertShou(hist, {{"tid", QString("2024030%1").arg(i)}, {"订单号", QString("38712003450%1").arg(i)},
                          {"昵称", QString("buyer_%1").arg(i)}, {"姓名", QString::fromUtf8(names[i])},
                          {"地址", QString::fromUtf8("浙江省 杭州市 西湖区 文三路%1号").arg(100 + i)},
                          {"电话", QString("1380000%1").arg(1000 + i)}, {"快递", "圆通速递"},
                          {"快递单号", QString("YT88000%1").arg(i)}, {"内件信息", "纯棉T恤 黑色 L*1"}, {"总数量", 1},
                          {"付款总额", 59.0 + i}, {"运费", 8.0}, {"总重", 1},
                          {"printime", at("2024-03-05 10:00:00") + i * 0.1}});
    Form1->resize(1024, 768);
    // As the started program shows it: no tab strip, the navigation bar on 打印记录.
    Form1->PageControl1->tabBar()->hide();
    Form1->SelectPageItem(Form1->SpeedButton3, 1);
    Form1->PageControl1->setCurrentIndex(1);
    Form1->show();
    query();
    Form1->CheckBox46->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form1->MemTableEh3->recordCount(), 6);
    EXPECT_TRUE(Form1->rect().contains(Form1->SpeedButton73->mapTo(Form1, Form1->SpeedButton73->rect().bottomRight())));
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(Form1->grab().save(vt::test::sourceDir() + "/docs/history-page.png"));
    }
}

} // namespace

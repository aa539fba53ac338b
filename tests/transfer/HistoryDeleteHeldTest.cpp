// History 删除订单 answered after the history list was read again while its question was open:
// the order asked about goes, and only that one.
#include "app/TForm1.h"
#include "orderlist/TForm3.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TForm30.h"
#include "tests/support/WaitUntil.h"
#include "tests/transfer/HistoryFixture.h"
#include "transfer/HistoryGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

using vt::test::at;
using vt::test::insertShou;

namespace {

class HistoryDeleteHeld : public vt::test::HistoryDatabases {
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
    // 查询 on the shown history page; the list holds the rows once the query worker is done.
    static void query()
    {
        if (!Form1->isVisible())
            Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->windowHandle()));
        if (!Form1->DBGridEh3->isVisible())
            vt::test::press(Form1->SpeedButton3); // 历史订单
        vt::test::press(Form1->SpeedButton31);    // 查询
        ASSERT_TRUE(vt::test::waitUntil([] { return !Form1->HistoryWorker; }));
        QApplication::processEvents();
    }
    // A press on the row's 4th column makes it the current one.
    static void pressRow(int row)
    {
        QTableView* grid = Form1->DBGridEh3;
        vt::test::press(grid->viewport(), grid->visualRect(Form1->MemTableEh3->index(row, 3)).center());
        ASSERT_EQ(grid->currentIndex().row(), row);
    }
    QStringList listedTids()
    {
        QStringList r;
        for (int i = 0; i < Form1->MemTableEh3->recordCount(); ++i)
            r << Form1->MemTableEh3->value(i, "tid").toString();
        return r;
    }
    QString stored()
    {
        return hist.scalar("select group_concat(tid) from (select tid from shou order by tid)").toString();
    }
};

TEST_F(HistoryDeleteHeld, AListReadAgainDuringTheQuestionDeletesTheOrderAskedAbout)
{
    insertShou(hist, {{"tid", "H1"}, {"订单号", "H1"}, {"printime", at("2024-03-02 10:00:00")}});
    insertShou(hist, {{"tid", "H2"}, {"订单号", "H2"}, {"printime", at("2024-03-03 10:00:00")}});
    ASSERT_NO_FATAL_FAILURE(query());
    const QStringList before = listedTids();
    ASSERT_EQ(before.size(), 2);
    const int row = before.indexOf("H1");
    ASSERT_NO_FATAL_FAILURE(pressRow(row));
    QString atRowWhileOpen;
    script.holdQuestion([&] {
        // Orders printed before and after the others reach the history and the list is read
        // again: whichever way it sorts, another order stands on the row that was chosen.
        insertShou(hist, {{"tid", "H0"}, {"订单号", "H0"}, {"printime", at("2024-03-01 10:00:00")}});
        insertShou(hist, {{"tid", "H9"}, {"订单号", "H9"}, {"printime", at("2024-03-09 10:00:00")}});
        query();
        pressRow(row);
        atRowWhileOpen = Form1->MemTableEh3->value(row, "tid").toString();
        return int(vt::ui::Yes);
    });
    pickHistoryMenu(Form1->N32); // 删除订单
    EXPECT_TRUE(script.wasShown("确实要删除订单吗？"));
    EXPECT_NE(atRowWhileOpen, "H1");
    EXPECT_EQ(stored(), "H0,H2,H9");
    EXPECT_FALSE(listedTids().contains("H1"));
}

} // namespace

#pragma once
// The main window over a fresh program folder for the editing window tests: order.dba open as
// `db`, the list's queries on the window's connection, the busy window and Form3. The windows are
// shown and pressed through as the seller has them.
#include "app/TForm1.h"
#include "tests/support/ListSettle.h"
#include "orderlist/TForm14.h"
#include "orderlist/TForm3.h"
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "orderlist/OrderListClauses.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Hand.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/OrderMenu.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vt::test {

class EditingWindows : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::ui::Script script;
    vt::db::Connection db;
    SettleOrderListAfterInput settleList;

    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(db.open(pf.file("order.dba")));
    }

    void TearDown() override
    {
        delete Form10;
        Form10 = nullptr;
        delete Form7;
        Form7 = nullptr;
        delete Form16;
        Form16 = nullptr;
        delete Form3;
        Form3 = nullptr;
        delete Form14;
        Form14 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }

    // The main window on order.dba with the order list's queries on its connection, shown.
    void openMainWindow()
    {
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
        Form1->orders().rows().setConnection(&Form1->ADOConnection2);
        Form1->ADOQuery3.setConnection(&Form1->ADOConnection2);
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->windowHandle()));
    }

    // The hand's press (tests/support/Hand.h), by its short name in the tests of this fixture.
    static void press(QWidget* w, QPoint at = QPoint(-1, -1)) { vt::test::press(w, at); }

    // Lists the orders 等待发货 of the days, newest first when asked.
    static void listWaiting(const QDate& from, const QDate& to, bool newestFirst)
    {
        Form1->DateTimePicker1->setDate(from);
        Form1->DateTimePicker2->setDate(to);
        Form1->ComboBox5->setCurrentText("等待发货");
        if (newestFirst)
            Form1->orders().setSort(vt::orderlist::sortClause(vt::orderlist::Sort::TimeDesc));
        press(Form1->SpeedButton22); // 查询
    }

    static void openSideWindows()
    {
        Form14 = new TForm14;
        Form3 = new TForm3;
    }

    // 新增订单 on the order menu: the order-entry window.
    static void openEntryWindow()
    {
        vt::test::pickOrderMenu(Form1, "N11");
        ASSERT_TRUE(Form10);
    }

    // The shou rows' columns, '|' between the fields, in id order.
    static QStringList shouRows(vt::db::Connection& c, const char* columns, const char* where = "1=1")
    {
        vt::db::Dataset q(&c);
        q.setSql(QStringLiteral("select %1 from shou where %2 order by id").arg(columns, where));
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList f;
            for (const QString& n : q.fieldNames())
                f << q.asString(n);
            out << f.join('|');
        }
        return out;
    }
};

} // namespace vt::test

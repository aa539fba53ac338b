#pragma once
// Rows for the history tests: a few orders in backup.dba and order.dba with the columns the
// history page, the statistics page and the exports read; the fixture of their window tests.
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/ProgramFolder.h"

#include <QAction>
#include <QDateTime>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QString>
#include <QVariant>
#include <initializer_list>

#include <gtest/gtest.h>

namespace vt::test {

// Inserts one shou row; columns not given keep the table's defaults.
inline void insertShou(vt::db::Connection& c, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    QStringList cols, params;
    vt::db::Params bound;
    int i = 0;
    for (const auto& [name, v] : values) {
        cols << QString::fromUtf8(name);
        params << QStringLiteral(":p%1").arg(i);
        bound << qMakePair(QStringLiteral(":p%1").arg(i), v);
        ++i;
    }
    c.exec(QStringLiteral("insert into shou (") + cols.join(u',') + QStringLiteral(") values (") + params.join(u',')
               + QStringLiteral(")"),
           bound);
}

inline double at(const char* text)
{
    return vt::db::toOleDate(QDateTime::fromString(QString::fromUtf8(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// A program folder with both databases, open on `work` (order.dba) and `hist` (backup.dba), and
// a main window whose connections are open on them; scripted dialogs.
class HistoryDatabases : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::ui::Script script;
    vt::db::Connection work, hist;

    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        ASSERT_TRUE(hist.open(pf.file("backup.dba")));
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
        ASSERT_TRUE(Form1->ADOConnection1.open(pf.file("backup.dba")));
    }

    void TearDown() override
    {
        delete Form1;
        Form1 = nullptr;
    }

    // The history page shown and `a` picked from the menu a right press on its grid opens.
    static void pickHistoryMenu(QAction* a)
    {
        if (!Form1->isVisible())
            Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->windowHandle()));
        if (!Form1->DBGridEh3->isVisible())
            vt::test::press(Form1->SpeedButton3); // 历史订单
        vt::test::pickFromGridMenu(Form1->DBGridEh3, Form1->PopupMenu3, a);
    }
};

} // namespace vt::test

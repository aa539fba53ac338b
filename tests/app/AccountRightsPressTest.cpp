// 权限设置 opened from the settings page of the program as it starts: a click on a right of a
// sub-account ticks or unticks it, 确定 stores it; a right of the master account stays as it is.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "tests/support/Hand.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

class AccountRights : public vt::test::ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        // A sub-account without any right, next to the master the start made.
        Form1->ADOConnection2.exec("insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\",sess,resess) "
                                   "values ('clerk','',0,0,0,0,0,2,'0','0')");
        press(Form1->SpeedButton2); // the settings page
        press(Form1->TabSheet3->findChild<QPushButton*>(QStringLiteral("SpeedButton55"))); // 权限设置
        ASSERT_TRUE(Form16->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form16->windowHandle()));
        clerkRow = -1;
        for (int r = 0; r < Form16->DBGridEh2->rowCount(); ++r)
            if (Form16->DBGridEh2->item(r, 0)->text() == QStringLiteral("clerk"))
                clerkRow = r;
        ASSERT_GE(clerkRow, 0);
    }

    // A click on a cell of the accounts grid, after the double-click time so no two make one.
    static void pressCell(int row, int column)
    {
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTableWidget* grid = Form16->DBGridEh2;
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        ASSERT_TRUE(r.isValid()) << row << "," << column;
        vt::test::press(grid->viewport(), r.center());
    }

    static bool ticked(int row, int column)
    {
        return Form16->DBGridEh2->item(row, column)->data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }

    qint64 storedRight(const char* column)
    {
        vt::db::Dataset d(&Form1->ADOConnection2);
        d.setSql(QStringLiteral("select %1 from userid where \"user\"='clerk'").arg(QLatin1String(column)));
        d.open();
        return d.isEmpty() ? -1 : d.asInteger(QLatin1String(column));
    }

    int clerkRow = -1;
};

// Each right of the sub-account is ticked by a click on it, as the master is logged in; a second
// click unticks it again, and 确定 stores what the grid shows.
TEST_F(AccountRights, AClickTicksAndUnticksARightOfASubAccount)
{
    const struct {
        int column;
        const char* right;
    } rights[] = {{1, "odedit"}, {2, "mbedit"}, {3, "sysedit"}, {4, "useredit"}};
    for (const auto& r : rights) {
        SCOPED_TRACE(r.right);
        ASSERT_FALSE(ticked(clerkRow, r.column));
        ASSERT_NO_FATAL_FAILURE(pressCell(clerkRow, r.column));
        EXPECT_TRUE(ticked(clerkRow, r.column));
    }
    // 订单处理 clicked again: unticked.
    ASSERT_NO_FATAL_FAILURE(pressCell(clerkRow, 1));
    EXPECT_FALSE(ticked(clerkRow, 1));

    press(Form16->SpeedButton4); // 确定
    EXPECT_FALSE(Form16->isVisible());
    EXPECT_EQ(storedRight("odedit"), 0);
    for (const char* right : {"mbedit", "sysedit", "useredit"}) {
        SCOPED_TRACE(right);
        EXPECT_EQ(storedRight(right), 1);
    }
}

// A click on a right of the master account says it holds every right and leaves the tick.
TEST_F(AccountRights, AClickOnARightOfTheMasterSaysItHoldsEveryRight)
{
    const int master = clerkRow == 0 ? 1 : 0;
    ASSERT_TRUE(ticked(master, 2));
    ASSERT_NO_FATAL_FAILURE(pressCell(master, 2));
    EXPECT_TRUE(ticked(master, 2));
    EXPECT_TRUE(script.wasShown(QStringLiteral("主账号默认拥有全部权限，无法设置！"))) << messages().join('|').toStdString();
}

} // namespace

// The 快递单模版 window opened from the order page as the seller opens it: a common-template tab
// pressed names its template and moves the list onto it; a row of the template list pressed names
// that template; a row reached with the arrow keys is the one 添加 makes a common template.
#include "platform/db/Database.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class TemplateWindowPresses : public vt::test::ShownProgram {
protected:
    // The common tabs 圆通快递 and 电子面单, and three more templates in the list.
    void prepareFolder() override
    {
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), "http://127.0.0.1:9/");
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        for (const char* row : {"('申通快递','多打','st1',-1,11,'申通快递','STO','','',-1)",
                                "('韵达快递','多打','yd1',-1,12,'韵达快递','YD','','',-1)",
                                "('中通热敏','热敏','zt1',-1,13,'中通热敏','ZTO','','',-1)"})
            c.exec(QStringLiteral("insert into report (name,[group],id,[index],sort,gname,code,did,numbo,visible) values ")
                   + QString::fromUtf8(row));
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(openFromOrderPage(Form1->SpeedButton6, Form2)); // 快递单设置
        ASSERT_EQ(Form2->CommonTemplates(), QStringList({QStringLiteral("圆通快递"), QStringLiteral("电子面单")}));
        ASSERT_EQ(Form2->Edit1->text(), QStringLiteral("圆通快递"));
    }

    // The text of a row of the template list as the grid shows it.
    static QString shownName(int row)
    {
        return Form2->DBGridEh1->model()->index(row, 0).data().toString();
    }
    static int shownRow() { return Form2->DBGridEh1->currentIndex().row(); }
};

TEST_F(TemplateWindowPresses, ACommonTabPressedNamesItsTemplateAndMovesTheListOntoIt)
{
    QTabBar* tabs = Form2->TabControl1;
    for (const QString& caption : {QStringLiteral("电子面单"), QStringLiteral("圆通快递")}) {
        pressTab(tabs, caption);
        ASSERT_EQ(tabs->tabText(tabs->currentIndex()), caption);
        EXPECT_EQ(Form2->Edit1->text(), caption); // 快递模版名称
        EXPECT_EQ(shownName(shownRow()), caption);
    }
}

TEST_F(TemplateWindowPresses, ARowOfTheListPressedIsNamedInTheNameBox)
{
    QTableView* grid = Form2->DBGridEh1;
    const int current = shownRow();
    ASSERT_GE(grid->model()->rowCount(), 3);
    for (const int row : {current == 0 ? 1 : 0, current == 2 ? 1 : 2}) {
        vt::test::pressRow(grid, row);
        EXPECT_EQ(Form2->Edit1->text(), shownName(row)) << row; // 快递模版名称
    }
}

TEST_F(TemplateWindowPresses, TheRowReachedWithDownIsTheOneAddedAsCommonTemplate)
{
    QTableView* grid = Form2->DBGridEh1;
    const QStringList common = Form2->CommonTemplates();
    // A pressed row whose next row is no common template yet and is not where the list stands.
    int row = 0;
    while (row + 1 < grid->model()->rowCount()
           && (common.contains(shownName(row + 1)) || shownRow() == row || shownRow() == row + 1))
        ++row;
    ASSERT_LT(row + 1, grid->model()->rowCount());
    const QString next = shownName(row + 1);

    vt::test::pressRow(grid, row);
    vt::test::key(grid, Qt::Key_Down);
    ASSERT_EQ(shownRow(), row + 1);
    press(Form2->SpeedButton1); // 添加

    QTabBar* tabs = Form2->TabControl1;
    ASSERT_EQ(tabs->count(), common.size() + 1) << script.texts().join('|').toStdString();
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), next);
}

} // namespace

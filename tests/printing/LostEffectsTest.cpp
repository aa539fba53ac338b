// What a seller keeps of the 快递单模版 window closed with 取消: answered 是 to the question about
// its changes, a renamed template is stored and stays renamed when the window opens again.
#include "platform/db/Database.h"
#include "printing/TForm2.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"

#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class TemplateChangesKept : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), "http://127.0.0.1:9/");
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec(QStringLiteral("insert into report (name,[group],id,[index],sort,gname,code,did,numbo,visible) values "
                              "('韵达快递','多打','yd1',-1,12,'韵达快递','YD','','',-1)"));
    }

    static int listRow(const QString& name)
    {
        QTableView* grid = Form2->DBGridEh1;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == name)
                return r;
        return -1;
    }
};

TEST_F(TemplateChangesKept, CancelAnsweredYesStoresTheRename)
{
    ASSERT_NO_FATAL_FAILURE(openFromOrderPage(Form1->SpeedButton6, Form2)); // 快递单设置
    const int row = listRow(QStringLiteral("韵达快递"));
    ASSERT_GE(row, 0);
    vt::test::pressRow(Form2->DBGridEh1, row);
    ASSERT_EQ(Form2->Edit1->text(), QStringLiteral("韵达快递"));
    vt::test::enter(Form2->Edit1, QStringLiteral("韵达改名"));
    press(Form2->SpeedButton9); // 更改
    script.clear();
    script.answer(vt::ui::Yes);
    press(Form2->SpeedButton5); // 取消
    EXPECT_EQ(script.texts().join('|').toStdString(), "已经有更改，是否保存？");
    EXPECT_FALSE(Form2->isVisible());

    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("select group_concat(name) from report where id='yd1'").toString().toStdString(), "韵达改名");
    press(Form1->SpeedButton6); // 快递单设置, again
    ASSERT_TRUE(Form2->isVisible());
    EXPECT_GE(listRow(QStringLiteral("韵达改名")), 0);
    EXPECT_LT(listRow(QStringLiteral("韵达快递")), 0);
}

} // namespace

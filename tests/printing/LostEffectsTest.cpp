// What a seller keeps of the 快递单模版 window closed with 取消: answered 是 to the question about
// its changes, a renamed template is stored and stays renamed when the window opens again; a save
// the database refuses is told and keeps the window open.
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "printing/TForm2.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"

#include <QLineEdit>
#include <QTabBar>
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

// A write the database refuses is told on 确定 and on 取消 answered 是, and the window stays open
// on the changes, which the seller may still save or drop.
TEST_F(TemplateChangesKept, ARefusedSaveIsToldAndKeepsTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(openFromOrderPage(Form1->SpeedButton6, Form2)); // 快递单设置
    const int row = listRow(QStringLiteral("韵达快递"));
    ASSERT_GE(row, 0);
    vt::test::pressRow(Form2->DBGridEh1, row);
    vt::test::enter(Form2->Edit1, QStringLiteral("韵达改名"));
    press(Form2->SpeedButton9); // 更改
    Form1->ADOConnection2.execNative("create trigger refuse before update on report begin select raise(abort,'磁盘写入被拒绝'); end");
    const struct { QToolButton* TForm2::*button; const char* question; } presses[] = {
        {&TForm2::SpeedButton4, nullptr},                  // 确定
        {&TForm2::SpeedButton5, "已经有更改，是否保存？"}, // 取消, answered 是
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.question ? "取消" : "确定");
        script.clear();
        if (p.question)
            script.answer(vt::ui::Yes);
        press(Form2->*p.button);
        const QStringList shown = script.texts();
        ASSERT_EQ(shown.size(), p.question ? 2 : 1) << shown.join('|').toStdString();
        if (p.question)
            EXPECT_EQ(shown[0], QString::fromUtf8(p.question));
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("模版保存失败：")) && shown.last().contains(QStringLiteral("磁盘写入被拒绝")))
            << shown.last().toStdString();
        EXPECT_TRUE(Form2->isVisible());
    }
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("select name from report where id='yd1'").toString().toStdString(), "韵达快递");
}

// 取消 answered 否 reads the templates again; a read that fails is told, not passed over.
TEST_F(TemplateChangesKept, AFailedReadAfterCancelIsTold)
{
    ASSERT_NO_FATAL_FAILURE(openFromOrderPage(Form1->SpeedButton6, Form2)); // 快递单设置
    const int row = listRow(QStringLiteral("韵达快递"));
    ASSERT_GE(row, 0);
    vt::test::pressRow(Form2->DBGridEh1, row);
    vt::test::enter(Form2->Edit1, QStringLiteral("韵达改名"));
    press(Form2->SpeedButton9); // 更改
    Form1->ADOConnection2.execNative("alter table report rename to report_away");
    script.clear();
    script.answer(vt::ui::No);
    press(Form2->SpeedButton5); // 取消
    const QStringList shown = script.texts();
    Form1->ADOConnection2.execNative("alter table report_away rename to report");
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("已经有更改，是否保存？"));
    EXPECT_TRUE(shown[1].contains(QStringLiteral("report"))) << shown[1].toStdString();
}

class NoCommonTemplate : public vt::test::ShownProgram {
protected:
    void prepareFolder() override { vt::text::IniFile(pf.file("vsxut.dba")).writeInteger("sec", "count", 0); }
};

// 删除 with no common template to stand on asks for one.
TEST_F(NoCommonTemplate, RemoveAsksToChooseOne)
{
    ASSERT_NO_FATAL_FAILURE(openFromOrderPage(Form1->SpeedButton6, Form2)); // 快递单设置
    ASSERT_EQ(Form2->TabControl1->count(), 0);
    script.clear();
    press(Form2->SpeedButton3); // 删除
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("    请选择一个常用模版！   ")});
}

class UnsafeTemplateId : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec(QStringLiteral("insert into report (name,[group],id,[index],sort,gname,code,did,numbo,visible) values "
                              "('外来模板','多打','../rm',-1,12,'外来模板','YD','','',-1)"));
    }
};

// 编辑 on a template whose number would name a file outside the template folder is refused in words.
TEST_F(UnsafeTemplateId, EditIsRefusedInWords)
{
    ASSERT_NO_FATAL_FAILURE(openFromOrderPage(Form1->SpeedButton6, Form2)); // 快递单设置
    QTableView* grid = Form2->DBGridEh1;
    int row = -1;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 0).data().toString() == QStringLiteral("外来模板"))
            row = r;
    ASSERT_GE(row, 0);
    vt::test::pressRow(grid, row);
    script.clear();
    press(Form2->SpeedButton6); // 编辑
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("模板编号不可用：../rm")});
}

class DeliveryNotesUnread : public vt::test::ShownProgram {};

// 发货单设置 whose templates cannot be read tells the seller and opens no empty window.
TEST_F(DeliveryNotesUnread, AFailedReadIsToldAndTheWindowStaysShut)
{
    press(Form1->SpeedButton1); // 订单处理
    Form1->ADOConnection2.execNative("alter table report rename to report_away");
    script.clear();
    press(Form1->SpeedButton20); // 发货单设置
    const QStringList shown = messages();
    Form1->ADOConnection2.execNative("alter table report_away rename to report");
    ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("report"))) << shown[0].toStdString();
    EXPECT_FALSE(Form4->isVisible());
}

} // namespace

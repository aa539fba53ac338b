// The 发货单模版 window opened from the order page as the seller opens it: a press in the 默认
// column makes that row the one default delivery note; a press in the name column only moves onto
// the row; a default the database refuses is told and the old one stays.
#include "platform/db/Database.h"
#include "printing/TForm4.h"
#include "printing/TemplateList.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"

#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class DeliveryNoteWindowPresses : public vt::test::ShownProgram {
protected:
    // Two more delivery notes beside the shipped 发货单, neither the default.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec(QStringLiteral("insert into report (name,[group],id,sort,默认) values "
                              "('发货单二','发货单','fh2',901,false),('发货单三','发货单','fh3',902,false)"));
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(openFromOrderPage(Form1->SpeedButton20, Form4)); // 发货单设置
        ASSERT_EQ(defaults(), QStringList{QStringLiteral("发货单")});
    }

    // The grid row showing a template's name.
    static int rowOf(const QString& name)
    {
        const QAbstractItemModel* m = Form4->DBGridEh2->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == name)
                return r;
        return -1;
    }

    // The names whose 默认 box the grid shows ticked.
    static QStringList defaults()
    {
        const QAbstractItemModel* m = Form4->DBGridEh2->model();
        QStringList names;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 1).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                names << m->index(r, 0).data().toString();
        return names;
    }
};

TEST_F(DeliveryNoteWindowPresses, APressInTheDefaultColumnMakesThatRowTheDefault)
{
    struct Case { const char* row; int column; const char* def; };
    const Case cases[] = {
        {"发货单三", 1, "发货单三"}, // 默认 pressed
        {"发货单二", 0, "发货单三"}, // the name pressed: the default stays
        {"发货单二", 1, "发货单二"},
        {"发货单", 0, "发货单二"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.row);
        SCOPED_TRACE(std::string(c.row) + " column " + std::to_string(c.column));
        const int row = rowOf(name);
        ASSERT_GE(row, 0);
        vt::test::pressRow(Form4->DBGridEh2, row, c.column);
        EXPECT_EQ(Form4->ADOQuery1->asString("name"), name);
        EXPECT_EQ(defaults(), QStringList{QString::fromUtf8(c.def)});
    }

    // Shut and opened again, the window stands on the default.
    press(Form4->SpeedButton4); // 确定
    ASSERT_FALSE(Form4->isVisible());
    press(Form1->SpeedButton20); // 发货单设置
    ASSERT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form4->ADOQuery1->asString("name"), QStringLiteral("发货单二"));
    EXPECT_EQ(Form4->DBGridEh2->currentIndex().row(), rowOf(QStringLiteral("发货单二")));
}

// A default the database refuses to store is told, and the old default stays, in the grid and stored.
TEST_F(DeliveryNoteWindowPresses, ARefusedDefaultIsToldAndTheOldOneStays)
{
    Form1->ADOConnection2.execNative("create trigger refuse before update on report begin select raise(abort,'磁盘写入被拒绝'); end");
    script.clear();
    const int row = rowOf(QStringLiteral("发货单三"));
    ASSERT_GE(row, 0);
    vt::test::pressRow(Form4->DBGridEh2, row, 1);
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("默认发货单设置失败：")) && shown[0].contains(QStringLiteral("磁盘写入被拒绝")))
        << shown[0].toStdString();
    EXPECT_EQ(defaults(), QStringList{QStringLiteral("发货单")});
    EXPECT_EQ(Form1->ADOConnection2.scalar("select name from report where group='发货单' and 默认=true").toString(),
              QStringLiteral("发货单"));
}

} // namespace

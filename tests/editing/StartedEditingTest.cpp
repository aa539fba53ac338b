// The editing windows in the program as it starts, driven through their windows: the
// order-details window saving an archived order, and the order-entry window over a working
// database whose region table is empty.
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

using vt::test::press;
using vt::test::waitUntil;

namespace {

class StartedEditing : public vt::test::ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        press(Form1->SpeedButton1); // 订单处理
    }

    // The grid row of the order's first line; -1 when the list does not show it.
    static int gridRow(const QString& tid)
    {
        for (int r = 0; r < Form1->MemTableEh1->recordCount(); ++r)
            if (Form1->MemTableEh1->value(r, "tid").toString() == tid)
                return r;
        return -1;
    }
};

// An archived order (outb 2) whose history copy is refreshed by 确认修改: the history row keeps
// the working row's id, as the archiving copy made it.
class ArchivedOrder : public StartedEditing {
protected:
    qint64 id = 0;

    void prepareFolder() override
    {
        const QString now = vt::text::dateTimeText(QDateTime::currentDateTime());
        const char* insert =
            "insert into shou (%1tid,订单号,orderno,ordercount,gid,statu,姓名,name,省,城市,区,详细地址,地址,手机,品名,数量,"
            "outb,printime,creatime,pay_time,paytime,内件信息) values (%2'T44','T44',1,1,0,'等待发货','王五','王五','北京市',"
            "'北京市','朝阳区','长安街1号','北京市朝阳区长安街1号','13800138000','品1',1,2,:t,:t,:t,:t,'品1*1')";
        vt::db::Connection work;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        work.exec(QString::fromUtf8(insert).arg("", ""), {{":t", now}});
        id = work.scalar("select id from shou where tid='T44'").toLongLong();
        vt::db::Connection history;
        ASSERT_TRUE(history.open(pf.file("backup.dba")));
        history.exec(QString::fromUtf8(insert).arg("id,", ":id,"), {{":t", now}, {":id", id}});
    }
};

TEST_F(ArchivedOrder, DetailsWindowSaveKeepsTheHistoryRowsId)
{
    const int row = gridRow("T44");
    ASSERT_GE(row, 0);
    vt::test::pressRow(Form1->DBGridEh1, row, 1);
    press(Form1->SpeedButton17); // 详单
    TForm7* d = Form7;
    ASSERT_TRUE(d && d->isVisible());
    ASSERT_EQ(d->Edit5->text(), QStringLiteral("王五"));
    vt::test::enter(d->Edit5, QStringLiteral("赵六"));
    press(d->SpeedButton1); // 确认修改

    vt::db::Connection history;
    ASSERT_TRUE(history.open(pf.file("backup.dba")));
    vt::db::Dataset q(&history);
    q.setSql("select id,姓名 from shou where tid='T44'");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.asString("姓名"), QStringLiteral("赵六"));
    EXPECT_FALSE(q.value("id").isNull());
    EXPECT_EQ(q.asInteger("id"), id);
}

// A working database made before the region table was filled.
class EmptyRegionTable : public StartedEditing {
protected:
    void prepareFolder() override
    {
        vt::db::Connection work;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        work.exec("delete from code");
    }
};

TEST_F(EmptyRegionTable, OrderEntryFillsTheTableAsTheAuthorisationWindowDoes)
{
    ASSERT_NE(Form1->SpeedButton58, nullptr);
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_TRUE(Form10 && Form10->isVisible());
    QApplication::clipboard()->setText(QStringLiteral("张三 13800138000 浙江省杭州市西湖区文三路100号"));
    press(Form10->SpeedButton5); // 粘贴, which recognises
    EXPECT_FALSE(script.texts().join('|').contains(QStringLiteral("地址录入有误"))) << script.texts().join('|').toStdString();
    EXPECT_EQ(Form10->ComboBox1->currentText(), QStringLiteral("浙江省"));
    EXPECT_EQ(Form10->ComboBox2->currentText(), QStringLiteral("杭州市"));
    EXPECT_EQ(Form10->ComboBox3->currentText(), QStringLiteral("西湖区"));
    EXPECT_EQ(Form10->Edit9->text(), QStringLiteral("文三路100号"));

    // The city list of the province: opened with the box's arrow.
    QComboBox* cities = Form10->ComboBox2;
    press(cities, QPoint(cities->width() - 6, cities->height() / 2));
    EXPECT_TRUE(waitUntil([&] { return cities->count() > 0; }, 2000));
    EXPECT_GE(cities->findText(QStringLiteral("宁波市")), 0);
    cities->hidePopup();

    vt::db::Connection work;
    ASSERT_TRUE(work.open(pf.file("order.dba")));
    EXPECT_GT(work.scalar("select count(*) from code").toInt(), 3000);
}

} // namespace

// The order-entry window opened by 修改订单 on a stored order of two lines, typed into and
// clicked through its window: the boxes a seller types into are saved by 确定, and the item grid
// follows the row clicked or reached with the arrow keys.
#include "editing/ItemBuffer.h"
#include "editing/TForm10.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/OrderMenu.h"
#include "platform/text/Clock.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class StoredOrderEntry : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const struct {
            int orderno, gid;
            const char *title, *code;
        } lines[] = {{1, 0, "品A", "A1"}, {2, 3, "品B", "B2"}};
        // Both lines carry one time: a second ticking between them would split the order's rows.
        const QString now = vt::text::dateTimeText(vt::text::Clock::now());
        for (const auto& l : lines)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,creatime,pay_time,paytime,姓名,name,手机,"
                   "固话,省,城市,区,town,详细地址,地址,品名,商家编码,单价,数量) values ('E1','E1',:n,2,:g,'等待发货',:t,:t,:t,"
                   "'王小明','王小明','13800000001','','浙江省','杭州市','西湖区','','文三路1号','浙江省杭州市西湖区文三路1号',"
                   ":title,:code,10,1)",
                   {{":n", l.orderno}, {":g", l.gid}, {":title", QString::fromUtf8(l.title)},
                    {":code", QString::fromUtf8(l.code)}, {":t", now}});
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        listAroundToday();
        ASSERT_GT(Form1->GridRowCount(), 0);
        ASSERT_EQ(Form1->GridValue(1, "tid").toString(), "E1");
    }

    // 修改订单 from the order menu opened with a right click on the order's row.
    static void openForModification()
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QStringLiteral("MenuItem3"), 0));
        ASSERT_TRUE(Form10 && Form10->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form10->windowHandle()));
    }

    // The box focused with a click, its text selected and replaced by keys typed one by one.
    static void retype(QLineEdit* box, const char* text)
    {
        press(box);
        ASSERT_TRUE(box->hasFocus()) << box->objectName().toStdString();
        vt::test::key(box, Qt::Key_A, Qt::ControlModifier);
        for (const char* c = text; *c; ++c)
            QTest::keyClick(box->window()->windowHandle(), *c);
        QApplication::processEvents();
        ASSERT_EQ(box->text(), QString::fromLatin1(text));
    }

    // The stored lines of the order and the list's rows, for a failure's message.
    static std::string storedLines()
    {
        QStringList out;
        vt::db::Dataset d(&Form1->ADOConnection2);
        d.setSql("select id,orderno,姓名,详细地址,手机 from shou where tid='E1' order by id");
        d.open();
        for (d.first(); !d.eof(); d.next())
            out << d.asString("id") + '/' + d.asString("orderno") + '/' + d.asString("姓名") + '/'
                    + d.asString("详细地址") + '/' + d.asString("手机");
        out << QStringLiteral("list rows %1, current %2").arg(Form1->GridRowCount()).arg(Form1->GridRecNo());
        return out.join(" | ").toStdString();
    }

    // The item grid of the window shown with 更多.
    static QTableView* itemGrid()
    {
        if (!Form10->DBGridEh1->isVisible())
            press(Form10->SpeedButton12); // 更多︾
        return Form10->DBGridEh1;
    }
};

// Each recipient, item or sender box retyped alone in the stored order is saved by 确定: the order
// opened again shows the new text.
TEST_F(StoredOrderEntry, ABoxRetypedAloneIsSavedByConfirm)
{
    const struct {
        const char* box;
        QLineEdit* (*edit)();
        const char* typed;
    } cases[] = {
        {"收件人", [] { return Form10->Edit5; }, "Li Lei"},
        {"具体地址", [] { return Form10->Edit9; }, "No. 2 Wener Rd"},
        {"手机", [] { return Form10->Edit13; }, "13900000002"},
        {"固话", [] { return Form10->Edit14; }, "0571-88886666"},
        {"编码", [] { return Form10->Edit6; }, "A100"},
        {"发件人", [] { return Form10->ComboBox4->lineEdit(); }, "Zhang San"},
        {"发件人电话", [] { return Form10->Edit7; }, "13700000007"},
        {"昵称", [] { return Form10->Edit10; }, "buyer-nick"},
        {"街道乡镇", [] { return Form10->Edit11; }, "Xixi Town"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        ASSERT_NO_FATAL_FAILURE(openForModification());
        ASSERT_NO_FATAL_FAILURE(retype(c.edit(), c.typed));
        press(Form10->SpeedButton8); // 确定
        ASSERT_FALSE(Form10->isVisible()) << messages().join('|').toStdString();

        ASSERT_NO_FATAL_FAILURE(openForModification());
        EXPECT_EQ(c.edit()->text(), QString::fromLatin1(c.typed)) << storedLines();
        press(Form10->SpeedButton10); // 取消
        ASSERT_FALSE(Form10->isVisible()) << messages().join('|').toStdString();
    }
}

// The item fields show the grid row reached with the arrow keys; a click in the tick column
// ticks and unticks the line clicked.
TEST_F(StoredOrderEntry, ItemGridRowsFollowKeysAndClicks)
{
    ASSERT_NO_FATAL_FAILURE(openForModification());
    QTableView* grid = itemGrid();
    ASSERT_TRUE(grid->isVisible());
    ASSERT_EQ(grid->model()->rowCount(), 2);
    auto fields = [] { return Form10->ComboBox5->currentText() + '/' + Form10->Edit6->text(); };

    vt::test::pressRow(grid, 0, ItemBuffer::Title);
    EXPECT_EQ(fields(), QStringLiteral("品A/A1"));
    vt::test::key(grid, Qt::Key_Down);
    ASSERT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(fields(), QStringLiteral("品B/B2"));
    vt::test::key(grid, Qt::Key_Up);
    ASSERT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(fields(), QStringLiteral("品A/A1"));

    auto ticked = [&](int row) {
        return grid->model()->index(row, ItemBuffer::Gid).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    };
    ASSERT_FALSE(ticked(1));
    vt::test::pressRow(grid, 1, ItemBuffer::Gid);
    EXPECT_TRUE(ticked(1));
    EXPECT_FALSE(ticked(0));
    EXPECT_EQ(fields(), QStringLiteral("品B/B2"));
    QTest::qWait(QApplication::doubleClickInterval() + 50); // two clicks, not a double click
    vt::test::pressRow(grid, 1, ItemBuffer::Gid);
    EXPECT_FALSE(ticked(1));
}

// 修改订单 on a further line of a merged order opens that order even where the list's sort puts
// other rows between the line and its head: the head is found by the line's tid, not by the rows
// above it.
class StoredOrderHead : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const QDateTime now = vt::text::Clock::now();
        const QString late = vt::text::dateTimeText(now);
        const QString early = vt::text::dateTimeText(now.addSecs(-3600));
        // Listed by pay_time descending: E1's two rows, E2's further line, then E2's head.
        const struct {
            const char* tid;
            int orderno, gid;
            const char *name, *title;
            const QString& paid;
        } lines[] = {
            {"E1", 1, 0, "王小明", "品A", late},
            {"E1", 2, 3, "已合并", "品B", late},
            {"E2", 2, 3, "已合并", "品D", late},
            {"E2", 1, 0, "李四", "品C", early},
        };
        for (const auto& l : lines)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,creatime,pay_time,paytime,姓名,name,手机,"
                   "固话,省,城市,区,town,详细地址,地址,品名,商家编码,单价,数量) values (:tid,:tid,:n,2,:g,'等待发货',:t,:t,:t,"
                   ":name,:name,'13800000001','','浙江省','杭州市','西湖区','','文三路1号','浙江省杭州市西湖区文三路1号',"
                   ":title,'',10,1)",
                   {{":tid", QString::fromLatin1(l.tid)}, {":n", l.orderno}, {":g", l.gid},
                    {":name", QString::fromUtf8(l.name)}, {":title", QString::fromUtf8(l.title)}, {":t", l.paid}});
    }
};

TEST_F(StoredOrderHead, AFurtherLineOpensItsOwnOrder)
{
    listAroundToday();
    ASSERT_EQ(Form1->GridRowCount(), 4);
    QStringList listed;
    for (int r = 0; r < 4; ++r)
        listed << Form1->GridValue(r + 1, "tid").toString() + Form1->GridValue(r + 1, "orderno").toString();
    ASSERT_EQ(listed, (QStringList{"E11", "E12", "E22", "E21"}));

    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QStringLiteral("MenuItem3"), 2));
    ASSERT_TRUE(Form10 && Form10->isVisible()) << messages().join('|').toStdString();

    EXPECT_EQ(Form10->Edit5->text(), QStringLiteral("李四"));
    EXPECT_EQ(Form10->EditedTid, QStringLiteral("E2"));
    QStringList items;
    for (int r = 0; r < Form10->DBGridEh1->model()->rowCount(); ++r)
        items << Form10->DBGridEh1->model()->index(r, ItemBuffer::Title).data().toString();
    EXPECT_EQ(items, (QStringList{"品C", "品D"}));
    EXPECT_EQ(Form1->GridRecNo(), 4); // the list stands on the head
    press(Form10->SpeedButton10); // 取消
}

} // namespace

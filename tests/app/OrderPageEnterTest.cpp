// Keys and right clicks on the order page of the program as it starts: Enter in the 综合查询 box
// lists what its search finds, and a right click on 发货单预览 opens the default delivery note in
// the designer.
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "printing/TForm4.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "platform/text/Clock.h"

#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Seeds three waiting orders that differ in number, receiver and contents, then drives the order
// page with real keys and clicks and checks the outcome. The search test compares the listed order
// numbers after each Enter. The designer test instead watches the top-level windows from a timer
// while the click is handled, and closes the one it is looking for.
class OrderPageEnter : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const struct { const char* tid; const char* name; const char* contents; } orders[] = {
            {"B1", "王五", "帽子"}, {"B2", "李四", "围巾"}, {"B3", "张三", "手套"}};
        // Each order's contents text goes into both 品名 and 内件信息, and no text occurs in two orders,
        // so a search for one can match a single row.
        for (const auto& o : orders)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,省,品名,内件信息,数量,pay_time,statu) "
                   "values (:t,:t,1,1,0,0,:n,'浙江省',:i,:i,1,:pay,'等待发货')",
                   {{":t", QString::fromUtf8(o.tid)}, {":n", QString::fromUtf8(o.name)}, {":i", QString::fromUtf8(o.contents)},
                    {":pay", vt::text::dateTimeText(vt::text::Clock::now().addSecs(-600))}});
    }
};

TEST_F(OrderPageEnter, EnterInTheSearchBoxListsWhatTheSearchFinds)
{
    ASSERT_EQ(orderPageTids(), QStringList({"B1", "B2", "B3"}));
    const struct { const char* text; QStringList rows; } cases[] = {
        {"围巾", {"B2"}},   // contents
        {"张三", {"B3"}},   // receiver
        {"", {"B1", "B2", "B3"}},
    };
    // The cases run in order on the same box: the empty text comes last, after 张三 has narrowed the
    // list to B3, so it shows that clearing the search brings all three back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        vt::test::enter(Form1->Edit22, QString::fromUtf8(c.text));
        vt::test::key(Form1->Edit22, Qt::Key_Return);
        EXPECT_EQ(orderPageTids(), c.rows) << script.texts().join('|').toStdString();
    }
}

// A right click on 发货单预览 (左键单击预览，右键编辑) opens the default delivery note in the designer.
TEST_F(OrderPageEnter, RightClickOnDeliveryNotePreviewOpensTheDefaultNoteInTheDesigner)
{
    QString designed;
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    // The timer starts before the click because a dialog run modally would keep the press from
    // returning; its event loop still fires this timer.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (seen || !w->isVisible() || QLatin1String(w->metaObject()->className()) != QLatin1String("vt::printlib::TRMDesignerForm"))
                continue;
            seen = true;
            // The name is read while the designer is still open, before the lines below close it.
            designed = Form4 ? Form4->ADOQuery1->asString(QStringLiteral("name")) : QString();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->done(QDialog::Rejected);
            else
                w->close();
        }
    });
    poll.start();
    vt::test::press(Form1->SpeedButton14, QPoint(-1, -1), Qt::RightButton);
    vt::test::waitUntil([&] { return seen; });
    poll.stop();
    // A wait that runs out is reported here, together with the messages shown meanwhile.
    EXPECT_TRUE(seen) << script.texts().join('|').toStdString();
    EXPECT_EQ(designed, QStringLiteral("发货单"));
}

} // namespace

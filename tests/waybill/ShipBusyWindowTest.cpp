// 发货 from the started program against a fake relay: the busy window is gone before the summary
// "发货成功！" appears, so the seller never sees it standing behind the message until OK.
#include "orderlist/TForm14.h"
#include "orderlist/Relay.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/WaitUntil.h"
#include "waybill/TForm11.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

class ShipBusyWindow : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        vt::orderlist::relayHttp().setSettings(vt::net::HttpSettings{});
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "S1", "S2", 1);
        c.exec("update shou set 快递='圆通快递',快递单号='YT'||tid");
        c.exec("update tuser set sess='TOKEN-S'");
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), relay->host());
    }

    void TearDown() override
    {
        StartedProgram::TearDown();
        vt::orderlist::relayHttp().reset();
    }

    std::unique_ptr<vt::test::FakeRelay> relay;
};

// The messages shown by the time the busy window hid, each time it hid.
class HideWatch : public QObject {
public:
    HideWatch(QWidget* w, const vt::ui::Script& script) : script_(script) { w->installEventFilter(this); }
    QList<QStringList> shownAtHide;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            shownAtHide << script_.texts();
        return false;
    }

private:
    const vt::ui::Script& script_;
};

TEST_F(ShipBusyWindow, BusyWindowIsGoneBeforeTheSummary)
{
    showAt1024x768();
    Form1->Label61->setText(relay->base());
    listAroundToday();
    ASSERT_EQ(orderPageTids(), QStringList({"S1", "S2"}));
    relay->always("send.jsp", "");

    press(Form1->SpeedButton12); // 发货
    ASSERT_TRUE(Form11 && Form11->isVisible());
    vt::test::pickFromList(Form11->ComboBox1, 0);
    ASSERT_NE(Form14, nullptr);
    HideWatch watch(Form14, script);
    press(Form11->SpeedButton5); // 开始发货
    ASSERT_TRUE(vt::test::waitUntil([] { return !Form11->Running(); }));

    ASSERT_EQ(relay->bodyTexts("send.jsp").size(), 1) << messages().join('|').toStdString();
    EXPECT_TRUE(script.wasShown(QStringLiteral("发货成功！"))) << messages().join('|').toStdString();
    EXPECT_FALSE(Form14->isVisible());
    ASSERT_FALSE(watch.shownAtHide.isEmpty());
    EXPECT_FALSE(watch.shownAtHide.last().contains(QStringLiteral("发货成功！")))
        << "the busy window hid only after the summary: " << watch.shownAtHide.last().join('|').toStdString();
}

// 关闭 ends the ship dialog as the seller leaves it: nothing is sent, nothing is shown and the
// orders stay unshipped.
TEST_F(ShipBusyWindow, CloseLeavesTheOrdersAsTheyWere)
{
    showAt1024x768();
    Form1->Label61->setText(relay->base());
    listAroundToday();
    ASSERT_EQ(orderPageTids(), QStringList({"S1", "S2"}));
    relay->always("send.jsp", "");
    script.clear();

    press(Form1->SpeedButton12); // 发货
    ASSERT_TRUE(Form11 && Form11->isVisible());
    press(Form11->SpeedButton1); // 关闭
    EXPECT_FALSE(Form11->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(relay->bodyTexts("send.jsp").isEmpty());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(Form1->ADOConnection2.scalar("select count(*) from shou where 已发货=true").toInt(), 0);
}

} // namespace

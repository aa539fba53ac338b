// The goods group of the basic-settings page against the fake relay: refresh, edits saved by
// key, list switch, refusal, network failure and broken replies.
#include "OrderListFixture.h"
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "orderlist/PeerCall.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ReplyGate.h"
#include "platform/text/Gbk.h"
#include "tests/support/WaitUntil.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

class GoodsPage : public vt::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        folder.createDatabases();
        openWindow();
        ASSERT_TRUE(connectBackup());
        // The current shop: the delivered tuser row.
        ASSERT_TRUE(connectOrders());
        form->Label61->setText(relay.base());
        form->ShopSession = "tok'1";
        ASSERT_NO_FATAL_FAILURE(showSettingsPage());
        tick(form->RadioButton1);
    }

    QStringList grid() const
    {
        QStringList out;
        for (int r = 0; r < form->DBGridEh2->rowCount(); ++r)
            out << form->DBGridEh2->item(r, 0)->text() + "/" + form->DBGridEh2->item(r, 1)->text();
        return out;
    }
    QStringList table()
    {
        QStringList out;
        vt::db::Statement q(form->ADOConnection1, "select zid,品名,简称,type,modi from jxc_citem order by id");
        while (q.next())
            out << QStringList{q.asString(0), q.asString(1), q.asString(2), q.asString(3), q.asString(4)}.join('/');
        return out;
    }

    // 刷新, then the event loop until the relay's answer has been taken in.
    void refresh()
    {
        pressOnPage(form->SpeedButton16);
        QElapsedTimer t;
        t.start();
        while (form->GoodsListCall && form->GoodsListCall->running() && t.elapsed() < 180000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    vt::test::FakeRelay relay;
};

const QString kOnSale = R"({"items_onsale_get_response":{"items":{"item":[{"num_iid":123456789012345,"title":"100%棉 T恤"},{"num_iid":"7","title":"O'Brien 帽"},{"num_iid":7,"title":"O'Brien 帽子"}]}}})";

TEST_F(GoodsPage, RefreshEditSaveAndSwitchLists)
{
    relay.reply("itemon.jsp", kOnSale);
    vt::ui::Script script;
    refresh();
    EXPECT_EQ(relay.bodyTexts("itemon.jsp"), QStringList{"sess=tok'1"});
    EXPECT_EQ(grid(), (QStringList{"100%棉 T恤/100%棉 T恤", "O'Brien 帽子/O'Brien 帽子"}));

    // A short name typed in the grid and a row by hand reach the table by key at 保存.
    form->DBGridEh2->item(1, 1)->setText("5'--");
    pressOnPage(form->SpeedButton64);
    form->DBGridEh2->item(2, 0)->setText("手工品");
    form->DBGridEh2->item(2, 1)->setText("手工");
    pressOnPage(form->SpeedButton18);
    EXPECT_EQ(table(), (QStringList{"123456789012345/100%棉 T恤/100%棉 T恤/0/1", "7/O'Brien 帽子/5'--/0/1", "/手工品/手工/2/1"}));
    EXPECT_EQ(form->GoodsChanged, 0);

    // Saving twice adds nothing; the hand-added row stays in the on-sale list.
    pressOnPage(form->SpeedButton18);
    EXPECT_EQ(table().size(), 3);
    tick(form->RadioButton1);
    EXPECT_EQ(grid().first(), "手工品/手工");

    // The item goes off the shelf: the off-shelf refresh moves its row, no second row.
    relay.reply("itemin.jsp", R"({"items_inventory_get_response":{"items":{"item":[{"num_iid":7,"title":"O'Brien 帽子"}]}}})");
    tick(form->RadioButton2);
    refresh();
    EXPECT_EQ(grid(), QStringList{"O'Brien 帽子/5'--"});
    EXPECT_EQ(form->ADOConnection1.scalar("select count(*) from jxc_citem where zid='7'").toInt(), 1);
    EXPECT_TRUE(script.texts().isEmpty());

    // 统一简称, confirmed.
    tick(form->RadioButton1);
    form->DBGridEh2->setCurrentCell(0, 1);
    script.answer(vt::ui::Yes);
    pressOnPage(form->SpeedButton69);
    EXPECT_EQ(script.texts(), QStringList{"确定把所有简称都改为\"手工\"吗？"});
    EXPECT_EQ(form->ADOConnection1.scalar("select count(*) from jxc_citem where 简称='手工'").toInt(), 2);
}

TEST_F(GoodsPage, FailedRefreshesChangeNothing)
{
    relay.reply("itemon.jsp", kOnSale);
    refresh();
    const QStringList before = table();
    struct Case {
        const char* what;
        std::function<void()> reply;
        QStringList shown;
    };
    const Case cases[] = {
        // A refused token opens the authorisation window (TForm6) after the message.
        {"refusal", [&] { relay.reply("itemon.jsp", "error_response: invalid session"); },
         {"店铺首次使用或授权已失效，需在基础设置中获取授权！", "TForm6"}},
        {"network failure", [&] { relay.replyStatus("itemon.jsp", 500); }, {"数据获取失败！请检查网络是否已连接？"}},
        {"broken reply", [&] { relay.reply("itemon.jsp", "{\"num_iid\":["); }, {"结构错误"}},
        {"nested 5,000 deep", [&] { relay.reply("itemon.jsp", "{\"num_iid\":" + QString(5000, u'[') + QString(5000, u']') + "}"); },
         {"结构错误"}},
        {"no goods of that kind", [&] { relay.reply("itemon.jsp", "{\"total_results\":0}"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.reply();
        vt::ui::Script script;
        refresh();
        EXPECT_EQ(script.texts(), c.shown);
        EXPECT_EQ(table(), before);
        EXPECT_EQ(grid().size(), 2);
    }
}

TEST_F(GoodsPage, WithoutAShopNameRefreshAsksForAuthorisation)
{
    TForm14 progress;
    Form14 = &progress;
    QToolButton* grant = form->SpeedButton7;
    ASSERT_TRUE(grant);
    int pressed = 0;
    // Only counts: the authorisation window itself is another page's.
    grant->disconnect();
    QObject::connect(grant, &QToolButton::clicked, [&] { ++pressed; });
    relay.reply("itemon.jsp", kOnSale);

    form->ADOConnection2.exec("update tuser set 用户名=''");
    form->ADOTable1.requery();
    vt::ui::Script script;
    refresh();
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(script.texts().isEmpty());
    EXPECT_TRUE(relay.requests().isEmpty());
    EXPECT_FALSE(progress.isVisible());

    // With a name the list is fetched and the progress window is closed again.
    form->ADOConnection2.exec("update tuser set 用户名='shop1'");
    form->ADOTable1.requery();
    refresh();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(grid().size(), 2);
    EXPECT_FALSE(progress.isVisible());
    pressOnPage(form->SpeedButton18);
    EXPECT_FALSE(progress.isVisible());
    Form14 = nullptr;
}

TEST_F(GoodsPage, AKeyInTheShortNameColumnTicksShortNames)
{
    relay.reply("itemon.jsp", kOnSale);
    refresh();
    form->DBGridEh2->setCurrentCell(0, 0);
    auto press = [this](int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(form->DBGridEh2, &e);
    };
    press(Qt::Key_Right);
    EXPECT_FALSE(form->CheckBox84->isChecked()); // the key arrived in the name column
    press(Qt::Key_Down);
    EXPECT_TRUE(form->CheckBox84->isChecked());
    EXPECT_EQ(form->ContentsOptionsChanged, 1);
}

TEST_F(GoodsPage, DeleteRemovesTheRowAtOnce)
{
    relay.reply("itemon.jsp", kOnSale);
    refresh();
    form->DBGridEh2->setCurrentCell(0, 0);
    pressOnPage(form->SpeedButton66);
    EXPECT_EQ(grid(), QStringList{"O'Brien 帽子/O'Brien 帽子"});
    EXPECT_EQ(table(), QStringList{"7/O'Brien 帽子/O'Brien 帽子/0/1"});
}

TEST_F(GoodsPage, RefreshNeverHoldsTheWindowWhileTheRelayIsSlow)
{
    // The relay holds its answer until the test lets it go: the presses come back while it is
    // still held, so neither waited for it on the window's thread.
    const auto answer = std::make_shared<vt::test::ReplyGate>();
    answer->close();
    struct Release {
        std::shared_ptr<vt::test::ReplyGate> gate;
        ~Release() { gate->open(); }
    } atEnd{answer};
    relay.server().on("POST", "/ordhub/qx/itemon.jsp", [answer](const vt::test::HttpRequest&) {
        answer->pass();
        return vt::test::HttpReply::bytes(vt::text::toGbk(kOnSale));
    });
    pressOnPage(form->SpeedButton16);
    pressOnPage(form->SpeedButton16); // a second press while asking sends nothing
    ASSERT_TRUE(vt::test::waitUntil([&] { return answer->waiting() == 1; }));
    EXPECT_TRUE(form->GoodsListCall->running());
    answer->open();
    ASSERT_TRUE(vt::test::waitUntil([&] { return !form->GoodsListCall->running(); }));
    EXPECT_EQ(relay.bodyTexts("itemon.jsp").size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid(), (QStringList{"100%棉 T恤/100%棉 T恤", "O'Brien 帽子/O'Brien 帽子"}));
}

// A short name typed in the grid is written before 刷新 reads the list anew, not lost with the old grid.
TEST_F(GoodsPage, AShortNameTypedBeforeARefreshIsKept)
{
    relay.reply("itemon.jsp", kOnSale);
    refresh();
    form->DBGridEh2->item(1, 1)->setText("帽");
    relay.reply("itemon.jsp", kOnSale);
    vt::ui::Script script;
    refresh();
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(grid(), (QStringList{"100%棉 T恤/100%棉 T恤", "O'Brien 帽子/帽"}));
    EXPECT_TRUE(table().contains("7/O'Brien 帽子/帽/0/1")) << table().join('|').toStdString();
}

// 基础设置 opened on a goods table that cannot be read: the seller is told, and the list stays empty.
class UnreadableGoods : public vt::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        folder.createDatabases();
        openWindow();
        ASSERT_TRUE(connectBackup());
        ASSERT_TRUE(connectOrders());
        form->ADOConnection1.execNative("alter table jxc_citem rename to jxc_citem_gone");
    }
};

TEST_F(UnreadableGoods, OpeningTheSettingsPageSaysSo)
{
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(showSettingsPage());
    ASSERT_EQ(script.shown().size(), 1) << script.texts().join('|').toStdString();
    EXPECT_EQ(script.shown().first().kind, vt::ui::Shown::Error);
    EXPECT_TRUE(script.texts().first().contains("jxc_citem")) << script.texts().first().toStdString();
    EXPECT_EQ(form->DBGridEh2->rowCount(), 0);
}

} // namespace

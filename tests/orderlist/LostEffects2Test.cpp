// The goods group of the basic-settings page when the backup file refuses the write: 刷新, 保存
// and 删除 tell the seller why, and the stored list stays as it was.
#include "OrderListFixture.h"
#include "app/TForm1.h"
#include "orderlist/PeerCall.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString kOnSale = QStringLiteral(
    R"({"items_onsale_get_response":{"items":{"item":[{"num_iid":1001,"title":"纯棉短袖T恤"},{"num_iid":1002,"title":"帆布包"}]}}})");

// The list with a third article, which storing it adds.
const QString kOnSaleMore = QStringLiteral(
    R"({"items_onsale_get_response":{"items":{"item":[{"num_iid":1001,"title":"纯棉短袖T恤"},{"num_iid":1002,"title":"帆布包"},{"num_iid":1003,"title":"保温杯"}]}}})");

class GoodsWriteRefused : public vt::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        folder.createDatabases();
        openWindow();
        ASSERT_TRUE(connectBackup());
        ASSERT_TRUE(connectOrders());
        form->Label61->setText(relay.base());
        form->ShopSession = "tok1";
        form->resize(1024, 700);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->windowHandle()));
        form->PageControl1->setCurrentWidget(form->TabSheet3); // 基础设置
    }

    // 刷新 pressed, then the event loop until the relay's answer has been taken in.
    void refresh()
    {
        vt::test::press(form->SpeedButton16);
        ASSERT_TRUE(vt::test::waitUntil([this] { return form->GoodsListCall && !form->GoodsListCall->running(); }));
        QCoreApplication::processEvents();
    }

    QStringList table()
    {
        QStringList out;
        vt::db::Statement q(form->ADOConnection1, "select 品名,简称 from jxc_citem order by id");
        while (q.next())
            out << q.asString(0) + "/" + q.asString(1);
        return out;
    }

    void refuse(const char* on, bool refused)
    {
        form->ADOConnection1.execNative(
            refused ? QStringLiteral("create trigger refuse before %1 on jxc_citem begin select raise(abort,'磁盘写入被拒绝'); end")
                          .arg(QLatin1String(on))
                    : QStringLiteral("drop trigger refuse"));
    }

    vt::test::FakeRelay relay;
};

TEST_F(GoodsWriteRefused, RefreshAndSaveTellWhyAndKeepTheList)
{
    relay.always("itemon.jsp", kOnSale);
    ASSERT_NO_FATAL_FAILURE(refresh());
    const QStringList before = table();
    ASSERT_EQ(before, (QStringList{"纯棉短袖T恤/纯棉短袖T恤", "帆布包/帆布包"}));
    enum Press { Refresh, Save, Delete };
    const struct {
        const char* what;
        const char* refused; // the write the file refuses
        Press press;         // 刷新; 保存 after an edit; 删除 of the first row
    } cases[] = {
        {"the fetched list stored", "insert", Refresh},
        {"the grid written before the fetch", "update", Refresh},
        {"the edited grid saved", "update", Save},
        {"the row deleted", "delete", Delete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        refuse(c.refused, true);
        vt::ui::Script script;
        if (c.press == Save) {
            form->DBGridEh2->item(0, 1)->setText(QStringLiteral("T恤"));
            vt::test::press(form->SpeedButton18); // 保存
        } else if (c.press == Delete) {
            form->DBGridEh2->setCurrentCell(0, 0);
            vt::test::press(form->SpeedButton66); // 删除
            EXPECT_EQ(form->DBGridEh2->rowCount(), 2) << "the row left the list but stayed in the file";
        } else {
            relay.reply("itemon.jsp", kOnSaleMore);
            ASSERT_NO_FATAL_FAILURE(refresh());
        }
        EXPECT_TRUE(script.texts().join('|').contains(QStringLiteral("磁盘写入被拒绝"))) << script.texts().join('|').toStdString();
        EXPECT_EQ(table(), before);
        refuse(c.refused, false);
    }
}

} // namespace

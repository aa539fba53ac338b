// The cloud-print preview window in the program as it starts, against a fake print component:
// without a window manager it has no frame to close it by, so its own 关闭 and Esc close it.
#include "FakeCloudComponent.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include "platform/db/Database.h"
#include "orderlist/OrderGridModel.h"
#include "platform/text/DateText.h"
#include "platform/text/Clock.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QTableView>
#include <QTest>
#include <QWindow>

namespace {

using vt::test::FakeComponent;

// Runs the started program against a fake print component, opens the cloud preview from the main
// window and closes it in two ways. The program folder is first given one courier template, one
// order and the component's settings; SetUp then queries and selects that order. openPreview
// presses the preview button and hands the window to the test.
class CloudPreviewStarted : public vt::test::ShownProgram {
protected:
    // Created with the fixture and not in SetUp, because prepareFolder writes its port into the
    // settings.
    std::unique_ptr<FakeComponent> component = std::make_unique<FakeComponent>();

    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("insert into report (name,[group],id,[index],sort,gname,code,numbo,visible,默认,did) "
               "values ('顺丰菜鸟','热敏','cn7',-1,7,'顺丰菜鸟','SF','',-1,false,'101')");
        c.exec("update tuser set 快递='SF',地址='北京路1号',姓名='店主',手机='13900000000'");
        // Leaves the order inserted next as the only one, which the row count of 1 in SetUp relies
        // on.
        c.exec("delete from shou");
        c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,creatime,pay_time,姓名,手机,省,城市,区,详细地址,地址,"
               "品名,数量,内件信息,快递单号) values ('E1','E1',1,1,0,0,'等待发货',:t,:t,'钱十','13800000001','浙江省','杭州市',"
               "'西湖区','文三路1号','浙江省 杭州市 西湖区 文三路1号','商品',1,'商品*1','SF-E1')",
               {{":t", vt::text::dateTimeText(vt::text::Clock::now())}});
        // The same courier name is used here, in the report row and in the check of the selected
        // caption; changing one alone breaks the selection.
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 1);
        ini.writeString("sec", "item0", QStringLiteral("顺丰菜鸟"));
        ini.writeInteger("cloudprint", "port", component->port());
        ini.writeString("cloudprint", "folder", pf.file("cn/CNPrintClient"));
        ini.writeInteger("cloudprint", "timeout", 30);
        ini.writeString("cloudprint", "host", "cloudprint.example");
        ini.writeString("cloudprint", "customarea", "123456");
        // The output folder lies beside CNPrintClient, not inside it.
        QDir().mkpath(pf.file("cn/output/p"));
        component->previewReply = R"({"cmd":"print","previewImage":["http://127.0.0.1:13528/p/1.jpg"],"taskStatus":"rendered"})";
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        // A fatal assertion only leaves the function it stands in, so a failed start would
        // otherwise run on into Form1.
        if (HasFatalFailure())
            return;
        Form1->CheckBox48->setChecked(false);
        vt::test::press(Form1->SpeedButton22); // 查询
        ASSERT_EQ(Form1->GridRowCount(), 1);
        Form1->DBGridEh1->setCurrentIndex(Form1->DBGridEh1->model()->index(0, 1));
        ASSERT_EQ(Form1->SelectedCourierCaption(), QStringLiteral("顺丰菜鸟"));
        // Drops messages from the start and the query, so the empty list expected at the end
        // speaks for the preview alone.
        script.clear();
    }

    void TearDown() override
    {
        // The base teardown runs while the component still exists; only then is the component
        // destroyed.
        StartedProgram::TearDown();
        component.reset();
    }

    // 快递单预览: the cloud preview window, once it shows.
    QWidget* openPreview()
    {
        // The test expects the same window object to be shown again, so a visible window is not
        // enough: a command beyond this count proves that the new press reached the component.
        const int asked = int(component->frames.size());
        vt::test::press(Form1->SpeedButton8);
        QWidget* preview = nullptr;
        vt::test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("CloudPreview") && w->isVisible())
                    preview = w;
            return preview && component->frames.size() > asked;
        });
        // Null when no preview became visible within the wait; the caller has to check.
        return preview;
    }
};

TEST_F(CloudPreviewStarted, ClosesWithItsOwnButtonAndWithEsc)
{
    QWidget* preview = openPreview();
    ASSERT_NE(preview, nullptr) << script.texts().join('|').toStdString();
    EXPECT_TRUE(component->frames.last().contains(R"("preview":true)")) << component->frames.last().toStdString();
    // Mouse and key events need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview->windowHandle()));

    // 关闭, pressed with the mouse.
    QAbstractButton* close = nullptr;
    for (QAbstractButton* b : preview->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("关闭") && b->isVisible())
            close = b;
    ASSERT_NE(close, nullptr) << "the cloud preview has no 关闭";
    // A window reaching below the usable screen area could put its bottom edge out of the mouse's
    // reach.
    EXPECT_LE(preview->frameGeometry().bottom(), preview->screen()->availableGeometry().bottom());
    vt::test::press(close);
    EXPECT_TRUE(vt::test::waitUntil([&] { return !preview->isVisible(); }));

    // Esc, typed into the window (its browser holds the keyboard).
    ASSERT_EQ(openPreview(), preview);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview->windowHandle()));
    QTest::keyClick(preview->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(vt::test::waitUntil([&] { return !preview->isVisible(); }));
    // Neither opening nor closing may have raised a message.
    EXPECT_EQ(script.texts(), QStringList()) << script.texts().join('|').toStdString();
}

} // namespace

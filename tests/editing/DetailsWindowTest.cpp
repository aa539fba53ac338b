// The order-details window as the order list drives it: filled for the row under the cursor and
// refilled while it shows, the buyer's online state and chat page, the couriers that reach the
// address, dragging the borderless window, and the flag pressed lit in its colour.
#include "app/TForm1.h"
#include "editing/TForm7.h"
#include "orderlist/OrderGridModel.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <functional>
#include <QCoreApplication>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>
#include <QWindow>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/PreparedBrowser.h"

using vt::test::press;
using vt::test::waitUntil;

using vt::test::HttpReply;
using vt::test::HttpRequest;

namespace {

class DetailsWindowTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer web;
    vt::ui::Script script;
    vt::db::Connection db;
    QByteArray status = "1";

    void SetUp() override
    {
        pf.createDatabases();
        QFile::copy(vt::test::sourceDir() + "/data/wangw.dbc", pf.file("wangw.dbc"));
        ASSERT_TRUE(web.start());
        web.on("POST", "/muliuserstatus.aw", [this](const HttpRequest&) { return HttpReply::bytes(status); });
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("messenger", "host", web.baseUrl());
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        for (const char* tid : {"A", "B"})
            db.exec("insert into shou (tid,订单号,gid,昵称,姓名,省,城市,区,town,详细地址,品名,数量,单价,付款总额,旗帜) "
                    "values (:t,:t,0,:nick,'王五','浙江省','杭州市','西湖区','文新街道','文新街道文三路1号',:item,2,5,10,3)",
                    {{":t", QString(tid)}, {":nick", QString(tid) + "_buyer"}, {":item", QStringLiteral("品") + tid}});
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        Form1->ServerBaseUrl = web.baseUrl() + "/ordhub/";
        ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
        Form1->orders().rows().setConnection(&Form1->ADOConnection2);
        Form1->orders().rows().setSql("select * from shou order by id");
        Form1->orders().rows().open();
        Form1->FillGridTable();
        ASSERT_TRUE(Form7 && Form1->OrderDetailsWindow == Form7);
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->windowHandle()));
    }
    void TearDown() override
    {
        delete Form1;
        Form1 = nullptr;
        EXPECT_EQ(Form7, nullptr);
    }
    // A press on the row in the order list, past the tick column.
    void clickRow(int row)
    {
        QTableView* grid = Form1->DBGridEh1;
        const QModelIndex i = Form1->DBGridEh1->model()->index(row, 2);
        grid->scrollTo(i);
        vt::test::press(grid->viewport(), grid->visualRect(i).center());
        ASSERT_EQ(grid->currentIndex().row(), row);
    }
    int statusRequests() const { return int(web.requests("/muliuserstatus.aw").size()); }
    static bool online() { return Form7->SpeedButton17->property("online").toBool(); }
};

TEST_F(DetailsWindowTest, TheListFillsTheWindowAndRefillsItWhileItShows)
{
    // The main window finds its own controls by name; none of this window's answers instead.
    for (const QObject* o : Form7->findChildren<QWidget*>())
        EXPECT_TRUE(o->objectName().isEmpty() || o->objectName().startsWith("qt_")) << o->objectName().toStdString();
    press(Form1->SpeedButton17);
    ASSERT_TRUE(Form7->isVisible());
    EXPECT_EQ(Form7->Edit1->text(), "A");
    EXPECT_EQ(Form7->Edit9->text(), "文三路1号");
    EXPECT_EQ(Form7->Flag, 3);
    ASSERT_EQ(Form7->Goods->rowCount(), 1);
    EXPECT_EQ(Form7->Goods->item(0, 1)->text(), "品A");
    EXPECT_EQ(Form7->Goods->item(0, 5)->text(), "10.00");
    EXPECT_EQ(Form7->Summary[4]->text(), "实收：10.00");
    EXPECT_EQ(statusRequests(), 0);

    // Another row: refilled, without asking the status service while the box is clear.
    Form7->Memo1->setPlainText("old");
    clickRow(1);
    EXPECT_EQ(Form7->Edit1->text(), "B");
    EXPECT_TRUE(Form7->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(statusRequests(), 0);

    // Ticking the box asks for the shown buyer; so does each later row while it stays ticked.
    // The answers come from a worker thread.
    status = "0";
    Form7->CheckBox1->setChecked(true);
    ASSERT_TRUE(waitUntil([&] { return statusRequests() == 1; }));
    EXPECT_EQ(web.requests("/muliuserstatus.aw")[0].body, "beginnum=0&site=cntaobao&uids=B_buyer");
    EXPECT_FALSE(online());
    status = "1";
    clickRow(0);
    EXPECT_EQ(Form7->Edit1->text(), "A");
    ASSERT_TRUE(waitUntil([&] { return statusRequests() == 2 && online(); }));
    status = "0";
    Form7->CheckBox1->setChecked(false);
    EXPECT_TRUE(online());
    EXPECT_EQ(statusRequests(), 2);

    // Hidden, the window is left alone.
    press(Form7->SpeedButton3);
    clickRow(1);
    EXPECT_EQ(Form7->Edit1->text(), "A");
}

TEST_F(DetailsWindowTest, ChatPageGetsTheBuyerWhateverTheNameHolds)
{
    press(Form1->SpeedButton17);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form7->windowHandle()));
    const QString buyers[] = {"tb_buyer", "O'Brien&x=1#</script>+ 100%棉\\"};
    int loads = 0;
    QObject watching;
    for (const QString& b : buyers) {
        SCOPED_TRACE(b.toStdString());
        script.clear();
        Form7->Edit4->setText(b);
        const int before = loads;
        vt::test::press(Form7->SpeedButton17); // the chat button
        // The browser is made on the first press; its page loads after the press.
        if (before == 0)
            QObject::connect(Form7->CppWebBrowser1, &vt::browser::BrowserView::loadFinished, &watching, [&] { ++loads; });
        ASSERT_TRUE(waitUntil([&] { return loads > before; })) << "the chat page did not load";
        // The chat address is handed to the desktop's messenger as the page loads.
        ASSERT_TRUE(waitUntil([&] { return !script.opened().isEmpty(); }))
            << "the chat address was not handed to the messenger";
        const QUrl u(script.opened().first());
        EXPECT_EQ(u.scheme(), "aliim");
        EXPECT_EQ(QUrlQuery(u).queryItemValue("touid", QUrl::FullyDecoded), "cntaobao" + b);
        EXPECT_EQ(Form7->CppWebBrowser1->address().section('?', 0, 0), QUrl::fromLocalFile(pf.file("wangw.dbc")).toString());
    }
    // The browser lies outside the window's visible area.
    EXPECT_FALSE(Form7->rect().intersects(Form7->CppWebBrowser1->geometry()));
}

TEST_F(DetailsWindowTest, ReachingCarriersForTheShownAddress)
{
    db.exec("update report set cid='77',visible=true,[index]=0 where name='圆通快递'");
    web.on("POST", "/ordhub/reacha.jsp", [](const HttpRequest&) { return HttpReply::bytes("77,1,;"); });
    press(Form1->SpeedButton17);
    press(Form7->SpeedButton18);
    ASSERT_EQ(web.requests("/ordhub/reacha.jsp").size(), 1);
    EXPECT_TRUE(vt::text::fromGbk(web.requests("/ordhub/reacha.jsp")[0].body).startsWith("adr=杭州市西湖区文新街道&"));
    EXPECT_TRUE(Form7->Memo1->toPlainText().startsWith("圆通 ")) << Form7->Memo1->toPlainText().toStdString();

    web.stop();
    press(Form7->SpeedButton18);
    EXPECT_TRUE(script.wasShown("请检查网络是否已连接？"));
    EXPECT_TRUE(Form7->Memo1->toPlainText().isEmpty());
}

TEST_F(DetailsWindowTest, TitleDragsTheWindow)
{
    press(Form1->SpeedButton17);
    const QPoint start = Form7->pos();
    // Points of the title picture, in its window as it stands now.
    QWindow* window = Form7->windowHandle();
    const auto at = [](QPoint local) { return Form7->Image10->mapTo(Form7, local); };
    // The pointer moves on the screen; the button comes up where the pointer is.
    const QPoint released = Form7->Image10->mapToGlobal(QPoint(80, 25));
    QTest::mousePress(window, Qt::LeftButton, {}, at({50, 5}));
    QTest::mouseMove(window, at({80, 25}));
    QTest::mouseRelease(window, Qt::LeftButton, {}, Form7->mapFromGlobal(released));
    EXPECT_EQ(Form7->pos(), start + QPoint(30, 20));
    // A move with no button down, and a drag with the right button, leave it where it is.
    QTest::mouseMove(window, at({120, 25}));
    QTest::mousePress(window, Qt::RightButton, {}, at({50, 5}));
    QTest::mouseMove(window, at({90, 45}));
    QTest::mouseRelease(window, Qt::RightButton, {}, at({90, 45}));
    EXPECT_EQ(Form7->pos(), start + QPoint(30, 20));
}

// The window on order A, whose flag is the third: only that flag shows its colour. A press on the
// first flag lights it and greys the third; a second press greys it again.
TEST_F(DetailsWindowTest, ThePressedFlagIsLitInItsColour)
{
    press(Form1->SpeedButton17);
    ASSERT_TRUE(Form7->isVisible());
    // The flags drawn in their own colours, as "01000" (lit or grey, by flag).
    auto lit = [] {
        QString out;
        for (int k = 0; k < 5; ++k) {
            QToolButton* flag = Form7->Flags[k];
            const QColor colour(QString::fromLatin1(TForm7::FlagColours[k]));
            const QImage image = flag->grab().toImage();
            bool found = false;
            for (int y = 0; y < image.height() && !found; ++y)
                for (int x = 0; x < image.width() && !found; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    found = qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 60;
                }
            out += found ? '1' : '0';
        }
        return out.toStdString();
    };
    EXPECT_EQ(lit(), "00100");
    press(Form7->Flags[0]);
    EXPECT_EQ(lit(), "10000");
    press(Form7->Flags[0]);
    EXPECT_EQ(lit(), "00000");
}

} // namespace

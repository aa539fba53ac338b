// The pictures in docs/, made from the program as it starts, on a 1024x768 screen, with a few
// orders in it. Runs only when VT_WRITE_DOCS is set (scripts/docs-pictures.sh sets it); the files
// go to VT_DOCS_DIR when that is set, else to docs/.
#include "app/TForm17.h"
#include "download/TForm19.h"
#include "download/TForm6.h"
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"
#include "transfer/HistoryGrid.h"
#include "platform/text/Clock.h"
#include "tests/support/BuildPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An empty VT_DOCS_DIR counts as unset. The folder is made if missing, and the result ends in a
// slash so that a file name can follow directly.
QString docsDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("VT_DOCS_DIR") ? vt::test::sourceDir() + "/docs"
                                                                    : qEnvironmentVariable("VT_DOCS_DIR");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/');
}

// Runs the event loop for at least the given time, with no condition that ends it sooner. The
// do-while handles events once even for 0 ms.
void settle(int ms = 300)
{
    QElapsedTimer t;
    t.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    while (t.elapsed() < ms);
}

using vt::test::waitUntil;

// The window's picture with the pointer gone from the windows: it moves over what it last stood on,
// then leaves as the platform tells it, so no button shows the hover of the last press.
void save(QWidget* w, const char* name)
{
    // The mouse move and the Leave event both go to the window handle, so windows that are hidden
    // or have no handle yet are passed over.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !top->windowHandle())
            continue;
        for (QWidget* c : top->findChildren<QWidget*>())
            if (c->underMouse() && c->isVisible())
                QTest::mouseMove(top->windowHandle(), c->mapTo(top, c->rect().center()));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(top->windowHandle(), &leave);
    }
    // The repaint that follows the Leave event needs the event loop to run before the picture is
    // taken.
    settle();
    // grab renders the widget itself and not the screen, so another window lying over it does not
    // show.
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull()) << name;
    EXPECT_TRUE(shot.save(docsDir() + QString::fromLatin1(name))) << name;
}

// Starts the program on a fixed set of orders for one test that walks through its windows.
// prepareFolder supplies the orders, the local seller page, the help page and the login handler.
class DocsPictures : public vt::test::StartedProgram {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the program is not started and the test body does not
        // run.
        if (qEnvironmentVariableIsEmpty("VT_WRITE_DOCS"))
            GTEST_SKIP() << "VT_WRITE_DOCS not set";
        StartedProgram::SetUp();
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skip in SetUp; without this check the base class
        // would take down a program that was not started.
        if (qEnvironmentVariableIsEmpty("VT_WRITE_DOCS"))
            return;
        StartedProgram::TearDown();
    }

    // The shop platform's seller pages, served on this machine: the sold-items list asks a
    // seller who is not logged in to log in, as the platform does.
    vt::test::FakeHttpServer sellerPages;

    void prepareFolder() override
    {
        ASSERT_TRUE(sellerPages.start());
        sellerPages.on("GET", "/trade/itemlist/list_sold_items.htm", [](const vt::test::HttpRequest&) {
            // The page declares charset gbk, so its bytes are converted to match; as UTF-8 its
            // Chinese text would come out garbled.
            return vt::test::HttpReply::bytes(vt::text::toGbk(QStringLiteral(
                "<!DOCTYPE html><html><head><meta charset='gbk'><meta name='assets' content='g.alicdn.com'>"
                "<style>body{margin:0;font-family:'WenQuanYi Micro Hei';background:#f3f5f8}"
                ".top{background:#fff;border-bottom:1px solid #e4e7ec;padding:14px 32px;font-size:20px;color:#ff5000}"
                ".box{width:340px;margin:70px auto;background:#fff;border:1px solid #e4e7ec;border-radius:6px;padding:28px 32px}"
                "h2{margin:0 0 20px;font-size:18px;color:#333}label{display:block;color:#666;font-size:13px;margin:12px 0 6px}"
                "input{width:100%;box-sizing:border-box;height:36px;border:1px solid #ccd;border-radius:4px;padding:0 10px}"
                "button{margin-top:22px;width:100%;height:40px;border:0;border-radius:4px;background:#ff5000;color:#fff;"
                "font-size:16px}p{color:#999;font-size:12px;margin-top:14px}</style></head><body>"
                "<div class='top'>卖家中心</div><div class='box'><h2>账号登录</h2>"
                "<label>账号名/手机号</label><input value='小店'><label>登录密码</label><input type='password' value='123456'>"
                "<button>登 录</button><p>登录后，程序自动读取待发货的订单。</p></div></body></html>")));
        });
        {
            // All four browser addresses lead to the local server, so the pictures do not depend
            // on the public platform.
            vt::text::IniFile ini(pf.file("vsxut.dba"));
            ini.writeString("browser", "trade", sellerPages.baseUrl());
            ini.writeString("browser", "tradeplain", sellerPages.baseUrl());
            ini.writeString("browser", "login", sellerPages.baseUrl() + "/login");
            ini.writeString("browser", "seller", sellerPages.baseUrl() + "/seller");
        }
        // The login as it shows, before it is answered the way every start-up test answers it.
        script.onModal("TForm15", [](QDialog* d) {
            // Taken before the password is filled in and the button pressed, so the picture shows
            // the window as it opens. The handler then hands back the result that the press left
            // in the dialog.
            save(d, "login.png");
            Form15->Edit2->setText(vt::orderlist::defaultPassword());
            press(Form15->SpeedButton1);
            return d->result();
        });
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        // Orders already in the table go first, leaving just the eight below. The update after it
        // has no where clause and so sets the sender in every row of tuser.
        c.exec("delete from shou");
        c.exec("update tuser set 用户名='小店',姓名='陈店主',手机='13700000000',省='浙江省',城市='杭州市',区县='西湖区',"
               "详址='文三路100号'");
        // minutes is the age of the payment, counted back from now. A nonzero outb also gives the
        // order a courier, a waybill number and a print time.
        struct Order { const char* tid; const char* nick; const char* name; const char* mobile; const char* city;
                       const char* address; const char* item; int count; double amount; int outb; int minutes; };
        const Order orders[] = {
            {"3501001", "tb_lily", "林丽", "13800000001", "杭州市", "西湖区文三路1号", "纯棉T恤 白色 L", 2, 118, 0, 30},
            {"3501002", "tb_mike", "王明", "13900000002", "宁波市", "海曙区中山西路8号", "牛仔裤 32码", 1, 159, 0, 55},
            {"3501003", "tb_anna", "张安娜", "13600000003", "温州市", "鹿城区人民路66号", "帆布鞋 38", 1, 89, 0, 80},
            {"3501004", "tb_zhou", "周杰", "13500000004", "嘉兴市", "南湖区中山路12号", "棒球帽 黑色", 3, 87, 0, 120},
            {"3501005", "tb_sun", "孙悦", "13300000005", "绍兴市", "越城区解放路20号", "双肩包 灰色", 1, 199, 0, 150},
            {"3500901", "tb_qian", "钱程", "13200000006", "湖州市", "吴兴区凤凰路3号", "纯棉T恤 黑色 M", 1, 59, 1, 600},
            {"3500902", "tb_wu", "吴桐", "13100000007", "杭州市", "拱墅区湖墅南路9号", "牛仔裤 30码", 2, 318, 1, 700},
            {"3500903", "tb_zheng", "郑好", "13000000008", "金华市", "婺城区八一南街5号", "帆布鞋 40", 1, 89, 1, 800},
        };
        const QDateTime now = vt::text::Clock::now();
        for (const Order& o : orders) {
            // The oldest order is 800 minutes back, or 13 h 20 min, so on a run before 13:20 it
            // was paid the day before.
            const QDateTime paid = now.addSecs(-60 * o.minutes);
            // One bound value can fill several columns, as :p does for 手机 and 电话. Order 3500901
            // gets 快递单号 YT73500901, 内件信息 纯棉T恤 黑色 M*1 and a print time 300 seconds after payment;
            // an order with outb 0 gets 0.0 there.
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,昵称,buyer_nick,姓名,手机,电话,省,城市,地址,"
                   "详细地址,品名,内件信息,数量,总数量,付款总额,pay_time,paytime,creatime,printime,statu,快递,快递单号,快单打印) values "
                   "(:t,:t,1,1,0,:o,:n,:n,:m,:p,:p,'浙江省',:c,:a,:a,:i,:ii,:q,:q,:y,:pay,:pay,:pay,:pr,'等待发货',:k,:w,:f)",
                   {{":t", QString::fromUtf8(o.tid)}, {":o", o.outb}, {":n", QString::fromUtf8(o.nick)},
                    {":m", QString::fromUtf8(o.name)}, {":p", QString::fromUtf8(o.mobile)}, {":c", QString::fromUtf8(o.city)},
                    {":a", QStringLiteral("浙江省 ") + QString::fromUtf8(o.city) + QLatin1Char(' ') + QString::fromUtf8(o.address)},
                    {":i", QString::fromUtf8(o.item)},
                    {":ii", QString::fromUtf8(o.item) + QStringLiteral("*") + QString::number(o.count)},
                    {":q", o.count}, {":y", o.amount}, {":pay", vt::text::dateTimeText(paid)},
                    {":pr", o.outb ? QVariant(vt::db::toOleDate(paid.addSecs(300))) : QVariant(0.0)},
                    {":k", o.outb ? QStringLiteral("圆通快递") : QString()},
                    {":w", o.outb ? QStringLiteral("YT7%1").arg(QString::fromUtf8(o.tid)) : QString()}, {":f", o.outb != 0}});
        }
        QDir().mkpath(pf.file("help"));
        pf.writeFile("help/help.html",
                     QStringLiteral("<html><head><meta charset='utf-8'><style>body{font-family:'WenQuanYi Micro Hei';margin:24px}"
                                    "h1{color:#2668b2;font-size:22px}li{margin:6px 0}</style></head><body>"
                                    "<h1>Vantrel 使用帮助</h1><ol><li>在「基础设置」中填写寄件信息并获取授权。</li>"
                                    "<li>在「订单处理」中点击「下载」获取订单，勾选后打印快递单。</li>"
                                    "<li>打印后的订单可在「打印记录」中按日期查询。</li></ol></body></html>")
                         .toUtf8());
    }
};

// One started program serves all the pictures, so the order of steps matters: each begins with the
// page and windows the last one left. Handlers for modal dialogs are set before the press that
// opens them, since the dialog holds up that press until it closes.
TEST_F(DocsPictures, EveryPictureFromTheStartedProgram)
{
    Form1->resize(1024, 768);
    Form1->show();
    settle(600);
    save(Form1, "mainwindow-1024.png");

    // The order list with a row chosen and two ticked.
    if (Form1->DBGridEh1->model() && Form1->DBGridEh1->model()->rowCount() > 2) {
        // Rows and columns count from 0, so this chooses the second order; the guard asks for at
        // least three rows.
        Form1->DBGridEh1->setCurrentIndex(Form1->DBGridEh1->model()->index(1, 2));
    }
    save(Form1, "mainwindow.png");

    press(Form1->SpeedButton2);
    save(Form1, "settings-page.png");

    press(Form1->SpeedButton3);
    press(Form1->SpeedButton31); // 查询
    // The picture waits until HistoryWorker is null again; taken straight after the press, it
    // could show the list before the query is done.
    waitUntil([] { return !Form1->HistoryWorker; });
    save(Form1, "history-page.png");

    press(Form1->SpeedButton44);
    press(Form1->SpeedButton49); // 销售排名 with its chart
    press(Form1->SpeedButton50); // 最近7天
    press(Form1->SpeedButton48); // 查询
    waitUntil([] { return !Form1->StatisticsWorker; });
    save(Form1, "statistics-page.png");

    press(Form1->SpeedButton21);
    save(Form1, "extension-page.png");

    press(Form1->SpeedButton26);
    if (Form1->CppWebBrowser2) {
        bool loaded = false;
        QObject::connect(Form1->CppWebBrowser2, &vt::browser::BrowserView::loadFinished, [&] { loaded = true; });
        waitUntil([&] { return loaded; });
        settle(800);
    }
    save(Form1, "help-page.png");

    press(Form1->SpeedButton1);
    settle();

    // 订单录入 with a recipient typed in.
    press(Form1->SpeedButton58);
    ASSERT_NE(Form10, nullptr);
    Form10->Memo1->setPlainText(QStringLiteral("浙江省杭州市西湖区文三路100号 林丽 13800000001"));
    press(Form10->SpeedButton4); // 识别
    // Set after 识别 has run, so the picture shows this province, city, district and street whatever
    // was recognised in the memo.
    Form10->ComboBox1->setEditText(QStringLiteral("浙江省"));
    Form10->ComboBox2->setEditText(QStringLiteral("杭州市"));
    Form10->ComboBox3->setEditText(QStringLiteral("西湖区"));
    Form10->Edit9->setText(QStringLiteral("文三路100号"));
    Form10->ComboBox5->setEditText(QStringLiteral("纯棉T恤 白色 L"));
    Form10->Edit17->setText(QStringLiteral("59"));
    Form10->Edit3->setText(QStringLiteral("2"));
    save(Form10, "order-entry.png");
    script.answer(vt::ui::No); // the order shown is not stored
    press(Form10->SpeedButton10);

    // 详单 of the current order.
    press(Form1->SpeedButton17);
    // When the window did not open, its picture is left out without failing the test.
    if (Form7 && Form7->isVisible())
        save(Form7, "order-details.png");
    if (Form7)
        Form7->hide();

    // The courier template window.
    press(Form1->SpeedButton6);
    if (Form2 && Form2->isVisible()) {
        save(Form2, "template-window.png");
        press(Form2->SpeedButton5);
    }

    // 快递单打印 asks for the printer.
    script.onModal("TForm5", [](QDialog* d) {
        // Fits the dialog to its contents before the picture. Rejected then ends it as cancelled.
        d->adjustSize();
        save(d, "print-dialog.png");
        return int(QDialog::Rejected);
    });
    press(Form1->SpeedButton5);

    // 获取授权 on the settings page.
    script.onModal("TForm6", [](QDialog* d) {
        save(d, "auth-window.png");
        return int(QDialog::Rejected);
    });
    // SpeedButton7 belongs to the settings page, so SpeedButton2 opens that page first and
    // SpeedButton1 leaves it afterwards.
    press(Form1->SpeedButton2);
    press(Form1->SpeedButton7);
    press(Form1->SpeedButton1);

    // 发货 of the current order.
    if (Form1->SpeedButton12) {
        press(Form1->SpeedButton12);
        if (Form11 && Form11->isVisible()) {
            save(Form11, "ship-dialog.png");
            Form11->hide();
        }
    }

    // 下载 without an authorised interface: the browser download window with the seller's
    // login page of the platform.
    press(Form1->SpeedButton1);
    press(Form1->SpeedButton10);
    // An ASSERT, because the lines below dereference Form19; the texts collected by the script go
    // into the message.
    ASSERT_NE(Form19, nullptr) << script.texts().join('|').toStdString();
    // A visible window is not enough: Panel1 has to be hidden as well before the picture is taken.
    // On failure the message gives the text of Label3.
    EXPECT_TRUE(waitUntil([] { return Form19->isVisible() && Form19->Panel1->isHidden(); }))
        << Form19->Label3->text().toStdString();
    settle(1200);
    save(Form19, "browser-download.png");
    press(Form19->SpeedButton4);
    // Checked last, so it covers all the presses above, the closing of the download window
    // included.
    EXPECT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
}

} // namespace

// Wiring that only a hand reaches, pressed through the windows of the program as it starts:
// the login's new check number; borderless windows dragged by their title strips; the printing
// library's batch window (its offset arrows and offsets typed by hand, the ship question after a
// batch, the waybill window instead of a batch on an account without subscription); a goods
// picture arriving in the open order details and its messenger status box; the pop-ups of a
// courier site; 数据统计 of the navigation bar; the progress and the stop of a shop's report import.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "editing/TForm10.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "transfer/TForm18.h"
#include "transfer/TForm20.h"
#include "transfer/TMyThread.h"
#include "download/TMyThreadb.h"
#include "platform/text/Gbk.h"
#include "orderlist/TForm14.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/Hand.h"
#include "tests/support/FakeRelay.h"
#include "editing/TForm7.h"
#include "editing/TForm8.h"
#include "tests/editing/CourierSiteLoads.h"
#include "platform/browser/Browser.h"
#include "tests/support/PrivatePdfQueue.h"
#include "tests/support/WaitUntil.h"
#include "orderlist/Relay.h"
#include "platform/text/IniFile.h"
#include "orderlist/Password.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "waybill/TForm12.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/PinnedClock.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QStackedWidget>
#include <QTableWidget>
#include <atomic>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>

using vt::test::HttpReply;
using vt::test::press;
using vt::test::HttpRequest;
using vt::test::waitUntil;

namespace {

class WiringPress : public vt::test::ShownProgram {
protected:
};

// ---- the login's check number ----

// The last account has a password of its own, so a wrong one brings up the check number.
class LoginCheckNumber : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.execNative("insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\",sess,resess) "
                     "values ('boss',:p,1,1,1,1,1,1,'0','0')",
                     {{":p", vt::orderlist::hashPassword(QStringLiteral("2468"))}});
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "item", "boss");
        // Taken before the started program's own login.
        script.onModal("TForm15", [this](QDialog* d) {
            login();
            return d->result();
        });
    }
    // Types text into a box of the login with keys sent through its window.
    static void typeInto(QLineEdit* box, const char* text)
    {
        press(box);
        vt::test::key(box, Qt::Key_A, Qt::ControlModifier);
        for (const char* c = text; *c; ++c)
            QTest::keyClick(box->window()->windowHandle(), *c);
        QApplication::processEvents();
    }
    // The digits the check-number picture shows.
    static QString shownDigits()
    {
        return Form15->Label5->text() + Form15->Label6->text() + Form15->Label7->text() + Form15->Label8->text();
    }
    // A wrong password, then each way to a new check number pressed, then the shown digits with
    // the right password.
    void login()
    {
        typeInto(Form15->Edit2, "1357");
        press(Form15->SpeedButton1); // 确定
        EXPECT_TRUE(script.wasShown(QStringLiteral("      密码错误！    "))) << script.texts().join('|').toStdString();
        const struct { const char* name; QWidget* control; } rows[] = {{"换一张", Form15->Label9}, {"the picture", Form15->Image4}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            ASSERT_TRUE(r.control->isVisible());
            const QString before = shownDigits();
            ASSERT_EQ(before.size(), 4);
            // A new draw may repeat the digits: a few presses show others.
            bool changed = false;
            for (int i = 0; i < 5 && !changed; ++i) {
                press(r.control);
                changed = shownDigits() != before;
            }
            EXPECT_TRUE(changed) << before.toStdString();
        }
        typeInto(Form15->Edit1, shownDigits().toLatin1().constData());
        typeInto(Form15->Edit2, "2468");
        press(Form15->SpeedButton1);
    }
};

// 换一张 and a click on the picture each draw a new check number, and the digits shown are the
// ones the login takes.
TEST_F(LoginCheckNumber, ChangeAndThePictureEachDrawNewDigitsThatLogIn)
{
    ASSERT_NE(Form16->LoggedInRow(), nullptr);
    EXPECT_EQ(Form16->LoggedInRow()->user, QStringLiteral("boss"));
    EXPECT_FALSE(script.wasShown(QStringLiteral("   验证码错误！  "))) << script.texts().join('|').toStdString();
}

// ---- title strips ----

// Pressed on its title strip and dragged by (30, 20) with real mouse moves, each borderless window
// follows the mouse.
TEST_F(WiringPress, BorderlessWindowsFollowADragOfTheirTitleStrip)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
        QPoint strip; // a point of the title strip, in the window
    } cases[] = {
        {"电子面单 get-number window", [] { Form12->show(); return static_cast<QWidget*>(Form12); }, {20, 8}},
        {"自由订单 order entry",
         [] {
             press(Form1->SpeedButton1);  // 订单处理
             press(Form1->SpeedButton58); // 新增订单
             return static_cast<QWidget*>(Form10);
         },
         {20, 10}},
        {"订单导出 export window",
         [] {
             press(Form1->SpeedButton1);  // 订单处理
             press(Form1->SpeedButton29); // 更多
             QMenu* menu = Form1->PopupMenu2;
             QAction* entry = vt::test::orderMenuAction(Form1, QStringLiteral("N25")); // 订单导出--定制
             if (!menu->isVisible() || !entry)
                 return static_cast<QWidget*>(nullptr);
             vt::test::pickMenuEntry(menu, entry);
             return static_cast<QWidget*>(Form20);
         },
         {20, 8}},
        {"发货 ship window",
         [] {
             press(Form1->SpeedButton1);  // 订单处理
             press(Form1->SpeedButton12); // 发货
             return static_cast<QWidget*>(Form11);
         },
         {20, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.open();
        ASSERT_TRUE(w && w->isVisible());
        w->move(200, 150);
        QApplication::processEvents();
        QWindow* handle = w->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPoint start = w->pos();
        QTest::mousePress(handle, Qt::LeftButton, {}, c.strip);
        QTest::mouseMove(handle, c.strip + QPoint(30, 20));
        // The window went with the mouse: the release falls on the same point of the strip.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, c.strip);
        QApplication::processEvents();
        EXPECT_EQ(w->pos(), start + QPoint(30, 20));
        w->hide();
    }
}

// ---- the library's batch window ----

class TickedOrders : public WiringPress {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "B1", "B2", 0);
    }

    void SetUp() override
    {
        WiringPress::SetUp();
        if (HasFatalFailure())
            return;
        listAllTicked();
        ASSERT_EQ(Form1->GridRowCount(), 2);
        ASSERT_EQ(Form1->orders().rows().valueAt(1, Form1->orders().rows().fieldIndex("gid")).toInt(), 1);
    }
};

// The library's own window, shown modal by the library (its dialogs do not pass the test seam).
QWidget* batchWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String("vt::printlib::BatchPrintDialog"))
            return w;
    return nullptr;
}

// The batch window's button of a caption, when it can be pressed.
QPushButton* batchButton(QWidget* d, const QString& caption)
{
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == caption && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

// 取消 before the batch starts closes the batch window.
void cancelBatch(QWidget* d)
{
    if (QPushButton* b = batchButton(d, QStringLiteral("取消")))
        press(b);
}

// Each offset arrow of the batch window steps its offset by a millimetre: up and left lower it,
// down and right raise it.
TEST_F(TickedOrders, BatchWindowOffsetArrowsStepTheOffsets)
{
    struct Step {
        Qt::ArrowType arrow;
        int edit; // 0 上下偏移, 1 左右偏移
        double by;
    } steps[] = {{Qt::UpArrow, 0, -0.1}, {Qt::DownArrow, 0, 0.1}, {Qt::RightArrow, 1, 0.1}, {Qt::LeftArrow, 1, -0.1}};

    bool seen = false;
    QStringList failures;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* d = batchWindow();
        if (!d || seen)
            return;
        seen = true;
        poll.stop();
        auto* offsets = d->findChild<QGroupBox*>();
        const QList<QLineEdit*> edits = offsets ? offsets->findChildren<QLineEdit*>() : QList<QLineEdit*>();
        if (edits.size() != 2) {
            failures << "no offset fields";
        } else {
            for (const Step& s : steps) {
                QToolButton* arrow = nullptr;
                for (QToolButton* b : offsets->findChildren<QToolButton*>())
                    if (b->arrowType() == s.arrow)
                        arrow = b;
                const double before = edits[s.edit]->text().toDouble();
                if (arrow)
                    press(arrow);
                const double after = edits[s.edit]->text().toDouble();
                if (!arrow || qAbs(after - before - s.by) > 0.001)
                    failures << QStringLiteral("arrow %1: %2 -> %3").arg(int(s.arrow)).arg(before).arg(after);
            }
        }
        cancelBatch(d);
    });
    poll.start();
    press(Form1->SpeedButton5); // 快递单打印, two orders ticked
    poll.stop();
    EXPECT_TRUE(seen) << script.texts().join('|').toStdString();
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    EXPECT_EQ(batchWindow(), nullptr);
}

// With 打印后提示发货 ticked, a batch printed to the end asks whether to ship.
class ShipPromptTicked : public TickedOrders {
protected:
    void prepareFolder() override
    {
        TickedOrders::prepareFolder();
        vt::text::IniFile(pf.file("vsxut.dba")).writeInteger("pacid", "f1ck48", 1);
    }
};

TEST_F(ShipPromptTicked, ABatchPrintedToTheEndAsksWhetherToShip)
{
    ASSERT_TRUE(Form1->CheckBox48->isChecked());
    const vt::test::PrivatePdfQueue pdfQueue;
    if (!pdfQueue.why().isEmpty())
        GTEST_SKIP() << pdfQueue.why().toStdString();
    bool asked = false;
    script.onModal("TForm29", [&](QDialog*) {
        asked = true;
        return int(QDialog::Rejected);
    });
    // The batch window: the test's queue chosen, 全部, then 完成 once the run has ended.
    bool started = false, ended = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* d = batchWindow();
        if (!d)
            return;
        if (!started) {
            if (auto* printer = d->findChild<QComboBox*>())
                printer->setEditText(pdfQueue.name());
            if (QPushButton* all = batchButton(d, QStringLiteral("全部"))) {
                started = true;
                press(all);
            }
        } else if (QPushButton* done = batchButton(d, QStringLiteral("完成")); done && !ended) {
            ended = true;
            press(done);
        }
    });
    poll.start(50);
    press(Form1->SpeedButton5); // 快递单打印, two orders ticked
    poll.stop();
    ASSERT_TRUE(ended) << script.texts().join('|').toStdString();
    EXPECT_EQ(Form1->ADOConnection2.scalar("select count(*) from shou where 快单打印=1").toInt(), 2);
    EXPECT_TRUE(asked) << script.texts().join('|').toStdString();
}

// Every waybill template prints on the test's own queue, so the batch window opens on it with no
// printer change of its own.
class TypedOffsets : public TickedOrders {
protected:
    void prepareFolder() override
    {
        TickedOrders::prepareFolder();
        if (!pdfQueue.why().isEmpty())
            return;
        vt::text::IniFile rm(pf.file("rm.dba"));
        for (const QString& t : QDir(pf.file("rept")).entryList({QStringLiteral("*.rmf")}, QDir::Files))
            rm.writeString(t, "PrinterName", pdfQueue.name());
    }
    // How many templates store these offsets (top, left) for the test's queue.
    int templatesWithOffsets(int top, int left) const
    {
        const vt::text::IniFile rm(pf.file("rm.dba"));
        int n = 0;
        for (const QString& t : QDir(pf.file("rept")).entryList({QStringLiteral("*.rmf")}, QDir::Files))
            n += rm.readString(t, "PrinterName") == pdfQueue.name() && rm.readInteger(t, "mmPrintOffsetTop", 0) == top
                 && rm.readInteger(t, "mmPrintOffsetLeft", 0) == left;
        return n;
    }
    vt::test::PrivatePdfQueue pdfQueue;
};

// Offsets typed by hand into either box of the batch window are stored for the template when
// the next order is printed, as the arrows' steps are.
TEST_F(TypedOffsets, OffsetsTypedIntoEitherBoxAreStoredWhenPrinting)
{
    if (!pdfQueue.why().isEmpty())
        GTEST_SKIP() << pdfQueue.why().toStdString();
    struct Row {
        const char* box;
        int edit;           // 0 上下偏移, 1 左右偏移
        const char* typed;  // centimetres
        const char* button; // prints the next order
        int top, left;      // stored afterwards, in ten-thousandths of a centimetre
    } rows[] = {{"上下偏移", 0, "0.35", "单张", 3500, 0}, {"左右偏移", 1, "-0.2", "下一张", 3500, -2000}};

    int done = 0;
    bool closed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* d = batchWindow();
        if (!d || closed)
            return;
        if (done == int(std::size(rows))) {
            if (QPushButton* finish = batchButton(d, QStringLiteral("完成"))) {
                closed = true;
                press(finish);
            }
            return;
        }
        auto* offsets = d->findChild<QGroupBox*>();
        const QList<QLineEdit*> edits = offsets ? offsets->findChildren<QLineEdit*>() : QList<QLineEdit*>();
        const Row& r = rows[done++];
        SCOPED_TRACE(r.box);
        QPushButton* print = batchButton(d, QString::fromUtf8(r.button));
        if (edits.size() != 2 || !print) {
            ADD_FAILURE() << "no offset boxes or no " << r.button;
            cancelBatch(d);
            closed = true;
            return;
        }
        QLineEdit* box = edits[r.edit];
        press(box);
        vt::test::key(box, Qt::Key_A, Qt::ControlModifier);
        for (const char* c = r.typed; *c; ++c)
            QTest::keyClick(d->windowHandle(), *c);
        QApplication::processEvents();
        EXPECT_EQ(box->text(), QString::fromUtf8(r.typed));
        press(print);
        EXPECT_EQ(templatesWithOffsets(r.top, r.left), 1);
    });
    poll.start(50);
    press(Form1->SpeedButton5); // 快递单打印, two orders ticked
    poll.stop();
    EXPECT_EQ(done, int(std::size(rows))) << script.texts().join('|').toStdString();
    EXPECT_TRUE(closed);
    EXPECT_EQ(batchWindow(), nullptr);
    EXPECT_EQ(Form1->ADOConnection2.scalar("select count(*) from shou where 快单打印=1").toInt(), 2);
}

// ---- the order-details window ----

// The orders' goods pictures are on a web host that answers only when the test lets it.
class HeldPictures : public TickedOrders {
protected:
    void prepareFolder() override
    {
        TickedOrders::prepareFolder();
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        red.save(&png, "PNG");
        picture->close();
        web.on("GET", "/img/p1_sum.jpg", [gate = picture, body = png.data()](const HttpRequest&) {
            gate->pass();
            return HttpReply::bytes(body, "image/png");
        });
        ASSERT_TRUE(web.start());
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update shou set pic=:p", {{":p", web.baseUrl() + "/img/p1"}});
    }
    void TearDown() override
    {
        picture->open();
        TickedOrders::TearDown();
    }
    vt::test::FakeHttpServer web;
    std::shared_ptr<vt::test::ReplyGate> picture = std::make_shared<vt::test::ReplyGate>();
};

// A goods picture that arrives while the order's details are open shows in the open window.
TEST_F(HeldPictures, APictureFetchedLaterShowsInTheOpenDetails)
{
    press(Form1->SpeedButton17); // 详单
    ASSERT_TRUE(Form7 && Form7->isVisible()) << script.texts().join('|').toStdString();
    ASSERT_GE(Form7->Goods->rowCount(), 1);
    ASSERT_TRUE(Form7->Goods->item(0, 0) && Form7->Goods->item(0, 0)->icon().isNull());
    picture->open();
    EXPECT_TRUE(waitUntil([] { return !Form7->Goods->item(0, 0)->icon().isNull(); }));
    EXPECT_EQ(web.requests("/img/p1_sum.jpg").size(), 1);
}

// The buyer's messenger status comes from a fake status service that says offline.
class MessengerStatus : public TickedOrders {
protected:
    void prepareFolder() override
    {
        TickedOrders::prepareFolder();
        web.on("POST", "/muliuserstatus.aw", [](const HttpRequest&) { return HttpReply::bytes("0"); });
        ASSERT_TRUE(web.start());
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("messenger", "host", web.baseUrl());
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update shou set 昵称='wx_buyer'");
    }
    static bool chatShownOnline() { return Form7->SpeedButton17->icon().cacheKey() == Form7->Image11.cacheKey(); }
    vt::test::FakeHttpServer web;
};

// 旺旺在线 ticked asks the service and shows the buyer offline on the chat button; cleared, the
// button shows the buyer as reachable again, without asking.
TEST_F(MessengerStatus, ClearingTheOnlineBoxShowsTheChatButtonReachable)
{
    press(Form1->SpeedButton17); // 详单
    ASSERT_TRUE(Form7 && Form7->isVisible()) << script.texts().join('|').toStdString();
    ASSERT_TRUE(chatShownOnline());
    QCheckBox* box = Form7->CheckBox1; // 旺旺在线, pressed on its square
    press(box, QPoint(6, box->height() / 2));
    ASSERT_TRUE(Form7->CheckBox1->isChecked());
    ASSERT_TRUE(waitUntil([] { return Form7->SpeedButton17->icon().cacheKey() == Form7->Image12.cacheKey(); }));
    EXPECT_EQ(web.requests("/muliuserstatus.aw").size(), 1);
    press(box, QPoint(6, box->height() / 2));
    ASSERT_FALSE(Form7->CheckBox1->isChecked());
    EXPECT_TRUE(chatShownOnline());
    EXPECT_EQ(web.requests("/muliuserstatus.aw").size(), 1);
}

// The courier 韵达's site is a fake whose page opens a pop-up, which opens one of its own.
class CourierSitePopUps : public TickedOrders {
protected:
    void prepareFolder() override
    {
        TickedOrders::prepareFolder();
        const auto page = [](const char* opens) {
            return [opens](const HttpRequest&) {
                return HttpReply::bytes(QByteArray("<html><body>page<script>window.open('") + opens + "');</script></body></html>",
                                        "text/html; charset=utf-8");
            };
        };
        web.on("GET", "/fuwuwangdian.html", page("/pop"));
        web.on("GET", "/pop", page("/pop2"));
        web.setFallback(HttpReply::bytes("<html><body>page</body></html>", "text/html; charset=utf-8"));
        ASSERT_TRUE(web.start());
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("courier", QStringLiteral("韵达"), web.baseUrl().mid(7));
    }
    vt::test::FakeHttpServer web;
};

// A courier site's pop-up covers its page; a window the pop-up opens closes it and shows in the
// page's own browser.
TEST_F(CourierSitePopUps, APopUpsOwnWindowShowsInTheSitesBrowser)
{
    press(Form1->SpeedButton17); // 详单
    ASSERT_TRUE(Form7 && Form7->isVisible()) << script.texts().join('|').toStdString();
    press(Form7->SpeedButton8); // 韵达
    ASSERT_TRUE(Form8 && Form8->isVisible()) << script.texts().join('|').toStdString();
    vt::test::CourierSiteLoads pages(Form8);
    ASSERT_TRUE(pages.loaded("/pop2")) << "the pop-up's own window never loaded (" << pages.where() << ")";
    EXPECT_TRUE(pages.inSite.contains("/pop2"))
        << "the pop-up's own window did not show in the site's browser (" << pages.where() << ")";
    // The pop-up's browser went to it before its script asked for the next window.
    EXPECT_TRUE(QUrl(Form8->CppWebBrowser2->address()).path().startsWith("/pop"))
        << "the site's pop-up did not open over its page (" << pages.where() << ")";
    EXPECT_FALSE(Form8->PopupShown()) << "the pop-up was not closed";
}

// ---- the navigation bar ----

// 数据统计 opens today's 交易分析, whatever range and sheet the seller left there.
TEST_F(WiringPress, StatisticsButtonOpensTodaysTradeAnalysis)
{
    press(Form1->SpeedButton44); // 数据统计
    press(Form1->SpeedButton50); // 最近7天
    press(Form1->SpeedButton49); // 销售排名
    ASSERT_EQ(Form1->PageControl2->currentIndex(), 1);
    const QDate today = vt::test::pinnedNow().date();
    ASSERT_EQ(Form1->DateTimePicker5->date(), today.addDays(-6));
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton44); // 数据统计
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 3);
    EXPECT_EQ(Form1->PageControl2->currentIndex(), 0);
    EXPECT_EQ(Form1->DateTimePicker5->date(), today);
    EXPECT_EQ(Form1->DateTimePicker6->date(), today);
}

// ---- the platform-report import ----

// A shop's order report of `count` paid orders of as many buyers in its 40 columns (GBK, as the
// platform writes it); the columns the import reads are filled, the rest say null.
QByteArray paidOrdersReport(int count)
{
    const QMap<int, QString> filled = {{11, QStringLiteral("买家已付款，等待卖家发货")},
                                       {14, QStringLiteral("江苏省 南京市 玄武区 中山路2号")},
                                       {18, QStringLiteral("2020-02-02 09:00:00")},
                                       {19, QString()},
                                       {20, QStringLiteral("帆布包")},
                                       {21, QStringLiteral("1")},
                                       {25, QStringLiteral("1")}};
    QStringList lines;
    QStringList head{QStringLiteral("\"订单编号\""), QStringLiteral("\"买家会员名\"")};
    for (int c = 3; c <= 40; ++c)
        head << QStringLiteral("\"c%1\"").arg(c);
    lines << head.join(u',');
    for (int i = 0; i < count; ++i) {
        QStringList row{QStringLiteral("=\"30200%1\"").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("\"buyer\"")};
        for (int c = 3; c <= 40; ++c)
            row << u'"' + (c == 13 ? QStringLiteral("买家%1").arg(i) : filled.value(c, QStringLiteral("null"))) + u'"';
        lines << row.join(u',');
    }
    return vt::text::toGbk(lines.join(u'\n') + u'\n');
}

// While a shop's order report is stored, the progress window counts the orders stored.
class ShopReportImport : public WiringPress {
protected:
    // 订单导入 of a report of `count` orders, pressed through the windows.
    void startImport(int count)
    {
        pf.writeFile("order.csv", paidOrdersReport(count));
        press(Form1->SpeedButton1);  // 订单处理
        press(Form1->SpeedButton57); // 订单导入
        ASSERT_TRUE(Form18 && Form18->isVisible());
        Form18->Edit1->setText(pf.file("order.csv"));
        Form18->Edit2->clear();
        press(Form18->SpeedButton6); // 导入
        ASSERT_TRUE(Form18->ImportWorker);
    }
    static bool counting() { return Form14 && Form14->Label1->text().startsWith(QStringLiteral("已导入订单数量：")); }
    int stored()
    {
        vt::db::Connection c;
        EXPECT_TRUE(c.open(pf.file("order.dba")));
        return c.scalar("select count(distinct tid) from shou where tid like '30200%'").toInt();
    }
};

TEST_F(ShopReportImport, ProgressWindowCountsTheOrdersStored)
{
    ASSERT_NO_FATAL_FAILURE(startImport(3000));
    QStringList counts;
    ASSERT_TRUE(waitUntil([&]() -> bool {
        if (counting() && !counts.contains(Form14->Label1->text()))
            counts << Form14->Label1->text();
        return Form18->ImportWorker->isFinished() && !Form18->FileReading->running() && Form1->MergeWorker
            && Form1->MergeWorker->isFinished();
    })) << script.texts().join(" | ").toStdString();
    EXPECT_TRUE(Form18->ImportWorker->Succeeded);
    EXPECT_FALSE(counts.isEmpty()) << script.texts().join(" | ").toStdString();
    EXPECT_EQ(stored(), 3000);
}

// Quitting while the orders are stored stops the import: none of the report's orders stay.
TEST_F(ShopReportImport, QuittingDuringTheImportStopsIt)
{
    ASSERT_NO_FATAL_FAILURE(startImport(60000));
    ASSERT_TRUE(waitUntil([] { return Form18->ImportWorker->isRunning() || Form18->ImportWorker->isFinished(); }));
    ASSERT_TRUE(Form18->ImportWorker->isRunning()) << "the import ended before the quit";
    script.answer(vt::ui::Yes); // 确定要退出程序吗？
    Form1->close();
    QApplication::processEvents();
    EXPECT_TRUE(vt::ui::terminated());
    EXPECT_FALSE(Form18->ImportWorker->isRunning());
    EXPECT_EQ(stored(), 0);
    // The quit asked the application to exit outside its loop, which would end every later modal
    // loop of this process at once; a run of the loop takes the request and clears it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// ---- the waybill account checked before a batch ----

class AccountNotice : public TickedOrders {
protected:
    void prepareFolder() override
    {
        TickedOrders::prepareFolder();
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        {
            vt::db::Connection c;
            ASSERT_TRUE(c.open(pf.file("order.dba")));
            c.exec("update tuser set ver=1,sess='TOKEN-N',快递=''");
        }
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), relay->host());
    }
    void SetUp() override
    {
        TickedOrders::SetUp();
        if (HasFatalFailure())
            return;
        Form1->ServerBaseUrl = relay->base();
    }
    void TearDown() override
    {
        TickedOrders::TearDown();
        vt::orderlist::relayHttp().reset();
    }
    std::unique_ptr<vt::test::FakeRelay> relay;
};

// A batch on the e-waybill tab whose account has no subscription yet: the get-number window
// comes up with its apply notice instead of the batch window.
TEST_F(AccountNotice, BatchOnAnAccountWithoutSubscriptionShowsTheWaybillWindow)
{
    QTabBar* couriers = Form1->TabControl1;
    const int tab = Form1->CourierTabs().indexOf(QStringLiteral("电子面单"));
    ASSERT_GE(tab, 0);
    press(couriers, couriers->tabRect(tab).center());
    ASSERT_EQ(couriers->currentIndex(), tab);
    ASSERT_FALSE(Form12 && Form12->isVisible());
    relay->reply("waybserch1.jsp", QStringLiteral("{\"cainiao_waybill_ii_search_response\":{}}"));
    bool batchShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* d = batchWindow()) {
            batchShown = true;
            cancelBatch(d);
        }
    });
    poll.start(20);
    press(Form1->SpeedButton5); // 快递单打印, two orders ticked
    poll.stop();
    EXPECT_EQ(relay->bodies("waybserch1.jsp").size(), 1) << relay->endpoints().join(',').toStdString();
    ASSERT_NE(Form12, nullptr);
    EXPECT_TRUE(Form12->isVisible()) << script.texts().join('|').toStdString();
    EXPECT_TRUE(Form12->Label7->isVisible());
    EXPECT_FALSE(batchShown);
}

} // namespace

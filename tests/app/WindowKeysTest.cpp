// The keyboard in the windows a seller opens from the order and settings pages: each opens with
// the keyboard on its first control, never on its caption bar's ×; the focused button is framed so
// the seller sees where the keyboard is; Tab reaches the window's buttons and Enter presses the one
// it stands on. Every window the program has opens off its ×.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "download/TFormqr.h"
#include "orderlist/NewAccountPassword.h"
#include "editing/TForm10.h"
#include "orderlist/Relay.h"
#include "printing/TForm2.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/WaitUntil.h"
#include "transfer/TForm20.h"
#include "waybill/TForm11.h"
#include "waybill/TForm12.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using vt::test::press;

const QString kToken = QStringLiteral("TK-KEYS");

// The gateway's answer carrying one waybill number, as the relay passes it on.
QString numberReply(const QString& number)
{
    return QStringLiteral(R"({"print_data":"{\"waybillCode\":\")") + number + QStringLiteral(R"(\"}"})");
}

class WindowKeys : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update tuser set 用户名='小店',ver=1,sess=:s,快递='ZTO',sesst='P1',seller_id='7'", {{":s", kToken}});
        writeWaitingOrders(c, "K1", "K2", 1);
        c.exec("update shou set 快递='圆通快递',快递单号='YT' || tid");
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), relay->host());
    }

    void SetUp() override
    {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        showAt1024x768();
        Form1->ServerBaseUrl = relay->base();
        Form1->ShopSession = kToken;
    }

    void TearDown() override
    {
        StartedProgram::TearDown();
        vt::orderlist::relayHttp().reset();
    }

    // The keys go to the window that holds the keyboard.
    static void typeKey(QWidget* window, Qt::Key key)
    {
        QTest::keyClick(window->windowHandle(), key);
        QApplication::processEvents();
    }

    // Tab until `button` has the keyboard; false when the walk never comes to it.
    static bool tabTo(QWidget* window, QAbstractButton* button)
    {
        for (int i = 0; i < 60 && !button->hasFocus(); ++i)
            typeKey(window, Qt::Key_Tab);
        return button->hasFocus();
    }

    // Share of the pixels of the two-pixel edge of `w` that change when the keyboard leaves it
    // (and comes back): the frame that shows where the keyboard is.
    static double ringChangedOnLeaving(QWidget* w)
    {
        QWidget* window = w->window();
        QApplication::processEvents();
        const QImage on = window->grab().toImage();
        w->clearFocus();
        QApplication::processEvents();
        const QImage off = window->grab().toImage();
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QRect outer(w->mapTo(window, QPoint(0, 0)), w->size());
        const QRect inner = outer.adjusted(2, 2, -2, -2);
        int ring = 0, changed = 0;
        for (int y = outer.top(); y <= outer.bottom(); ++y)
            for (int x = outer.left(); x <= outer.right(); ++x) {
                if (inner.contains(x, y))
                    continue;
                ++ring;
                if (on.pixel(x, y) != off.pixel(x, y))
                    ++changed;
            }
        return ring ? double(changed) / ring : 0;
    }

    std::unique_ptr<vt::test::FakeRelay> relay;
};

// One window: how the seller opens it, the control it opens on, then each button pressed by Enter
// with what that press does.
struct Press {
    const char* caption;
    std::function<QAbstractButton*()> button;
    std::function<bool()> done;
};
struct WindowCase {
    const char* name;
    std::function<QWidget*()> open;
    std::function<QWidget*()> first;
    QList<Press> presses;
};

TEST_F(WindowKeys, EachWindowOpensOnItsFirstControlAndEnterPressesTheFocusedButton)
{
    listAllTicked();
    ASSERT_EQ(Form1->GridRowCount(), 2);
    relay->always("send.jsp", QStringLiteral("{\"result\":\"ok\"}"));
    const QString paste = QStringLiteral("王小明 13800000001 浙江省杭州市西湖区文三路1号");
    const WindowCase cases[] = {
        {"自由订单",
         [] {
             press(Form1->SpeedButton1);  // 订单处理
             press(Form1->SpeedButton58); // 新增订单
             return static_cast<QWidget*>(Form10);
         },
         [] { return static_cast<QWidget*>(Form10->Memo1); },
         {{"识别", [] { return static_cast<QAbstractButton*>(Form10->SpeedButton4); },
           [] { return Form10->Edit5->text() == QStringLiteral("王小明"); }},
          {"确定", [] { return static_cast<QAbstractButton*>(Form10->SpeedButton8); },
           [this] { return script.wasShown(QStringLiteral("品名必须输入！")); }}}},
        {"发货",
         [] {
             press(Form1->SpeedButton1);  // 订单处理
             press(Form1->SpeedButton12); // 发货
             return static_cast<QWidget*>(Form11);
         },
         [] { return static_cast<QWidget*>(Form11->ComboBox1); },
         {{"开始发货", [] { return static_cast<QAbstractButton*>(Form11->SpeedButton5); },
           [this] { return vt::test::waitUntil([&] { return !relay->bodies("send.jsp").isEmpty(); }, 10000); }}}},
        {"订单导出",
         [this] {
             listAllTicked();
             press(Form1->SpeedButton29); // 更多
             QAction* entry = vt::test::orderMenuAction(Form1, QStringLiteral("N25")); // 订单导出--定制
             if (!Form1->PopupMenu2->isVisible() || !entry)
                 return static_cast<QWidget*>(nullptr);
             vt::test::pickMenuEntry(Form1->PopupMenu2, entry);
             return static_cast<QWidget*>(Form20);
         },
         [] { return static_cast<QWidget*>(Form20->Formats->checkedButton()); },
         {{"确定", [] { return static_cast<QAbstractButton*>(Form20->SpeedButton6); },
           [this] { return script.opened().size() == 1 && script.wasShown(QStringLiteral("导出完成，文件已保存到：\n") + script.opened().first()); }}}},
        {"二维码",
         [] {
             press(Form1->SpeedButton2); // 基础设置
             Form1->Edit7->setText(QStringLiteral("https://shop.example.com/"));
             press(Form1->SpeedButton19); // 生成二维码
             return static_cast<QWidget*>(Formqr);
         },
         [] { return static_cast<QWidget*>(Formqr->SpeedButton1); },
         {{"确定", [] { return static_cast<QAbstractButton*>(Formqr->SpeedButton1); },
           [this] { return QFileInfo::exists(pf.file("qr.bmp")) && !Formqr->isVisible(); }}}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.open();
        ASSERT_TRUE(w && w->isVisible()) << script.texts().join('|').toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(vt::test::waitUntil([&] { return QApplication::activeWindow() == w; }, 5000));
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, c.first()) << (focus ? focus->metaObject()->className() : "none") << " "
                                    << (focus ? focus->objectName().toStdString() : "");
        if (auto* b = qobject_cast<QAbstractButton*>(focus))
            EXPECT_NE(b->text(), QStringLiteral("×"));
        if (w == Form10)
            vt::test::typeText(w->windowHandle(), paste);
        for (const Press& p : c.presses) {
            SCOPED_TRACE(p.caption);
            QAbstractButton* b = p.button();
            ASSERT_TRUE(tabTo(w, b));
            EXPECT_GT(ringChangedOnLeaving(b), 0.3) << "no frame shows the keyboard on the button";
            ASSERT_TRUE(b->hasFocus());
            typeKey(w, Qt::Key_Return);
            EXPECT_TRUE(p.done()) << script.texts().join('|').toStdString();
        }
        w->hide();
        QApplication::processEvents();
    }
}

// 获取单号 by the keyboard: the window opens on its first control and Enter on 获取单号 asks the
// relay for the ticked order's number.
TEST_F(WindowKeys, EnterOnGetNumberAsksForTheNumber)
{
    press(Form1->SpeedButton1); // 订单处理
    const int tab = Form1->CourierTabs().indexOf(QStringLiteral("电子面单"));
    ASSERT_GE(tab, 0);
    press(Form1->TabControl1, Form1->TabControl1->tabRect(tab).center());
    Form1->ADOTable1.requery();
    Form2->ReloadKeepingPosition();
    Form1->ADOConnection2.exec("update shou set 快递单号=''"); // two orders waiting for their numbers
    listAllTicked();
    relay->reply("waybserch1.jsp", QStringLiteral( // the account: one branch with numbers left
        R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[{"branch_code":"B1","branch_name":"文一",)"
        R"("quantity":500,"shipp_address":{"city":"杭州市","detail":"文一路1号","district":"西湖区","province":"浙江省"}}]}})"));
    relay->always("waybgeta1.jsp", numberReply("7500001"));
    press(Form1->SpeedButton29); // 更多
    vt::test::pickMenuEntry(Form1->PopupMenu2, vt::test::orderMenuAction(Form1, QStringLiteral("N3"))); // 获取电子面单号
    ASSERT_TRUE(Form12 && Form12->isVisible()) << script.texts().join('|').toStdString();
    ASSERT_TRUE(vt::test::waitUntil([] { return QApplication::activeWindow() == Form12; }, 5000));
    // The account's numbers have come: 获取单号 asks for a number (before, it offers the application).
    ASSERT_TRUE(vt::test::waitUntil([] { return Form12->Label7->isHidden() && !Form12->Label6->text().isEmpty(); }, 10000));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_NE(focus, Form12->SpeedButton3) << "the window opened on its ×";
    EXPECT_EQ(focus, Form12->ComboBox1) << focus->metaObject()->className() << " " << focus->objectName().toStdString();
    ASSERT_TRUE(tabTo(Form12, Form12->SpeedButton5));
    EXPECT_GT(ringChangedOnLeaving(Form12->SpeedButton5), 0.3) << "no frame shows the keyboard on 获取单号";
    typeKey(Form12, Qt::Key_Return);
    EXPECT_TRUE(vt::test::waitUntil([&] { return !relay->bodies("waybgeta1.jsp").isEmpty(); }, 10000))
        << script.texts().join('|').toStdString();
}

// 二维码 closes on Esc, as it stands: qr.bmp is written by 确定 alone.
TEST_F(WindowKeys, EscClosesTheQrWindowWithoutSavingIt)
{
    press(Form1->SpeedButton2); // 基础设置
    Form1->Edit7->setText(QStringLiteral("https://shop.example.com/"));
    press(Form1->SpeedButton19); // 生成二维码
    ASSERT_TRUE(Formqr && Formqr->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Formqr));
    ASSERT_TRUE(vt::test::waitUntil([] { return QApplication::activeWindow() == Formqr; }, 5000));
    typeKey(Formqr, Qt::Key_Escape);
    EXPECT_FALSE(Formqr->isVisible());
    EXPECT_FALSE(QFileInfo::exists(pf.file("qr.bmp")));
}

// Every window of the program, the ones made on demand too, opens with the keyboard off its ×.
TEST_F(WindowKeys, NoWindowOpensWithTheKeyboardOnItsClose)
{
    Form6 = new TForm6(Form1);
    courierSiteWindow(Form1);
    twoBrowserWindow();
    Form10 = new TForm10(Form1);
    Form10->FormCreate();
    Form17 = new TForm17;
    Form18 = new TForm18(Form1);
    Form19 = new TForm19(Form1);
    Form20 = new TForm20(Form1);
    Form21 = new TForm21(Form18);
    Form24 = new TForm24(Form1);
    auto password = std::make_unique<NewAccountPassword>(QStringLiteral("店员"), Form1);
    QStringList onClose;
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        if (w == Form1 || qobject_cast<QMenu*>(w) || cls.startsWith(QLatin1Char('Q')) || w->windowType() == Qt::SplashScreen)
            continue;
        ++windows;
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
        auto* b = qobject_cast<QAbstractButton*>(w->focusWidget());
        if (b && b->text() == QStringLiteral("×"))
            onClose << cls;
        w->hide();
    }
    EXPECT_GE(windows, 25);
    EXPECT_TRUE(onClose.isEmpty()) << onClose.join(", ").toStdString();
}

} // namespace

// 一单多包 from the program as it starts, by the keyboard where the seller's hands are: the window
// opens on its count, a count that asks for no parcel is refused, and Enter in the count asks one
// number per parcel. No number the courier issued is lost: the numbers the order held that the
// run replaces, and a number that comes after the seller stopped its wait, are kept in
// 未保存的单号.txt and named to the seller.
#include "tests/app/LandingShop.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/ReplyGate.h"

#include "waybill/NumberJournal.h"
#include "waybill/PeerWait.h"
#include "waybill/TForm27.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::waitUntil;

// The relay's number reply for one parcel.
QByteArray numberReply(const QString& number)
{
    QByteArray s = vt::text::toGbk(QStringLiteral("{\"sortation\":{\"name\":\"311 B2\"},\"waybillCode\":\"%1\"}").arg(number));
    s.replace("\"", "\\\"");
    return "{\"print_data\":\"" + s + "\"}";
}

class ParcelsByKeyboard : public vt::test::LandingShop {
protected:
    // The number requests pass this gate; each is answered with 750000n, n counting them.
    std::shared_ptr<vt::test::ReplyGate> gate = std::make_shared<vt::test::ReplyGate>();
    std::shared_ptr<std::atomic<int>> issued = std::make_shared<std::atomic<int>>(0);
    QString unstored;

    void SetUp() override
    {
        LandingShop::SetUp();
        if (HasFatalFailure())
            return;
        unstored = vt::waybill::NumberJournal::unstoredPath(pf.path());
        form->ADOConnection2.exec("update shou set 重量=0 where tid='T1'");
        relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [g = gate, n = issued](const HttpRequest&) {
            g->pass();
            return HttpReply::bytes(numberReply(QStringLiteral("75000%1").arg(++*n, 2, 10, QLatin1Char('0'))));
        });
    }
    void TearDown() override
    {
        gate->open();
        LandingShop::TearDown();
    }

    // 一单多包 picked from T1's order menu with the mouse; the keyboard is then in its window.
    void openParcels()
    {
        ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, QStringLiteral("N30")));
        ASSERT_TRUE(waitUntil([] { return Form27 && Form27->isVisible(); }, 5000));
        ASSERT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() == Form27->windowHandle(); }, 5000));
        ASSERT_EQ(QApplication::focusWidget(), Form27->Edit1);
    }
    // Keys typed where the keyboard is.
    static void typeKeys(const QString& text) { vt::test::typeText(QGuiApplication::focusWindow(), text); }

    QStringList asked() const { return relay->bodyTexts(QStringLiteral("waybgeta1.jsp")); }
    QString kept() const
    {
        QFile f(unstored);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString keptIn() const { return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(unstored)); }
};

// Enter on the count as the window opens with the order's count 0, or after a count that asks for
// no parcel or too many, asks nothing and changes nothing; 2 typed over it and Enter ask one number
// per parcel, the numbers replace the order's own, which is kept and named.
TEST_F(ParcelsByKeyboard, CountTypedAndEnterAsksOneNumberPerParcel)
{
    ASSERT_NO_FATAL_FAILURE(openParcels());
    EXPECT_EQ(Form27->Edit1->text(), "0");
    const QString outOfRange = QStringLiteral("打印份数必须是1到99之间的整数！");
    const struct {
        const char* typed; // over the selected count; nullptr: the count as the window opened
        QString message;
    } refused[] = {
        {nullptr, outOfRange},
        {"-1", outOfRange},
        {"100", outOfRange},
        {"2x", QStringLiteral("“2x”不是有效的整数值。")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed ? c.typed : "as opened");
        script.clear();
        if (c.typed)
            typeKeys(QString::fromLatin1(c.typed));
        vt::test::type(Qt::Key_Return);
        EXPECT_EQ(script.texts(), QStringList{c.message}) << shown();
        EXPECT_TRUE(asked().isEmpty());
        EXPECT_EQ(shou("快递单号", "T1"), "YD-T1");
        EXPECT_EQ(shou("重量", "T1"), "0");
        // The count is there to be typed over again.
        EXPECT_TRUE(Form27->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), Form27->Edit1);
        EXPECT_EQ(Form27->Edit1->selectedText(), Form27->Edit1->text());
    }
    script.clear();
    typeKeys("2");
    vt::test::type(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return !Form27->isVisible(); }, 20000)) << shown();
    const QStringList bodies = asked();
    ASSERT_EQ(bodies.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(bodies[i].contains(QStringLiteral("\"trade_order_list\":[\"T1\"]"))) << bodies[i].toStdString();
        EXPECT_TRUE(bodies[i].contains(QStringLiteral("\"package_info\":{\"id\":\"%1\"").arg(i + 1))) << bodies[i].toStdString();
    }
    EXPECT_EQ(shou("快递单号", "T1"), "7500001 7500002");
    EXPECT_EQ(shou("重量", "T1"), "2");
    EXPECT_EQ(shou("快递单号", "T2"), "YD-T2");
    EXPECT_TRUE(kept().contains(QStringLiteral("订单T1原有的单号YD-T1已被一单多包获取的单号替换，不再使用（电子面单）"))) << kept().toStdString();
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("订单T1原有的单号YD-T1已被一单多包获取的单号替换，不再使用。\n原有的单号已记入")
                                          + keptIn() + QStringLiteral("。")})
        << shown();
}

// The seller stops the wait for the second parcel's number; the courier issues it after that: the
// order keeps the first parcel's number, and the late one is kept and named.
TEST_F(ParcelsByKeyboard, NumberAfterTheStopIsKeptAndNamed)
{
    form->ADOConnection2.exec("update shou set 快递单号='' where tid='T1'");
    press(form->SpeedButton22); // 查询
    gate->close();
    gate->let(1); // the first parcel's number comes at once
    bool stopped = false;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        QDialog* w = vt::waybill::currentPeerWait();
        if (!stopped && w && w->isVisible() && gate->waiting() == 1 && asked().size() == 2) {
            stopped = true;
            vt::test::press(w->findChild<QPushButton*>("PeerWaitStop"));
        }
    });
    ASSERT_NO_FATAL_FAILURE(openParcels());
    typeKeys("2");
    beat.start();
    vt::test::type(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return stopped && !vt::waybill::currentPeerWait(); }, 20000)) << shown();
    beat.stop();
    EXPECT_EQ(shou("快递单号", "T1"), "7500001");
    EXPECT_TRUE(script.texts().isEmpty()) << shown();
    // The courier answers now.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !script.texts().isEmpty(); }, 20000));
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("订单T1第2个包裹的单号7500002在停止后才返回，未保存到订单。\n该单号已记入")
                                          + keptIn() + QStringLiteral("。")})
        << shown();
    EXPECT_TRUE(kept().contains(QStringLiteral("订单T1第2个包裹的单号7500002在停止后才返回，未保存到订单（电子面单）"))) << kept().toStdString();
    EXPECT_EQ(shou("快递单号", "T1"), "7500001");
    EXPECT_EQ(asked().size(), 2);
}

} // namespace

// 发货 and 一单多包 from the program as it starts, opened on one order while a download adds an
// order above it, while the seller clicks another order in the list, or while a second connection
// standing for another machine writes the order: each window acts on the order it was opened for,
// and writes nothing on an order that changed since it read it, naming that order. Input goes
// through the windows as a hand gives it.
#include "tests/app/LandingShop.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/PrivatePdfQueue.h"

#include "printing/TForm5.h"
#include "waybill/NumberJournal.h"
#include "platform/text/Clock.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::waitUntil;

// The relay's number reply for one parcel.
QByteArray numberReply(const char* number)
{
    QByteArray s = vt::text::toGbk(QStringLiteral("{\"sortation\":{\"name\":\"311 B2\"},\"waybillCode\":\"%1\"}")
                                       .arg(QString::fromLatin1(number)));
    s.replace("\"", "\\\"");
    return "{\"print_data\":\"" + s + "\"}";
}

// What happens while the window is open: a held download lands (before the confirm, or during
// the wait for the relay), or the seller clicks T2 in the list.
enum class Meanwhile { Landing, LandingDuringTheWait, ClickOnT2 };

class WindowOnItsOrder : public vt::test::LandingShop {
protected:
    void SetUp() override
    {
        LandingShop::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(form->GridRowCount(), 3);
    }

    bool shipped(const char* tid)
    {
        return form->ADOConnection2.scalar("select 已发货 from shou where tid=:t", {{":t", QString::fromLatin1(tid)}}).toBool();
    }
    // 开始发货 in the open ship window, and the run to its end.
    void startShipping()
    {
        ASSERT_NE(Form11, nullptr);
        ASSERT_TRUE(Form11->isVisible());
        press(Form11->SpeedButton5); // 开始发货
        ASSERT_TRUE(waitUntil([] { return !Form11->Running(); }));
    }

    // The orders listed now, the landed one included.
    QStringList listedOrders() const
    {
        QStringList tids;
        for (const char* t : {"T1", "T2", "T3", "2001"})
            if (gridRow(QString::fromLatin1(t)) >= 0)
                tids << QString::fromLatin1(t);
        return tids;
    }

    // 发货 opened on T1, then `m`, then 开始发货: T1 is shipped, and no other order.
    void shipT1(Meanwhile m)
    {
        relay->always("send.jsp", "");
        if (m != Meanwhile::ClickOnT2)
            ASSERT_NO_FATAL_FAILURE(pressDownload());
        ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
        press(form->SpeedButton12); // 发货
        ASSERT_TRUE(Form11 && Form11->isVisible());
        EXPECT_EQ(Form11->OrderLabel->text(), QStringLiteral("订单：T1"));
        if (m == Meanwhile::ClickOnT2)
            ASSERT_NO_FATAL_FAILURE(clickOrder("T2"));
        else
            ASSERT_NO_FATAL_FAILURE(land());
        ASSERT_NO_FATAL_FAILURE(startShipping());
        EXPECT_EQ(relay->bodyTexts("send.jsp"), QStringList{QStringLiteral("sess=TOKEN-K&sn=ZTO,YD-T1,T1,;")}) << shown();
        EXPECT_TRUE(shipped("T1"));
        for (const QString& t : listedOrders())
            if (t != QLatin1String("T1"))
                EXPECT_FALSE(shipped(t.toLatin1().constData())) << t.toStdString();
        EXPECT_EQ(script.texts(), QStringList{QStringLiteral("发货成功！")});
    }

    // 一单多包 for one parcel of T1, then `m` before 确定 or during the number's wait.
    void parcelsForT1(Meanwhile m)
    {
        relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [this, m](const HttpRequest&) {
            if (m == Meanwhile::LandingDuringTheWait)
                landAndWaitForTheList();
            return HttpReply::bytes(numberReply("7500001"));
        });
        if (m != Meanwhile::ClickOnT2)
            ASSERT_NO_FATAL_FAILURE(pressDownload());
        ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
        vt::test::pickOrderMenu(form, QStringLiteral("N30")); // 一单多包
        ASSERT_TRUE(waitUntil([] { return Form27 && Form27->isVisible(); }));
        EXPECT_EQ(Form27->OrderLabel->text(), QStringLiteral("订单：T1"));
        if (m == Meanwhile::Landing)
            ASSERT_NO_FATAL_FAILURE(land());
        if (m == Meanwhile::ClickOnT2)
            ASSERT_NO_FATAL_FAILURE(clickOrder("T2"));
        vt::test::enter(Form27->Edit1, "1");
        press(Form27->BitBtn1); // 确定
        if (m != Meanwhile::ClickOnT2)
            ASSERT_TRUE(waitUntil([&] { return bool(listReopened); })) << shown();
        const QStringList asked = relay->bodyTexts("waybgeta1.jsp");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains(QStringLiteral("\"trade_order_list\":[\"T1\"]"))) << asked[0].toStdString();
        EXPECT_EQ(shou("快递单号", "T1"), "7500001");
        for (const char* t : {"T2", "T3"})
            EXPECT_EQ(shou("快递单号", QString::fromLatin1(t)), QStringLiteral("YD-") + t) << t;
        EXPECT_EQ(shou("快递单号", "2001"), "");
        for (const QString& t : listedOrders())
            EXPECT_EQ(form->GridValue(gridRow(t) + 1, "快递单号").toString(), shou("快递单号", t)) << t.toStdString();
        // The order's own number, replaced, is named and kept.
        EXPECT_EQ(script.texts(), QStringList{QStringLiteral("订单T1原有的单号YD-T1已被一单多包获取的单号替换，不再使用。\n原有的单号已记入“%1”。")
                                                  .arg(QDir::toNativeSeparators(vt::waybill::NumberJournal::unstoredPath(pf.path())))})
            << shown();
    }
};

// 发货 opened on T1 while a download runs; the download lands before 开始发货: T1 is shipped,
// and no other order.
TEST_F(WindowOnItsOrder, ShipWindowOpenDuringADownloadShipsItsOrder)
{
    shipT1(Meanwhile::Landing);
}

// 发货 opened on T1; the seller clicks T2 in the list before 开始发货: the window names T1 and
// ships T1.
TEST_F(WindowOnItsOrder, ShipWindowShipsItsOrderWhenAnotherIsClicked)
{
    shipT1(Meanwhile::ClickOnT2);
}

// 快递单打印 of T1, 是 in the ship question, then the download lands before 开始发货: the ship
// window opened by the question ships T1.
TEST_F(WindowOnItsOrder, ShipQuestionsWindowShipsTheOrderPrintedAfterADownload)
{
    const vt::test::PrivatePdfQueue pdfQueue;
    if (!pdfQueue.why().isEmpty())
        GTEST_SKIP() << pdfQueue.why().toStdString();
    form->CheckBox48->setChecked(true); // 打印后提示发货
    relay->always("send.jsp", "");
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
    script.onModal("TForm5", [&](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        vt::test::enter(dialog->ComboBox1, pdfQueue.name());
        press(dialog->BitBtn2); // 确定
        return d->result();
    });
    script.onModal("TForm29", [](QDialog*) {
        press(Form29->BitBtn2); // 是
        return int(QDialog::Accepted);
    });
    press(form->SpeedButton5); // 快递单打印
    ASSERT_TRUE(waitUntil([] { return Form11 && Form11->isVisible(); })) << shown();
    ASSERT_NO_FATAL_FAILURE(land());
    ASSERT_NO_FATAL_FAILURE(startShipping());
    EXPECT_EQ(relay->bodyTexts("send.jsp"), QStringList{QStringLiteral("sess=TOKEN-K&sn=ZTO,YD-T1,T1,;")}) << shown();
    EXPECT_TRUE(shipped("T1"));
    for (const char* t : {"T2", "T3", "2001"})
        EXPECT_FALSE(shipped(t)) << t;
}

// Another machine ships, renumbers or deletes T1 while the ship window is open, or while the
// relay is asked: T1 is not sent (or not marked) and the seller is told which order changed.
TEST_F(WindowOnItsOrder, ShipWritesNothingOnAnOrderAnotherMachineChanged)
{
    const QString changed = QStringLiteral("订单T1在此窗口打开后已被修改（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！");
    const QString gone = QStringLiteral("订单T1已不存在（可能已被删除或在其他电脑上修改），未作任何更改！");
    const struct {
        bool duringWait;
        const char* change;
        QString message;
        int requests;
    } cases[] = {
        {false, "update shou set 已发货=true where tid='T1'", changed, 0},
        {false, "update shou set 快递单号='YD-X1' where tid='T1'", changed, 0},
        {true, "update shou set 快递单号='YD-X1' where tid='T1'", changed, 1},
        {true, "delete from shou where tid='T1'", gone, 1},
    };
    for (const auto& c : cases) { // the order deleted comes last
        const QString change = QString::fromUtf8(c.change);
        form->ADOConnection2.exec("update shou set 快递单号='YD-T1',已发货=false where tid='T1'");
        press(form->SpeedButton22); // 查询
        relay->clear();
        const QString file = pf.file("order.dba");
        relay->server().on("POST", "/ordhub/qx/send.jsp", [c, change, file](const HttpRequest&) {
            if (c.duringWait) {
                vt::db::Connection other;
                if (other.open(file))
                    other.exec(change);
            }
            return HttpReply::bytes("");
        });
        ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
        press(form->SpeedButton12); // 发货
        if (!c.duringWait)
            otherMachine(change);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(startShipping());
        EXPECT_EQ(relay->bodyTexts("send.jsp").size(), c.requests) << c.change;
        EXPECT_TRUE(script.wasShown(c.message)) << c.change << ": " << shown();
        EXPECT_EQ(form->ADOConnection2.scalar("select sendtime from shou where tid='T1'").toDouble(), 0.0) << c.change;
        for (const char* t : {"T2", "T3"})
            EXPECT_FALSE(shipped(t)) << t;
    }
}

// 一单多包 opened on T1; the download lands before 确定, or while the number is asked for, or the
// seller clicks T2 before 确定: the number is asked for T1 and stored on T1, and the list shows it
// on T1's row.
TEST_F(WindowOnItsOrder, ParcelNumberLandsOnItsOrderWhenADownloadLandsBeforeTheConfirm)
{
    parcelsForT1(Meanwhile::Landing);
}

TEST_F(WindowOnItsOrder, ParcelNumberLandsOnItsRowWhenADownloadLandsDuringTheWait)
{
    parcelsForT1(Meanwhile::LandingDuringTheWait);
}

TEST_F(WindowOnItsOrder, ParcelNumberLandsOnItsOrderWhenAnotherIsClicked)
{
    parcelsForT1(Meanwhile::ClickOnT2);
}

// 一单多包 opened on T1; a download lands whose trade goes to T1's recipient and the merge folds
// them into one order, before 确定 (T1 becomes a line of the trade's order, whose number the ship
// run sends) or while 确定 asks whether to go on with T1 refunded (T1, refunded, heads the
// merge): no number is asked for, nothing is stored on either row, and T1 is named.
TEST_F(WindowOnItsOrder, ParcelWindowOnAnOrderMergedMeanwhileStoresNothing)
{
    relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp",
                       [](const HttpRequest&) { return HttpReply::bytes(numberReply("7500001")); });
    for (const bool duringTheQuestion : {false, true}) {
        SCOPED_TRACE(duringTheQuestion ? "during the question" : "before 确定");
        if (duringTheQuestion) {
            form->ADOConnection2.exec("delete from shou");
            addOrders(form->ADOConnection2);
            form->ADOConnection2.exec("update shou set 退款='退款中',内件信息='' where tid='T1'");
            press(form->SpeedButton22); // 查询
            pressTab(form->TabControl2, 0); // 全部: refunded orders too
        }
        relay->clear();
        // The trade's 商品 sorts before T1's 杯子: the trade heads the merge unless T1 is refunded.
        tradesForT1(QStringLiteral("商品"));
        ASSERT_NO_FATAL_FAILURE(pressDownload());
        ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
        vt::test::pickOrderMenu(form, QStringLiteral("N30")); // 一单多包
        ASSERT_TRUE(waitUntil([] { return Form27 && Form27->isVisible(); }, 5000));
        if (duringTheQuestion)
            script.holdQuestion([this] {
                land();
                return int(vt::ui::Yes);
            });
        else
            ASSERT_NO_FATAL_FAILURE(land());
        vt::test::enter(Form27->Edit1, "2");
        script.clear();
        press(Form27->BitBtn1); // 确定
        const QString trade = latestTrade();
        const QString head = duringTheQuestion ? QStringLiteral("T1") : trade;
        ASSERT_EQ(shou("ordercount", head), "2") << shown();
        EXPECT_TRUE(relay->bodyTexts("waybgeta1.jsp").isEmpty());
        const QString told = duringTheQuestion
            ? QStringLiteral("订单T1在此窗口打开后已被合并（订单%1并入其中，可能是其他电脑或下载所改），未作任何更改，"
                             "请重新打开后再操作！")
            : QStringLiteral("订单T1在此窗口打开后已被合并到订单%1（可能是其他电脑或下载所改），未作任何更改，"
                             "请重新打开后再操作！");
        EXPECT_TRUE(script.wasShown(told.arg(trade))) << shown();
        // Neither the parcels nor the contents text 确定 makes of a refunded order's line.
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 快递单号='7500001' or 重量=2 or 内件信息='杯子 *1'")
                      .toInt(),
                  0);
        EXPECT_EQ(form->ADOConnection2.scalar("select 快递单号 from shou where 订单号='T1'").toString(), "YD-T1");
        if (Form27->isVisible())
            Form27->hide();
    }
}

// Another machine stores a number on T1 (or deletes it) while 一单多包 is open or while the
// number is asked for: T1 keeps what the other machine wrote, and the number issued here is
// named and kept in the file of unstored numbers.
TEST_F(WindowOnItsOrder, ParcelNumberNeverReplacesAnotherMachinesNumber)
{
    const QString unstored = pf.file("未保存的单号.txt");
    const struct {
        bool duringWait;
        const char* change;
        const char* message;
        const char* kept;
        int requests;
    } cases[] = {
        {false, "update shou set 快递单号='YD-OTHER' where tid='T1'",
         "订单T1在此窗口打开后已被修改（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！", "YD-OTHER", 0},
        {true, "update shou set 快递单号='YD-OTHER' where tid='T1'",
         "订单T1等待期间已有单号YD-OTHER（保留），本次获取的单号7500001未保存。\n该单号已记入“%1”。", "YD-OTHER", 1},
        {true, "delete from shou where tid='T1'",
         "订单T1已被删除，获取的单号7500001未保存。\n该单号已记入“%1”。", "", 1},
    };
    for (const auto& c : cases) { // the order deleted comes last
        QFile::remove(unstored);
        form->ADOConnection2.exec("update shou set 快递单号='YD-T1' where tid='T1'");
        press(form->SpeedButton22); // 查询
        relay->clear();
        const QString change = QString::fromUtf8(c.change);
        const QString file = pf.file("order.dba");
        relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [c, change, file](const HttpRequest&) {
            if (c.duringWait) {
                vt::db::Connection other;
                if (other.open(file))
                    other.exec(change);
            }
            return HttpReply::bytes(numberReply("7500001"));
        });
        ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
        vt::test::pickOrderMenu(form, QStringLiteral("N30")); // 一单多包
        ASSERT_TRUE(waitUntil([] { return Form27 && Form27->isVisible(); }));
        if (!c.duringWait)
            otherMachine(change);
        vt::test::enter(Form27->Edit1, "1");
        script.clear();
        press(Form27->BitBtn1); // 确定
        EXPECT_EQ(relay->bodyTexts("waybgeta1.jsp").size(), c.requests) << c.change;
        EXPECT_EQ(shou("快递单号", "T1"), QString::fromLatin1(c.kept)) << c.change;
        if (*c.kept)
            EXPECT_EQ(form->GridValue(gridRow("T1") + 1, "快递单号").toString(), shou("快递单号", "T1")) << c.change;
        EXPECT_EQ(script.texts(), QStringList{QString::fromUtf8(c.message).replace("%1", QDir::toNativeSeparators(unstored))})
            << shown();
        QFile kept(unstored);
        EXPECT_EQ(kept.open(QIODevice::ReadOnly) && kept.readAll().contains("7500001"), c.requests == 1) << c.change;
        Form27->hide();
    }
}

} // namespace

// The main road end to end: the program's windows created as at start-up over a temporary program
// folder, orders downloaded from a fake relay and merged, electronic waybill numbers fetched through
// the e-waybill window, printed through the real printing library to a cups-pdf queue of its own, archived
// into the history database and shipped to the fake relay, with the rows checked at each step.
#include "app/TForm1.h"
#include "tests/support/ListSettle.h"
#include "orderlist/SettingsPage.h"
#include "orderlist/TForm14.h"
#include "app/Windows.h"
#include "orderlist/Relay.h"
#include "download/TMyThreada.h"
#include "download/TMyThreadb.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/os/PrinterQueue.h"
#include "platform/text/DateText.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"
#include "printing/TForm5.h"
#include "waybill/TForm11.h"
#include "waybill/TForm12.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/PrivatePdfQueue.h"
#include "transfer/HistoryGrid.h"
#include "tests/download/DownloadFixture.h"
#include "tests/support/OrderMenu.h"
#include "platform/text/Clock.h"
#include "tests/support/BuildPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QString kToken = QStringLiteral("TOKEN-ROAD");

// One trade of the relay's order list; name, mobile and street decide which trades are one recipient
// (no receiver_phone: the landline stays empty, as in most real trades).
QString trade(const QString& tid, const QString& name, const QString& mobile, const QString& street, int minute)
{
    return QStringLiteral("{\"tid\":\"%1\",\"buyer_nick\":\"买家%1\",\"created\":\"2024-03-01 10:00:00\","
                          "\"pay_time\":\"2024-03-01 10:%5:00\",\"payment\":\"10.00\",\"receiver_name\":\"%2\","
                          "\"receiver_mobile\":\"%3\",\"receiver_state\":\"浙江省\",\"receiver_city\":\"杭州市\","
                          "\"receiver_district\":\"西湖区\",\"receiver_address\":\"%4\",\"status\":\"WAIT_SELLER_SEND_GOODS\","
                          "\"type\":\"fixed\",\"orders\":{\"order\":[{\"oid\":\"o%1\",\"title\":\"商品%1\",\"num\":1,"
                          "\"price\":\"10.00\"}]}}")
        .arg(tid, name, mobile, street)
        .arg(minute, 2, 10, QLatin1Char('0'));
}

// The gateway's answer carrying one waybill number, as the relay passes it on.
QString numberReply(const QString& number)
{
    QString inner = QStringLiteral("{\"sortation\":{\"name\":\"310 A1\"},\"waybillCode\":\"%1\"}").arg(number);
    inner.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    return QStringLiteral("{\"print_data\":\"") + inner + QStringLiteral("\"}");
}

using vt::test::PrivatePdfQueue;

// The paper of each page of a PDF in millimetres, from the page objects' MediaBox.
QList<QSizeF> pageSizesMm(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(f.readAll());
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s*\\]"));
    QList<QSizeF> out;
    for (auto it = page.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const qsizetype from = text.lastIndexOf(QLatin1String(" obj"), m.capturedStart());
        const qsizetype to = text.indexOf(QLatin1String("endobj"), m.capturedEnd());
        const auto b = box.match(text.mid(from, to < 0 ? -1 : to - from));
        if (b.hasMatch())
            out << QSizeF(b.captured(3).toDouble() - b.captured(1).toDouble(), b.captured(4).toDouble() - b.captured(2).toDouble())
                       * (25.4 / 72.0);
    }
    return out;
}

// "WxH" of every page of the files, rounded to whole millimetres, in file order.
QStringList papers(const QStringList& files)
{
    QStringList out;
    for (const QString& f : files)
        for (const QSizeF& mm : pageSizesMm(f))
            out << QStringLiteral("%1x%2").arg(qRound(mm.width())).arg(qRound(mm.height()));
    return out;
}

class MainRoad : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        // The program's own limits: a busy machine may answer slowly.
        vt::orderlist::relayHttp().setSettings(vt::net::HttpSettings{});
        {
            vt::db::Connection c;
            ASSERT_TRUE(c.open(pf.file("order.dba")));
            c.exec("delete from shou");
            c.exec("update tuser set 用户名='小店',ver=1,sess=:s,resess='RT-1',retime=:r,firsttime='',lasttime='',"
                   "快递='ZTO',sesst='P1',seller_id='7'",
                   {{":s", kToken}, {":r", vt::text::dateTimeText(vt::text::Clock::now())}});
        }
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), relay->host());
    }

    void SetUp() override
    {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        showAt1024x768();
        form = Form1;
        form->Label61->setText(relay->base());
        form->Label65->setText(relay->base());
        form->ServerBaseUrl = relay->base();
        form->RadioGroup1->setItemIndex(2); // 极速接口
        form->ShopSession = kToken;
        vt::test::setDownloadWindow(form);
        form->CheckBox47->setChecked(true);
        form->FilterChanged = 0;
        form->ForceFullDownload = 1;
        form->FullRequestPending = 0;
        form->CheckBox48->setChecked(false); // no ship prompt after printing: shipping is its own step here
    }

    void TearDown() override
    {
        if (Form1 && Form1->TaskKeys)
            Form1->TaskKeys(0, 0, "0", "", 0, 0);
        StartedProgram::TearDown();
        vt::orderlist::relayHttp().reset();
    }

    // tid|orderno|ordercount|gid|outb|快递单号|快单打印|已发货 of every row, in tid/orderno order.
    QStringList rows(vt::db::Connection& c)
    {
        QStringList out;
        vt::db::Dataset q(&c);
        q.setSql("select tid,orderno,ordercount,gid,outb,快递单号,快单打印,已发货 from shou order by tid,orderno");
        q.open();
        for (q.first(); !q.eof(); q.next())
            out << QStringList{q.asString("tid"), q.asString("orderno"), q.asString("ordercount"), q.asString("gid"),
                               q.asString("outb"), q.asString("快递单号"), q.asBoolean("快单打印") ? "1" : "0",
                               q.asBoolean("已发货") ? "1" : "0"}
                       .join('|');
        return out;
    }
    QStringList rows() { return rows(form->ADOConnection2); }

    void selectCourier(const QString& caption)
    {
        const int i = form->CourierTabs().indexOf(caption);
        ASSERT_GE(i, 0) << caption.toStdString();
        press(form->TabControl1, form->TabControl1->tabRect(i).center());
        ASSERT_EQ(form->TabControl1->currentIndex(), i);
    }
    // The head row of order tid pressed in the list.
    void goTo(const QString& tid)
    {
        for (int r = 0; r < form->GridRowCount(); ++r)
            if (form->GridValue(r + 1, "tid").toString() == tid && form->GridValue(r + 1, "orderno").toInt() == 1) {
                QTableView* grid = form->DBGridEh1;
                ASSERT_TRUE(QTest::qWaitForWindowExposed(form->windowHandle()));
                const QPoint at = grid->visualRect(form->DBGridEh1->model()->index(r, 1)).center();
                vt::test::press(grid->viewport(), at);
                ASSERT_EQ(grid->currentIndex().row(), r) << tid.toStdString();
                return;
            }
        FAIL() << "no row " << tid.toStdString();
    }
    // 确定 in the print window on the PDF queue, chosen from its printer list.
    void answerPrintWindow(const QString& printer)
    {
        script.onModal("TForm5", [printer](QDialog* d) {
            auto* dialog = static_cast<TForm5*>(d);
            vt::test::enter(dialog->ComboBox1, printer);
            EXPECT_EQ(dialog->ComboBox1->currentText(), printer);
            press(dialog->BitBtn2); // 确定
            return d->result();
        });
    }
    void tick(const QStringList& tids)
    {
        for (const QString& t : tids)
            form->ADOConnection2.exec("update shou set gid=1 where tid=:t and orderno=1", {{":t", t}});
        form->OpenGridTable();
        vt::test::settleOrderList();
    }

    std::unique_ptr<vt::test::FakeRelay> relay;
    TForm1* form = nullptr;
};

TEST_F(MainRoad, DownloadMergeNumberPrintArchiveShip)
{
    const PrivatePdfQueue pdfQueue;

    // 1. Download: three trades; the merge worker joins the two of 张三 into one order headed by 1001.
    relay->reply("order.jsp", QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":false,\"trades\":{\"trade\":[%1]}}}")
                                  .arg(QStringList{trade("1001", "张三", "13800000001", "文三路1号", 1),
                                                   trade("1002", "张三", "13800000001", "文三路1号", 2),
                                                   trade("1003", "李四", "13900000002", "天目山路9号", 3)}
                                           .join(',')));
    press(form->SpeedButton22); // 查询
    press(form->SpeedButton10); // 下载
    ASSERT_TRUE(vt::test::waitUntil([&] { return form->DownloadThread && form->DownloadThread->isFinished(); }));
    ASSERT_TRUE(vt::test::waitUntil([&] { return !form->MergeWorker || form->MergeWorker->isFinished(); }));
    ASSERT_EQ(relay->bodies("order.jsp").size(), 1) << relay->endpoints().join(',').toStdString() << " "
                                                     << script.texts().join('|').toStdString();
    EXPECT_TRUE(relay->bodyTexts("order.jsp").value(0).startsWith("sess=" + kToken + "&"));
    EXPECT_EQ(rows(), QStringList({"1001|1|2|0|0||0|0", "1001|2|2|3|0||0|0", "1003|1|1|0|0||0|0"}))
        << script.texts().join('|').toStdString();
    EXPECT_EQ(form->ADOConnection2.scalar("select 付款总额 from shou where tid='1001' and orderno=1").toDouble(), 20.0);
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 内件信息='-'").toInt(), 0);

    // 2. Waybill numbers through the e-waybill window for the two ticked orders, in list order.
    selectCourier(QStringLiteral("电子面单"));
    form->ADOTable1.requery();
    Form2->ReloadKeepingPosition();
    form->OpenGridTable();
    vt::test::settleOrderList();
    tick({"1001", "1003"});
    goTo("1001");
    relay->reply("waybgeta1.jsp", numberReply("7500001"));
    relay->reply("waybgeta1.jsp", numberReply("7500003"));
    relay->reply("waybserch1.jsp", QStringLiteral( // the account: one branch with numbers left
        R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[{"branch_code":"B1","branch_name":"文一",)"
        R"("quantity":500,"shipp_address":{"city":"杭州市","detail":"文一路1号","district":"西湖区","province":"浙江省"}}]}})"));
    press(form->SpeedButton29); // 更多 -> 获取电子面单号
    vt::test::pickMenuEntry(form->PopupMenu2, vt::test::orderMenuAction(form, QStringLiteral("N3")));
    ASSERT_TRUE(Form12 && Form12->isVisible()) << script.texts().join('|').toStdString();
    press(Form12->SpeedButton5); // 获取单号
    ASSERT_TRUE(vt::test::waitUntil([&] { return !Form12->Timer2->isActive(); }));
    EXPECT_EQ(relay->bodies("waybgeta1.jsp").size(), 2) << script.texts().join('|').toStdString();
    for (const QString& body : relay->bodyTexts("waybgeta1.jsp"))
        EXPECT_TRUE(body.contains("\"cp_code\":\"ZTO\"")) << body.left(120).toStdString();
    EXPECT_EQ(rows(), QStringList({"1001|1|2|1|0|7500003|0|0", "1001|2|2|3|0||0|0", "1003|1|1|1|0|7500001|0|0"}))
        << script.texts().join('|').toStdString();
    EXPECT_EQ(form->ADOConnection2.scalar("select 快递 from shou where tid='1003'").toString(), "电子面单");

    // 3. Print each head through the real library to the PDF queue: marked printed, outb 1.
    if (!pdfQueue.why().isEmpty())
        GTEST_SKIP() << pdfQueue.why().toStdString();
    const QString printer = pdfQueue.name();
    ASSERT_NE(form->TaskKeys, nullptr);
    // One order at a time: the ticked batch runs the library's own progress window.
    form->ADOConnection2.exec("update shou set gid=0 where gid=1");
    form->OpenGridTable();
    vt::test::settleOrderList();
    for (const QString& tid : {QStringLiteral("1001"), QStringLiteral("1003")}) {
        ASSERT_NO_FATAL_FAILURE(goTo(tid));
        answerPrintWindow(printer);
        press(form->SpeedButton5); // 快递单打印
    }
    EXPECT_EQ(rows(), QStringList({"1001|1|2|0|1|7500003|1|0", "1001|2|2|3|1||1|0", "1003|1|1|0|1|7500001|1|0"}))
        << script.texts().join('|').toStdString();
    // The queue wrote exactly the two labels: one page each on the thermal paper, 100 x 180 mm.
    ASSERT_TRUE(vt::test::waitUntil([&] { return pdfQueue.pdfs().size() >= 2; }));
    EXPECT_EQ(pdfQueue.files(), 2);
    EXPECT_EQ(papers(pdfQueue.pdfs()), QStringList({"100x180", "100x180"}));

    // 打印记录 and 查询 show both printed orders: the query archives them.
    press(form->SpeedButton3);  // 历史订单
    press(form->SpeedButton31); // 查询
    ASSERT_TRUE(vt::test::waitUntil([&] { return !form->HistoryWorker; }));
    EXPECT_EQ(form->MemTableEh3->recordCount(), 2) << script.texts().join('|').toStdString();
    press(form->SpeedButton1); // 订单处理

    // 4. The start-up archive copies the printed rows into the history database (none are left).
    form->ArchiveOrders(1);
    {
        vt::db::Connection history;
        ASSERT_TRUE(history.open(pf.file("backup.dba")));
        EXPECT_EQ(rows(history),
                  QStringList({"1001|1|2|0|1|7500003|1|0", "1001|2|2|3|1||1|0", "1003|1|1|0|1|7500001|1|0"}));
    }
    EXPECT_EQ(rows(), QStringList({"1001|1|2|0|2|7500003|1|0", "1001|2|2|3|2||1|0", "1003|1|1|0|2|7500001|1|0"}));

    // 5. Ship the ticked printed orders: both heads reported, marked shipped, ticks cleared.
    press(form->TabControl2, form->TabControl2->tabRect(2).center());
    ASSERT_EQ(form->TabControl2->currentIndex(), 2);
    tick({"1001", "1003"});
    relay->always("send.jsp", "");
    press(form->SpeedButton12); // 发货
    ASSERT_TRUE(Form11 && Form11->isVisible());
    vt::test::pickFromList(Form11->ComboBox1, 0);
    press(Form11->SpeedButton5);
    ASSERT_TRUE(vt::test::waitUntil([&] { return !Form11->Running(); }));
    const QStringList sent = relay->bodyTexts("send.jsp");
    ASSERT_EQ(sent.size(), 1) << script.texts().join('|').toStdString();
    EXPECT_TRUE(sent[0].startsWith("sess=" + kToken + "&sn=")) << sent[0].toStdString();
    EXPECT_TRUE(sent[0].contains("ZTO,7500003,1001")) << sent[0].toStdString();
    EXPECT_TRUE(sent[0].contains("ZTO,7500001,1003")) << sent[0].toStdString();
    EXPECT_TRUE(script.wasShown("发货成功！")) << script.texts().join('|').toStdString();
    EXPECT_EQ(rows(), QStringList({"1001|1|2|0|3|7500003|1|1", "1001|2|2|3|3||1|1", "1003|1|1|0|3|7500001|1|1"}));
}

} // namespace

namespace {

// A program folder exactly as makedb leaves it, one order in it, the program started over it.
class FreshFolder : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        QFile::remove(pf.file("order.dba"));
        QFile::remove(pf.file("backup.dba"));
        QProcess makedb;
        makedb.start(vt::test::binDir() + "/makedb", {pf.path()});
        ASSERT_TRUE(makedb.waitForFinished(60000));
        ASSERT_EQ(makedb.exitCode(), 0) << makedb.readAllStandardError().toStdString();
        ASSERT_FALSE(QFile::exists(pf.file("vsxut.dba")) && vt::text::IniFile(pf.file("vsxut.dba")).sectionExists("sec"));
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("insert into shou (tid,订单号,orderno,ordercount,statu,creatime,pay_time,姓名,手机,省,城市,区,详细地址,地址,品名,数量) "
               "values ('F1','F1',1,1,'等待发货',:t,:t,'王小明','13800000001','浙江省','杭州市','西湖区','文三路1号',"
               "'浙江省 杭州市 西湖区 文三路1号','商品',1)",
               {{":t", vt::text::dateTimeText(vt::text::Clock::now())}});
    }
};

} // namespace

// The first start shows the common templates makedb ships on the courier tabs; the current tab is
// the template 快递单打印 prints with, on that template's paper.
TEST_F(FreshFolder, TheCurrentCourierTabIsTheTemplateThatPrints)
{
    TForm1* form = Form1;
    showAt1024x768();
    EXPECT_EQ(form->CourierTabs(), QStringList({QStringLiteral("圆通快递"), QStringLiteral("电子面单")}));
    ASSERT_NE(form->TabControl1, nullptr);
    EXPECT_EQ(form->TabControl1->tabText(form->TabControl1->currentIndex()), QStringLiteral("圆通快递"));
    EXPECT_EQ(Form2->MemTableEh1->asString("name"), QStringLiteral("圆通快递"));

    const PrivatePdfQueue pdfQueue;
    if (!pdfQueue.why().isEmpty())
        GTEST_SKIP() << pdfQueue.why().toStdString();
    const QString printer = pdfQueue.name();
    form->DateTimePicker1->setDate(vt::text::Clock::today().addDays(-1));
    form->DateTimePicker2->setDate(vt::text::Clock::today().addDays(1));
    form->ComboBox5->setCurrentIndex(0);
    form->OpenGridTable();
    vt::test::settleOrderList();
    ASSERT_EQ(form->GridRowCount(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->windowHandle()));
    vt::test::pressRow(form->DBGridEh1, 0, 1);
    ASSERT_EQ(form->DBGridEh1->currentIndex().row(), 0);
    script.onModal("TForm5", [&](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        vt::test::enter(dialog->ComboBox1, printer);
        EXPECT_EQ(dialog->ComboBox1->currentText(), printer);
        press(dialog->BitBtn2); // 确定
        return d->result();
    });
    press(form->SpeedButton5); // 快递单打印
    EXPECT_FALSE(script.texts().join('|').contains(QStringLiteral("请检查网络"))) << script.texts().join('|').toStdString();
    EXPECT_EQ(form->ADOConnection2.scalar("select 快单打印 from shou where tid='F1'").toBool(), true)
        << script.texts().join('|').toStdString();
    // One document, one page on 圆通快递's paper, 230 x 127 mm (the thermal 电子面单 is 100 x 180).
    ASSERT_TRUE(vt::test::waitUntil([&] { return !pdfQueue.pdfs().isEmpty(); }));
    EXPECT_EQ(pdfQueue.files(), 1);
    EXPECT_EQ(papers(pdfQueue.pdfs()), QStringList{"230x127"});
}

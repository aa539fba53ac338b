// The order page's print commands and the print dialog, driven as a user would, with a
// recording stand-in for the printing library's TaskKeys.
#include "TemplateFixture.h"
#include "tests/support/ListSettle.h"
#include "platform/os/PrinterQueueFake.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "orderlist/OrderListLoad.h"
#include "tests/support/OrderGrid.h"
#include "tests/support/WaitUntil.h"
#include <QHeaderView>
#include "printing/PrintOffsets.h"
#include "printing/TForm28.h"
#include "printing/TForm5.h"
#include "waybill/TForm12.h"
#include "waybill/TForm29.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

using vt::test::TemplateFixture;

struct Call {
    int kind;
    QString templateId, text1, text2;
    int shopPos, dpi;
};
std::vector<Call> g_calls;
int g_result = 1;

int recordingTaskKeys(int kind, int tpos, const char* t1, const char* t2, int spos, int dpi)
{
    g_calls.push_back({kind, QString::number(tpos), vt::text::fromGbk(t1), vt::text::fromGbk(t2), spos, dpi});
    return g_result;
}
int recordingTaskKeysById(int kind, const char* id, const char* t1, const char* t2, int spos, int dpi)
{
    g_calls.push_back({kind, vt::text::fromGbk(id), vt::text::fromGbk(t1), vt::text::fromGbk(t2), spos, dpi});
    return g_result;
}

class PrintCommands : public TemplateFixture {
protected:
    QStringList storedCommon() const override { return {"圆通快递", "电子面单", "中通热敏", "顺丰菜鸟"}; }

    void SetUp() override
    {
        TemplateFixture::SetUp();
        g_calls.clear();
        g_result = 1;
        form->TaskKeys = recordingTaskKeys;
        form->TaskKeysById = recordingTaskKeysById;
        form->DpiClass = 2;
        queue = std::make_shared<vt::os::FakePrinterQueue>();
        form->Printers = queue;
        QDir().mkpath(folder.path() + "rept");
        for (const char* id : {"1", "20", "21", "5"}) {
            QFile f(folder.path() + "rept/" + id + ".rmf");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        form->ADOConnection2.exec("update shou set outb=0");
    }

    void tick(const QStringList& tids)
    {
        for (const QString& t : tids)
            form->ADOConnection2.exec("update shou set gid=1 where tid=:t and orderno=1", {{":t", t}});
        form->OpenGridTable();
        vt::test::settleOrderList();
    }
    void goTo(const QString& tid, int orderno = 1)
    {
        ASSERT_NO_FATAL_FAILURE(pressOrder(tid, orderno));
    }
    qint64 rowId(const QString& tid, int orderno = 1) { return shou("id", tid, orderno).toLongLong(); }
    bool dialogShown(const vt::ui::Script& s) const
    {
        for (const vt::ui::Shown& x : s.shown())
            if (x.kind == vt::ui::Shown::Modal && x.text == "TForm5")
                return true;
        return false;
    }
    // Presses 确定 in the print dialog when it opens.
    void confirmOnOpen(vt::ui::Script& s)
    {
        s.onModal("TForm5", [](QDialog* d) {
            pressButton(static_cast<TForm5*>(d)->BitBtn2);
            return int(QDialog::Accepted);
        });
    }

    // The relay, gateway, e-order and area services as one fake peer; the shop holds its sessions.
    void servePeer(vt::test::FakeHttpServer& peer)
    {
        ASSERT_TRUE(peer.start());
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", peer.baseUrl());
        form->ServerBaseUrl = peer.baseUrl() + "/ordhub/";
        form->IdHTTP1.setTimeouts(1000, 2000);
        form->ADOConnection2.exec("update tuser set sess='S1',sesst='P1',seller_id='7'");
        form->ADOTable1.requery();
    }
    static int accountQueries(const vt::test::FakeHttpServer& peer)
    {
        return int(peer.requests("/ordhub/waybserch1.jsp").size());
    }

    // A press on the 品名 title where the seller sees it, the grid scrolled to it first.
    void pressNameTitle()
    {
        const int c = vt::test::gridColumn(*form, QStringLiteral("品名"));
        ASSERT_GE(c, 0);
        form->DBGridEh1->scrollTo(form->DBGridEh1->model()->index(0, c));
        QHeaderView* h = form->DBGridEh1->horizontalHeader();
        vt::test::press(h->viewport(), QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
        vt::test::settleOrderList();
    }
    // Another machine merges order `line` into `head`: its row becomes head's further line.
    void mergeElsewhere(const QString& line, const QString& head)
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(folder.file("order.dba")));
        const int count = other.scalar("select count(*) from shou where tid=:h", {{":h", head}}).toInt() + 1;
        other.exec("update shou set ordercount=:n where tid=:h", {{":n", count}, {":h", head}});
        other.exec("update shou set tid=:h,gid=3,orderno=:n,ordercount=:n,姓名='已合并' where 订单号=:l",
                   {{":h", head}, {":n", count}, {":l", line}});
    }
    QVariant byNumber(const QString& column, const QString& number)
    {
        return form->ADOConnection2.scalar("select " + column + " from shou where 订单号=:n", {{":n", number}});
    }

    std::shared_ptr<vt::os::FakePrinterQueue> queue;
};

// The relay's account reply: one branch with numbers left.
const QByteArray kAccountWithNumbers = vt::text::toGbk(QStringLiteral(
    R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[{"branch_code":"B1","branch_name":"文一",)"
    R"("quantity":500,"shipp_address":{"city":"杭州市","detail":"文一路1号","district":"西湖区","province":"浙江省"}}]}})"));

// A relay number reply: the GBK print data as one escaped JSON string.
QByteArray printData(const QString& inner)
{
    QByteArray s = vt::text::toGbk(inner);
    s.replace("\"", "\\\"");
    return "{\"print_data\":\"" + s + "\"}";
}

TEST_F(PrintCommands, TickedCountAndTemplateChooseTheRoad)
{
    struct Case { QStringList ticked; const char* courier; bool note; bool dialog; int kind; };
    const Case cases[] = {
        {{}, "圆通快递", false, true, 0},
        {{"M1"}, "电子面单", false, true, 0},
        {{"A1", "M1"}, "圆通快递", false, false, 23},
        {{"M1", "A1"}, "电子面单", false, false, 23},  // first ticked has a number, no authorisation: no account query
        {{"A1", "M1"}, "圆通快递", true, false, 26},
        {{"A1"}, "圆通快递", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.courier + std::string(c.note ? " note " : " waybill ") + c.ticked.join(',').toStdString());
        form->ADOConnection2.exec("update shou set gid=0 where orderno=1");
        tick(c.ticked);
        goTo("A1");
        selectCourier(QString::fromUtf8(c.courier));
        g_calls.clear();
        vt::ui::Script script;
        pressButton(c.note ? form->SpeedButton13 : form->SpeedButton5);
        EXPECT_EQ(dialogShown(script), c.dialog);
        if (c.kind == 0) {
            EXPECT_TRUE(g_calls.empty());
            continue;
        }
        ASSERT_EQ(g_calls.size(), 1u);
        const Call& call = g_calls[0];
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.text1, "0");
        EXPECT_EQ(call.text2, form->orders().condition().timeClause() + form->orders().condition().statusClause() + form->orders().condition().fieldFilterClause() + form->orders().condition().tabClause()
                                  + form->orders().condition().sortClause());
        EXPECT_EQ(call.shopPos, 1);
        if (c.kind == 23) {
            EXPECT_EQ(call.templateId, Form2->MemTableEh1->asString("id"));
            EXPECT_EQ(call.dpi, 2);
        } else {
            EXPECT_EQ(call.templateId, Form4->ADOQuery1->asString("id"));
            EXPECT_EQ(call.dpi, 0);
        }
    }
}

// 打印 pressed while the list is read for another order: the batch goes to the library with the
// list condition and order of the rows the seller sees, and the read goes on to show its rows.
TEST_F(PrintCommands, APrintWhileTheListIsReadPrintsTheRowsShown)
{
    tick({"A1", "M1"});
    goTo("A1");
    selectCourier("圆通快递");
    const QString shown = form->orders().condition().timeClause() + form->orders().condition().statusClause() + form->orders().condition().fieldFilterClause() + form->orders().condition().tabClause() + form->orders().condition().sortClause();
    vt::orderlist::ListReadHold hold;
    // The 品名 title asks for the list by goods.
    const QStringList columns = vt::test::gridFields(*form);
    int goods = -1;
    for (int c = 0; c < columns.size() && goods < 0; ++c)
        if (columns[c] == QStringLiteral("品名") && !form->DBGridEh1->isColumnHidden(c))
            goods = c;
    ASSERT_GE(goods, 0);
    QHeaderView* h = form->DBGridEh1->horizontalHeader();
    vt::test::press(h->viewport(), QPoint(h->sectionViewportPosition(goods) + h->sectionSize(goods) / 2, h->height() / 2));
    ASSERT_TRUE(vt::test::waitUntil([&] { return hold.waiting() == 1; }));
    ASSERT_FALSE(shown.endsWith(form->orders().condition().sortClause())); // the sort asked for is not the one shown
    g_calls.clear();
    vt::ui::Script script;
    pressButton(form->SpeedButton5); // 打印
    ASSERT_EQ(g_calls.size(), 1u) << script.texts().join('|').toStdString();
    EXPECT_EQ(g_calls[0].kind, 23);
    EXPECT_EQ(g_calls[0].text2, shown);
    hold.release();
    ASSERT_TRUE(vt::test::waitUntil([this] { return !form->OrderListLoading(); }));
    EXPECT_TRUE(form->orders().rows().sql().endsWith(form->orders().condition().sortClause())) << form->orders().rows().sql().toStdString();
}

TEST_F(PrintCommands, CloudTemplateWithoutTheComponentPrintsNothing)
{
    tick({"A1", "M1"});
    selectCourier("顺丰菜鸟");
    // The print component is not installed and the user declines its installer.
    vt::ui::Script script;
    script.answer(vt::ui::No);
    pressButton(form->SpeedButton5);
    EXPECT_TRUE(script.wasShown("尚未安装阿里菜鸟打印组件，是否下载安装？如不安装可换其它模板用自带组件打印。"));
    EXPECT_FALSE(dialogShown(script));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PrintCommands, PreviewsHandTheHeadRowToTheLibrary)
{
    selectCourier("圆通快递");
    goTo("M1", 2);
    pressButton(form->SpeedButton8);
    pressButton(form->SpeedButton14);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].kind, 22);
    EXPECT_EQ(g_calls[0].text1, QString::number(rowId("M1")));
    EXPECT_EQ(g_calls[0].text2, "");
    EXPECT_EQ(g_calls[0].dpi, 2);
    EXPECT_EQ(g_calls[1].kind, 25);
    EXPECT_EQ(g_calls[1].text1, QString::number(rowId("M1")));
    EXPECT_EQ(g_calls[1].dpi, 0);

    // Without the library nothing is called and the user is told.
    form->TaskKeys = nullptr;
    vt::ui::Script script;
    pressButton(form->SpeedButton8);
    EXPECT_TRUE(script.wasShown("打印组件缺失，请重新安装程序！"));
}

// A merge line pressed, then another machine adds a newer order and the list is read again with
// the rows moved: both previews still hand the head of that line's merge to the library.
TEST_F(PrintCommands, PreviewsOfAMergeLineAfterTheListIsReadAgainHandItsHead)
{
    selectCourier("圆通快递");
    goTo("M1", 2);
    const int before = gridRow("M1", 2);
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(folder.file("order.dba")));
        for (const char* tid : {"N1", "N2"})
            other.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,省,地址) "
                       "values (:t,:t,1,1,0,0,'等待发货',:p,:p,:p,'钱十','浙江省','浙江省 人民路1号')",
                       {{":t", QString::fromLatin1(tid)},
                        {":p", QString::fromLatin1(tid[1] == '1' ? "2024-03-05 13:30:00" : "2024-03-05 12:30:00")}});
    }
    form->OpenGridTable();
    vt::test::settleOrderList();
    ASSERT_GE(gridRow("N1"), 0);
    ASSERT_GE(gridRow("N2"), 0);
    ASSERT_NE(gridRow("M1", 2), before);
    pressButton(form->SpeedButton8);
    pressButton(form->SpeedButton14);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].kind, 22);
    EXPECT_EQ(g_calls[0].text1, QString::number(rowId("M1")));
    EXPECT_EQ(g_calls[1].kind, 25);
    EXPECT_EQ(g_calls[1].text1, QString::number(rowId("M1")));
}

// Sorted by 品名 either way, M1's further line stands away from its head (first, or under
// another order): the previews and the print hand M1's head to the library and mark M1 alone,
// as 修改订单 takes the same row.
TEST_F(PrintCommands, AFurtherLineListedAwayFromItsHeadActsOnItsOwnOrderInEitherSort)
{
    selectCourier("圆通快递");
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    form->ADOConnection2.exec("update shou set 内件信息='0' where tid='M1' and orderno=2");
    for (const char* way : {"ascending", "descending"}) {
        SCOPED_TRACE(way);
        form->ADOConnection2.exec("update shou set 快单打印=false,outb=0");
        ASSERT_NO_FATAL_FAILURE(pressNameTitle());
        const int line = gridRow("M1", 2);
        ASSERT_GE(line, 0);
        ASSERT_NE(line, gridRow("M1") + 1) << "the line stands right under its head";
        goTo("M1", 2);
        EXPECT_EQ(form->orders().headOf(form->orders().currentId()), rowId("M1"));
        g_calls.clear();
        vt::ui::Script script;
        confirmOnOpen(script);
        pressButton(form->SpeedButton8);  // 快递单预览
        pressButton(form->SpeedButton14); // 发货单预览
        pressButton(form->SpeedButton5);  // 快递单打印
        ASSERT_EQ(g_calls.size(), 3u) << script.texts().join('|').toStdString();
        for (const Call& c : g_calls)
            EXPECT_EQ(c.text1, QString::number(rowId("M1"))) << c.kind;
        EXPECT_TRUE(shou("快单打印", "M1").toBool());
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 快单打印=true and tid<>'M1'").toInt(), 0);
    }
}

// The same on a thermal template without a number: the print's number step asks for M1's
// number (not the line's, not the order above it) and prints M1.
TEST_F(PrintCommands, AFurtherLineListedAwayFromItsHeadGetsItsHeadsNumberWhenPrinted)
{
    form->ADOConnection2.exec("update tuser set 快递='ZTO'");
    form->ADOConnection2.exec("update report set code='ZTO'");
    form->ADOConnection2.exec("update shou set 快递单号=''");
    form->ADOConnection2.exec("update shou set 内件信息='0' where tid='M1' and orderno=2");
    form->ADOTable1.requery();
    Form2->ReloadKeepingPosition();
    selectCourier("电子面单");
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    vt::test::FakeHttpServer peer;
    servePeer(peer);
    peer.setFallback(vt::test::HttpReply::bytes(printData(R"({"waybillCode":"ZT9"})")));
    for (const char* way : {"ascending", "descending"}) {
        SCOPED_TRACE(way);
        form->ADOConnection2.exec("update shou set 快递单号='',快单打印=false,outb=0");
        ASSERT_NO_FATAL_FAILURE(pressNameTitle());
        ASSERT_NE(gridRow("M1", 2), gridRow("M1") + 1) << "the line stands right under its head";
        goTo("M1", 2);
        g_calls.clear();
        peer.clearRequests();
        vt::ui::Script script;
        confirmOnOpen(script);
        pressButton(form->SpeedButton5); // 快递单打印
        EXPECT_EQ(peer.requests("/ordhub/waybgeta1.jsp").size(), 1);
        EXPECT_EQ(shou("快递单号", "M1").toString(), "ZT9") << script.texts().join('|').toStdString();
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 快递单号<>'' and not (tid='M1' and orderno=1)")
                      .toInt(),
                  0);
        ASSERT_EQ(g_calls.size(), 1u) << script.texts().join('|').toStdString();
        EXPECT_EQ(g_calls[0].text1, QString::number(rowId("M1")));
        EXPECT_TRUE(shou("快单打印", "M1").toBool());
    }
}

// Another machine merges A1 into M1 while the list still shows A1 as an order of its own: the
// print dialog opened on A1 and closed, or confirmed, leaves A1 a further line of M1 (no second
// head); the confirmed print names the merge and prints nothing.
TEST_F(PrintCommands, AnOrderMergedElsewhereKeepsItsOneHeadThroughThePrint)
{
    selectCourier("圆通快递");
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "closed");
        form->ADOConnection2.exec("update shou set tid=订单号,gid=0,orderno=1,ordercount=1,姓名='张三' where 订单号='A1'");
        form->ADOConnection2.exec("update shou set ordercount=2 where tid='M1'");
        form->OpenGridTable();
        vt::test::settleOrderList();
        goTo("A1");
        ASSERT_NO_FATAL_FAILURE(mergeElsewhere("A1", "M1"));
        g_calls.clear();
        vt::ui::Script script;
        script.onModal("TForm5", [&](QDialog* d) {
            if (confirm)
                vt::test::press(static_cast<TForm5*>(d)->BitBtn2); // 确定
            else
                vt::test::press(static_cast<TForm5*>(d)->BitBtn3); // 取消
            return d->result();
        });
        pressButton(form->SpeedButton5); // 快递单打印
        EXPECT_EQ(byNumber("gid", "A1").toInt(), 3);
        EXPECT_EQ(byNumber("tid", "A1").toString(), "M1");
        EXPECT_FALSE(byNumber("快单打印", "A1").toBool());
        EXPECT_TRUE(g_calls.empty());
        if (confirm) {
            QStringList told;
            for (const vt::ui::Shown& x : script.shown())
                if (x.kind != vt::ui::Shown::Modal)
                    told << x.text;
            EXPECT_EQ(told.size(), 1) << told.join('|').toStdString();
            EXPECT_TRUE(!told.isEmpty() && told[0].contains(QStringLiteral("订单A1")) && told[0].contains(QStringLiteral("M1")))
                << told.join('|').toStdString();
        }
    }
}

// The grid's copy shows 2 after a double click on a further line's tick cell; 快递单预览 then
// stores nothing of that copy: the line keeps gid 3.
TEST_F(PrintCommands, APreviewAfterADoubleClickOnAFurtherLinesTickStoresNoGid)
{
    selectCourier("圆通快递");
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    goTo("M1", 2);
    QTableView* grid = form->DBGridEh1;
    const QRect cell = grid->visualRect(grid->model()->index(gridRow("M1", 2), 0));
    QWidget* top = grid->window();
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, grid->viewport()->mapTo(top, cell.center()));
    QApplication::processEvents();
    ASSERT_EQ(form->GridValue(gridRow("M1", 2) + 1, "gid").toInt(), 2);
    pressButton(form->SpeedButton8); // 快递单预览
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].text1, QString::number(rowId("M1")));
    EXPECT_EQ(shou("gid", "M1", 2).toInt(), 3);
}

// One ticked order on a thermal template: the row current when the dialog opened leaves the
// list while it stands open; the ticked order, still listed, is printed.
TEST_F(PrintCommands, OneTickedThermalOrderIsPrintedThoughTheCurrentRowLeftTheList)
{
    selectCourier("电子面单");
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    form->ADOConnection2.exec("update shou set 快递单号='ZT1' where tid='A1'");
    tick({"A1"});
    goTo("M1");
    vt::ui::Script script;
    script.onModal("TForm5", [&](QDialog* d) {
        form->ADOConnection2.exec("delete from shou where tid='M1'");
        form->OpenGridTable();
        vt::test::settleOrderList();
        vt::test::press(static_cast<TForm5*>(d)->BitBtn2); // 确定
        return d->result();
    });
    pressButton(form->SpeedButton5); // 快递单打印
    ASSERT_EQ(g_calls.size(), 1u) << script.texts().join('|').toStdString();
    EXPECT_EQ(g_calls[0].kind, 23);
    EXPECT_EQ(g_calls[0].text1, QString::number(rowId("A1")));
    EXPECT_TRUE(shou("快单打印", "A1").toBool());
}

TEST_F(PrintCommands, MarksFollowTheOrderAndTheLibraryResult)
{
    struct Case { const char* tid; int orderno; bool note; int result; int outbBefore; int outbAfter; bool marked; };
    const Case cases[] = {
        {"A1", 1, false, 1, 2, 2, true},    // a one-row order keeps outb 2
        {"A1", 1, false, 1, 0, 1, true},
        {"M1", 2, false, 1, 2, 1, true},    // every row of a merged order gets outb 1
        {"A1", 1, false, 0, 0, 0, false},   // nothing reached the printer: not marked
        {"M1", 1, true, 1, 0, 0, true},
    };
    selectCourier("圆通快递");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tid) + (c.note ? " note" : " waybill") + " result " + std::to_string(c.result));
        form->ADOConnection2.exec("update shou set 快单打印=false,货单打印=false,printime=0,outb=:o", {{":o", c.outbBefore}});
        form->OpenGridTable();
        vt::test::settleOrderList();
        goTo(c.tid, c.orderno);
        g_calls.clear();
        g_result = c.result;
        vt::ui::Script script;
        confirmOnOpen(script);
        pressButton(c.note ? form->SpeedButton13 : form->SpeedButton5);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].kind, c.note ? 26 : 23);
        EXPECT_EQ(g_calls[0].text1, QString::number(rowId(c.tid)));
        const int rows = QString::fromUtf8(c.tid) == "M1" ? 2 : 1;
        for (int no = 1; no <= rows; ++no) {
            const char* mark = c.note ? "货单打印" : "快单打印";
            EXPECT_EQ(shou(mark, c.tid, no).toBool(), c.marked) << no;
            EXPECT_EQ(shou("outb", c.tid, no).toInt(), c.outbAfter) << no;
            if (!c.note)
                EXPECT_EQ(shou("printime", c.tid, no).toDouble() > 0, c.marked) << no;
        }
        EXPECT_FALSE(Form5->isVisible());
    }
}

TEST_F(PrintCommands, AccountCheckOfABatch)
{
    struct Case { const char* courier; const char* numbo; const char* shopCarrier; bool queried; };
    const Case cases[] = {
        {"中通热敏", "KT", "YD", false},   // KT with a listed carrier needs no query
        {"中通热敏", "KT", "STO", true},
        {"电子面单", "", "ZTO", false},    // the shop's carrier is the template's
        {"电子面单", "", "YTO", true},
        {"电子面单", "KT", "O'Brien", true},
    };
    vt::test::FakeHttpServer peer;
    servePeer(peer);
    peer.setFallback(vt::test::HttpReply::bytes(kAccountWithNumbers));
    form->ADOConnection2.exec("update report set code='ZTO'");
    form->ADOConnection2.exec("update shou set 快递单号='' where tid='M1'");
    tick({"A1", "M1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.courier) + " " + c.numbo + " " + c.shopCarrier);
        form->ADOConnection2.exec("update report set numbo=:n where name=:name", {{":n", QString::fromUtf8(c.numbo)},
                                                                                {":name", QString::fromUtf8(c.courier)}});
        form->ADOConnection2.exec("update tuser set 快递=:k", {{":k", QString::fromUtf8(c.shopCarrier)}});
        form->ADOTable1.requery();
        Form2->ReloadKeepingPosition();
        selectCourier(QString::fromUtf8(c.courier));
        // The account query, on whichever route, shows the template's carrier in the e-waybill window.
        if (Form12)
            Form12->Label4->clear();
        g_calls.clear();
        vt::ui::Script script;
        pressButton(form->SpeedButton5);
        EXPECT_EQ(Form12 && !Form12->Label4->text().isEmpty(), c.queried);
        EXPECT_EQ(g_calls.size(), 1u) << script.texts().join('|').toStdString();
    }
    // A failed query on the relay route ends the command before the library is called.
    peer.setFallback(vt::test::HttpReply::bytes("", "text/html", 500));
    form->ADOConnection2.exec("update report set numbo='' where name=:name", {{":name", QStringLiteral("电子面单")}});
    form->ADOConnection2.exec("update tuser set 快递='YTO'");
    form->ADOTable1.requery();
    Form2->ReloadKeepingPosition();
    selectCourier("电子面单");
    g_calls.clear();
    vt::ui::Script script;
    pressButton(form->SpeedButton5);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PrintCommands, SinglePrintObtainsAMissingNumberFirst)
{
    selectCourier("电子面单");
    form->ADOConnection2.exec("update tuser set 快递='ZTO'");
    form->ADOConnection2.exec("update report set code='ZTO'");
    form->ADOTable1.requery();
    Form2->ReloadKeepingPosition();
    selectCourier("电子面单");
    goTo("A1");
    vt::test::FakeHttpServer peer;
    servePeer(peer);
    // A second shop holds the e-waybill account, with a token of its own.
    form->ADOConnection2.exec("insert into tuser (用户名,type,ver,密码,sess,sesst,快递,seller_id) "
                              "values ('面单店','TB',0,'1','S-WAYBILL','P-WAYBILL','ZTO','8')");
    form->ADOTable1.requery();
    {
        // The number service cannot be reached: nothing is printed or marked.
        peer.setFallback(vt::test::HttpReply::bytes("", "text/html", 500));
        vt::ui::Script script;
        confirmOnOpen(script);
        pressButton(form->SpeedButton5);
        // Asked once, as a single print asks (the print loop tries twice).
        EXPECT_EQ(peer.requests("/ordhub/waybgeta1.jsp").size(), 1);
        EXPECT_TRUE(g_calls.empty());
        EXPECT_FALSE(shou("快单打印", "A1").toBool());
        EXPECT_EQ(shou("快递单号", "A1").toString(), "");
    }
    peer.setFallback(vt::test::HttpReply::bytes(printData(R"({"waybillCode":"ZT9"})")));
    peer.clearRequests();
    // The one ticked order is the one printed: a number asked as the user's own press would
    // say "单个订单不必勾选！"; the single print's does not.
    tick({"A1"});
    goTo("A1");
    vt::ui::Script script;
    confirmOnOpen(script);
    pressButton(form->SpeedButton5);
    EXPECT_FALSE(script.wasShown("单个订单不必勾选！")) << script.texts().join('|').toStdString();
    ASSERT_EQ(peer.requests("/ordhub/waybgeta1.jsp").size(), 1);
    // The token of the shop current at the press, not the e-waybill shop's the print loop uses.
    EXPECT_TRUE(peer.requests("/ordhub/waybgeta1.jsp")[0].body.startsWith("sess=S1&"))
        << peer.requests("/ordhub/waybgeta1.jsp")[0].body.left(40).toStdString();
    EXPECT_EQ(shou("快递单号", "A1").toString(), "ZT9") << script.texts().join('|').toStdString();
    EXPECT_EQ(form->WaybillCallMode, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].kind, 23);
    EXPECT_TRUE(shou("快单打印", "A1").toBool());
}

// A failed account query repeats the whole 确定 once per press; a service that cannot be reached
// is said once, and nothing more is asked for that press.
TEST_F(PrintCommands, FailedAccountQueryRepeatsOncePerPress)
{
    selectCourier("电子面单");
    goTo("A1");
    struct Case {
        const char* what;
        vt::test::HttpReply reply;
        bool offline;
        int queriesPerPress;
        int networkMessagesPerPress;
    };
    const Case cases[] = {
        {"unreadable reply", vt::test::HttpReply::bytes("busy"), false, 2, 0},
        {"error status", vt::test::HttpReply::bytes("", "text/html", 500), false, 1, 1},
        {"offline", {}, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::test::FakeHttpServer peer;
        servePeer(peer);
        peer.setFallback(c.reply);
        if (c.offline)
            peer.stop();
        for (int press = 1; press <= 2; ++press) {
            vt::ui::Script script;
            confirmOnOpen(script);
            pressButton(form->SpeedButton5);
            if (!c.offline)
                EXPECT_EQ(accountQueries(peer), c.queriesPerPress * press);
            EXPECT_EQ(script.texts().filter(QStringLiteral("请检查网络是否已连接")).size(), c.networkMessagesPerPress)
                << script.texts().join('|').toStdString();
            EXPECT_TRUE(peer.requests("/ordhub/waybgeta1.jsp").isEmpty());
        }
        EXPECT_TRUE(g_calls.empty());
    }
}

TEST_F(PrintCommands, PrinterAndOffsetsComeFromAndGoToRmDba)
{
    {
        vt::text::IniFile ini(folder.file("rm.dba"));
        ini.writeInteger("1.rmf", "mmPrintOffsetTop", 15000);
        ini.writeInteger("1.rmf", "mmPrintOffsetLeft", -2000);
        ini.writeString("1.rmf", "PrinterName", "Thermal 1");
    }
    selectCourier("圆通快递");
    goTo("A1");
    struct Case { const char* top; const char* left; int storedTop; int storedLeft; };
    const Case cases[] = {
        {"0.15", "-0.05", 1500, -500},
        {"0.12346", "-0.12346", 1234, -1234},
        {" 2 ", ".5", 20000, 5000},
        // The comma as decimal mark, as sellers type it.
        {"1,5", "-0，25", 15000, -2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " " + c.left);
        vt::ui::Script script;
        QString shownTop, shownLeft, printer;
        QStringList printers;
        script.onModal("TForm5", [&](QDialog*) {
            shownTop = Form5->Edit1->text();
            shownLeft = Form5->Edit2->text();
            printer = Form5->ComboBox1->currentText();
            for (int i = 0; i < Form5->ComboBox1->count(); ++i)
                printers << Form5->ComboBox1->itemText(i);
            Form5->ComboBox1->setCurrentText("Office A4");
            Form5->Edit1->setText(QString::fromUtf8(c.top));
            Form5->Edit2->setText(QString::fromUtf8(c.left));
            pressButton(Form5->BitBtn1);
            return int(QDialog::Rejected);
        });
        pressButton(form->SpeedButton5);
        EXPECT_EQ(printers, queue->installed);
        const vt::text::IniFile ini(folder.file("rm.dba"));
        EXPECT_EQ(ini.readInteger("1.rmf", "mmPrintOffsetTop"), c.storedTop);
        EXPECT_EQ(ini.readInteger("1.rmf", "mmPrintOffsetLeft"), c.storedLeft);
        EXPECT_EQ(ini.readString("1.rmf", "PrinterName"), "Office A4");
        EXPECT_EQ(ini.readString("printer", "use"), "Office A4");
        EXPECT_EQ(ini.readString("printer", "item"), "Thermal 1,Office A4");
        if (&c == &cases[0]) {
            EXPECT_EQ(shownTop, "1.50");
            EXPECT_EQ(shownLeft, "-0.20");
            EXPECT_EQ(printer, "Thermal 1");
        }
    }
    // A bad offset stops 确定 before anything is written or printed.
    vt::ui::Script script;
    script.onModal("TForm5", [&](QDialog*) {
        Form5->ComboBox1->setCurrentText("Thermal 1");
        Form5->Edit1->setText("5'--");
        pressButton(Form5->BitBtn2);
        return int(QDialog::Rejected);
    });
    pressButton(form->SpeedButton5);
    ASSERT_FALSE(script.texts().isEmpty());
    EXPECT_TRUE(script.texts().last().startsWith(QStringLiteral("打印偏移“5'--”不是有效的数字，请输入以厘米为单位的数字")))
        << script.texts().last().toStdString();
    EXPECT_FALSE(script.texts().last().contains("floating point"));
    EXPECT_EQ(vt::text::IniFile(folder.file("rm.dba")).readString("1.rmf", "PrinterName"), "Office A4");
    EXPECT_TRUE(g_calls.empty());
}

// The printer box never stays empty while a printer is there: a stored printer that is empty or
// gone gives way to the system default, or to the only printer the machine has. Where none can
// take its place, the gone printer is named as missing, never shown as chosen.
TEST_F(PrintCommands, AnEmptyOrVanishedPrinterFallsBackToTheDefaultOrTheOnlyOne)
{
    struct Case { const char* stored; QStringList installed; const char* systemDefault; const char* shown; const char* note = ""; };
    const Case cases[] = {
        {"", {"PDF"}, "", "PDF"},
        {"Gone", {"PDF"}, "", "PDF"},
        {"", {"Thermal 1", "Office A4"}, "Office A4", "Office A4"},
        {"Gone", {"Thermal 1", "Office A4"}, "Office A4", "Office A4"},
        {"Thermal 1", {"Thermal 1", "Office A4"}, "Office A4", "Thermal 1"},
        {"Gone", {"Thermal 1", "Office A4"}, "", "", "打印机“Gone”已不存在，请选择打印机"},
    };
    selectCourier("圆通快递");
    goTo("A1");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.installed.join(',').toStdString());
        vt::text::IniFile(folder.file("rm.dba")).writeString("1.rmf", "PrinterName", QString::fromUtf8(c.stored));
        queue->installed = c.installed;
        queue->systemDefault = QString::fromUtf8(c.systemDefault);
        vt::ui::Script script;
        QString printer, note;
        script.onModal("TForm5", [&](QDialog*) {
            printer = Form5->ComboBox1->currentText();
            note = Form5->ComboBox1->lineEdit()->placeholderText();
            pressButton(Form5->BitBtn1);
            return int(QDialog::Rejected);
        });
        pressButton(form->SpeedButton5);
        EXPECT_EQ(printer, QString::fromUtf8(c.shown));
        EXPECT_EQ(note, QString::fromUtf8(c.note));
    }
}

TEST_F(PrintCommands, SpinnersMoveThePrintByAMillimetre)
{
    TForm5 d;
    showWindow(&d);
    pressButton(d.UpDown1Up);
    EXPECT_EQ(d.Edit1->text(), "-0.10");
    pressButton(d.UpDown1Down);
    pressButton(d.UpDown1Down);
    EXPECT_EQ(d.Edit1->text(), "0.10");
    pressButton(d.UpDown2Right);
    EXPECT_EQ(d.Edit2->text(), "0.10");
    pressButton(d.UpDown2Left);
    pressButton(d.UpDown2Left);
    EXPECT_EQ(d.Edit2->text(), "-0.10");
}

TEST_F(PrintCommands, ParcelChooserPrintsOneNumberOrAll)
{
    form->ADOConnection2.exec("update shou set 重量=3,快递单号='YT1 YT2 YT3' where tid='A1'");
    form->OpenGridTable();
    vt::test::settleOrderList();
    selectCourier("圆通快递");
    struct Case { const char* choice; const char* sent; };
    const Case cases[] = {{"全部", "nall"}, {"YT2", "YT2"}, {"O'Brien 100%", "O'Brien 100%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        form->ADOConnection2.exec("update shou set 快单打印=false");
        form->OpenGridTable();
        vt::test::settleOrderList();
        goTo("A1");
        g_calls.clear();
        vt::ui::Script script;
        pressButton(form->SpeedButton5);
        EXPECT_FALSE(dialogShown(script));
        ASSERT_TRUE(Form28 && Form28->isVisible());
        QStringList items;
        for (int i = 0; i < Form28->ComboBox1->count(); ++i)
            items << Form28->ComboBox1->itemText(i);
        EXPECT_EQ(items, (QStringList{"全部", "YT1", "YT2", "YT3"}));
        EXPECT_EQ(Form28->ComboBox1->currentText(), "全部");
        Form28->ComboBox1->setCurrentText(QString::fromUtf8(c.choice));
        confirmOnOpen(script);
        pressButton(Form28->BitBtn2);
        EXPECT_FALSE(Form28->isVisible());
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].text2, QString::fromUtf8(c.sent));
    }
    // 取消 prints nothing.
    form->ADOConnection2.exec("update shou set 快单打印=false");
    form->OpenGridTable();
    vt::test::settleOrderList();
    goTo("A1");
    g_calls.clear();
    vt::ui::Script script;
    pressButton(form->SpeedButton5);
    pressButton(Form28->BitBtn3);
    EXPECT_FALSE(dialogShown(script));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PrintCommands, ListRefreshKeepsTheCurrentOrder)
{
    ASSERT_EQ(form->GridRowCount(), 3);
    const auto current = [&] {
        const int rec = form->GridRecNo();
        return rec < 1 ? QString() : form->GridValue(rec, "tid").toString();
    };
    for (const int row : {2, 3, 1}) {
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(row - 1, 1));
        const QString tid = current();
        form->ReloadListKeepingPosition();
        vt::test::settleOrderList();
        EXPECT_EQ(current(), tid) << row;
    }
    // The current row gone from the list (the last, then the first): no order is current.
    for (const int row : {3, 1}) {
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(row - 1, 1));
        form->ADOConnection2.exec("delete from shou where id=:id", {{":id", form->GridRowId(row)}});
        form->ReloadListKeepingPosition();
        vt::test::settleOrderList();
        EXPECT_EQ(form->GridRecNo(), 0) << row;
    }
    // The select-all box is cleared when asked.
    form->CheckBox1->setChecked(true);
    form->ReloadListKeepingPosition(true);
    EXPECT_FALSE(form->CheckBox1->isChecked());
}

// After a ticked order is printed on the 未打印 tab the ship prompt comes up, as its box stands now.
TEST_F(PrintCommands, ShipPromptFollowsThePromptBoxAsItStandsNow)
{
    form->ADOConnection2.exec("update tuser set ver=1");
    form->ADOTable1.close();
    form->ADOTable1.open();
    ASSERT_NO_FATAL_FAILURE(selectCourier("圆通快递"));
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 1)); // 未打印
    // stored: f29ck1 at start-up; window: the prompt exists; click: its box is clicked during the run
    struct Case { int stored; bool window; bool click; bool asked; };
    const Case cases[] = {
        {0, true, false, true},
        {0, true, true, false}, // ticked after start-up: no longer asked
        {1, true, false, false},
        {0, false, false, true}, // no window yet: the stored choice its box will be created with
        {1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << c.window << c.click);
        form->ADOConnection2.exec("update shou set 快单打印=false,gid=0");
        tick({"A1"});
        ASSERT_NO_FATAL_FAILURE(goTo("A1"));
        form->CheckBox48->setChecked(false);
        form->f29ck1 = c.stored;
        int asked = 0;
        if (c.window) {
            Form29 = new TForm29;
            Form29->FormCreate();
            if (c.click) {
                // Ticked while the prompt stood open.
                showWindow(Form29);
                vt::test::press(Form29->CheckBox1, QPoint(6, Form29->CheckBox1->height() / 2));
                Form29->hide();
            }
        }
        vt::ui::Script script;
        confirmOnOpen(script);
        script.onModal("TForm29", [&](QDialog*) {
            ++asked;
            return int(QDialog::Rejected);
        });
        pressButton(form->SpeedButton5); // 快递单打印
        ASSERT_TRUE(shou("快单打印", "A1").toBool());
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        delete Form29;
    }
}

TEST_F(PrintCommands, PrintDialogOpensAndPaints)
{
    selectCourier("圆通快递");
    goTo("A1");
    vt::ui::Script script;
    script.onModal("TForm5", [&](QDialog* d) {
        // The picture in docs/ is made by the docs pictures test; here the dialog only has to paint.
        d->adjustSize();
        EXPECT_FALSE(d->grab().isNull());
        return int(QDialog::Rejected);
    });
    pressButton(form->SpeedButton5);
    EXPECT_TRUE(dialogShown(script));
}

} // namespace

// A print mark the database refuses is told, for the waybill and for the delivery note, and the
// order stays unmarked.
TEST_F(PrintCommands, ARefusedPrintMarkIsTold)
{
    selectCourier("圆通快递");
    form->ADOConnection2.execNative("create trigger refuse before update on shou when new.快单打印<>old.快单打印 or "
                                    "new.货单打印<>old.货单打印 begin select raise(abort,'磁盘写入被拒绝'); end");
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    for (QToolButton* button : {form->SpeedButton5, form->SpeedButton13}) { // 快递单打印, 发货单打印
        SCOPED_TRACE(button->text().toStdString());
        form->OpenGridTable();
        vt::test::settleOrderList();
        goTo("A1");
        vt::ui::Script script;
        script.onModal("TForm5", [](QDialog* d) {
            vt::test::press(static_cast<TForm5*>(d)->BitBtn2); // 确定
            return int(QDialog::Accepted);
        });
        vt::test::press(button);
        QStringList told;
        for (const vt::ui::Shown& x : script.shown())
            if (x.kind != vt::ui::Shown::Modal)
                told << x.text;
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("磁盘写入被拒绝"))) << told[0].toStdString();
        EXPECT_FALSE(shou(button == form->SpeedButton5 ? "快单打印" : "货单打印", "A1").toBool());
    }
}

// An order that left the list while the print dialog stood open (the list read again meanwhile)
// is not printed, and the seller is told.
TEST_F(PrintCommands, AnOrderThatLeftTheListWhileTheDialogStoodOpenIsNotPrinted)
{
    selectCourier("圆通快递");
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    for (QToolButton* button : {form->SpeedButton5, form->SpeedButton13}) { // 快递单打印, 发货单打印
        SCOPED_TRACE(button->text().toStdString());
        form->OpenGridTable();
        vt::test::settleOrderList();
        goTo(button == form->SpeedButton5 ? "A1" : "M1");
        const QString tid = form->GridValue(form->GridRecNo(), "tid").toString();
        g_calls.clear();
        vt::ui::Script script;
        script.onModal("TForm5", [&](QDialog* d) {
            form->ADOConnection2.exec("delete from shou where tid=:t", {{":t", tid}});
            form->OpenGridTable();
            vt::test::settleOrderList();
            vt::test::press(static_cast<TForm5*>(d)->BitBtn2); // 确定
            return d->result();
        });
        vt::test::press(button);
        QStringList told;
        for (const vt::ui::Shown& x : script.shown())
            if (x.kind != vt::ui::Shown::Modal)
                told << x.text;
        EXPECT_EQ(told, QStringList{QStringLiteral("要打印的订单在等待期间已不在列表中，未打印，请查询后重试。")});
        EXPECT_TRUE(g_calls.empty());
        EXPECT_FALSE(Form5->isVisible());
    }
}

// The print writes no tick state of its own: with every write refused by the database, only
// the print mark's refusal is told, and the tick stays as stored.
TEST_F(PrintCommands, ThePrintWritesNoTickStateOnlyItsMark)
{
    selectCourier("圆通快递");
    form->ADOConnection2.execNative("create trigger refuse before update on shou begin select raise(abort,'磁盘写入被拒绝'); end");
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    goTo("A1");
    vt::ui::Script script;
    script.onModal("TForm5", [](QDialog* d) {
        vt::test::press(static_cast<TForm5*>(d)->BitBtn2); // 确定
        return int(QDialog::Accepted);
    });
    vt::test::press(form->SpeedButton5); // 快递单打印
    QStringList told;
    for (const vt::ui::Shown& x : script.shown())
        if (x.kind != vt::ui::Shown::Modal)
            told << x.text;
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("磁盘写入被拒绝"))) << told[0].toStdString();
}

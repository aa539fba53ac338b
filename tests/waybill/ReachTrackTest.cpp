// 判断快递是否可达, the carriers reaching one address, and the tracking pages, against a fake
// relay; hostile replies change nothing.
#include "tests/waybill/CancelFixture.h"
#include "waybill/Track.h"
#include "editing/TForm8.h"
#include "platform/browser/Browser.h"
#include "tests/support/OrderMenu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QElapsedTimer>

using vt::test::HttpReply;
using vt::test::HttpRequest;
using namespace vt::waybill;

namespace {

// The tests read the 到达 column after a query. An order that was asked about and is named in the
// reply gets an empty mark, one that is not named gets √, and the "-" set here means the row was
// not touched.
class Reach : public vt::test::CancelFixture {
protected:
    void prepareDatabase(vt::db::Connection& c) override
    {
        CancelFixture::prepareDatabase(c);
        c.exec("update report set cid='',visible=0");
        // This template's cid, 12, is what the reach requests below send as prid.
        c.exec("update report set cid='12',visible=-1,[index]=1 where name='电子面单'");
        c.exec("update report set cid='7',visible=-1,[index]=-1 where name='韵达热敏'");
        c.exec("update report set cid='1',visible=-1,[index]=-1 where name='中通热敏'");
        c.exec("update report set [index]=0 where name='圆通快递'");
        // Leaves two templates with an index that is not negative, 电子面单 with 1 and 圆通快递 with 0.
        // Those two make up the common carriers in the test of one address.
        c.exec("update report set [index]=-1 where name not in ('电子面单','圆通快递')");
        c.exec("update shou set 到达='-'");
    }
    QString reach(const QString& tid, int orderno = 1) { return shou("到达", tid, orderno).toString(); }
};

} // namespace

TEST_F(Reach, TickedOrdersAreMarkedFromTheReply)
{
    // A2 is ticked but outside the list (paid before the list's start): not asked, not marked
    form->ADOConnection2.exec("update shou set gid=1 where tid in ('A1','A2','M1') and orderno=1");
    form->ADOConnection2.exec("update shou set town='文新街道' where tid='A1'");
    // The blanks before the quoted number belong to the case: the reply must be understood in
    // spite of them.
    peer.queue("/ordhub/reach.jsp", HttpReply::bytes("  'A1'"));
    goTo("A1");
    vt::ui::Script script;
    vt::test::pickOrderMenu(form, "N13");
    const QStringList b = bodies("/ordhub/reach.jsp");
    // All ticked orders of the list go out in one request, each as address, order number and a
    // closing ",;".
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(b[0].startsWith("prid=12&sn=")) << b[0].toStdString();
    EXPECT_TRUE(b[0].contains(QStringLiteral("杭州市西湖区文新街道,A1,;")));
    // This order has no town, so its address ends with the district.
    EXPECT_TRUE(b[0].contains(QStringLiteral("杭州市西湖区,M1,;")));
    EXPECT_FALSE(b[0].contains(QStringLiteral(",A2,;")));
    EXPECT_EQ(reach("A1"), "");
    // Asked about but not named in the reply, hence √. A1 is named and loses its "-" for an empty
    // mark.
    EXPECT_EQ(reach("M1"), "√");
    EXPECT_EQ(reach("A2"), "-");
    EXPECT_EQ(reach("A3"), "-");
    EXPECT_EQ(grid("到达", "M1"), "√");
}

TEST_F(Reach, HostileOrFailedRepliesMarkNothing)
{
    form->ADOConnection2.exec("update shou set gid=1 where tid in ('A1','M1') and orderno=1");
    // The first two bodies begin with a quoted number just as a good reply does, so the whole body
    // has to be judged and not its start. The last row has a good reply, but the database refuses
    // to store the marks.
    const struct {
        const char* what;
        HttpReply reply;
        const char* message;
        bool refused = false; // the file refuses the marks
    } cases[] = {
        {"injection", HttpReply::bytes("'A1') or 1=1 --"), "可达查询失败！服务返回的内容无法识别。"},
        {"statement", HttpReply::bytes("'x'); delete from shou; --"), "可达查询失败！服务返回的内容无法识别。"},
        {"page", HttpReply::bytes("<html><script>alert(1)</script></html>"), "可达查询失败！服务返回的内容无法识别。"},
        {"network", HttpReply::bytes("", "text/html", 500), "请检查网络是否已连接？"},
        {"refused", HttpReply::bytes("'A1'"), "订单保存失败！", true},
    };
    for (const auto& c : cases) {
        peer.queue("/ordhub/reach.jsp", c.reply);
        goTo("A1");
        // The trigger stands just around the menu pick and aborts the update, which makes the
        // saving fail after a reply that was read well.
        if (c.refused)
            form->ADOConnection2.execNative("create trigger refuse before update of 到达 on shou begin select raise(abort,'只读'); end");
        vt::ui::Script script;
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N13"));
        if (c.refused)
            form->ADOConnection2.execNative("drop trigger refuse");
        EXPECT_TRUE(script.texts().join('|').contains(QString::fromUtf8(c.message))) << c.what << " " << script.texts().join('|').toStdString();
        // Counts every row, since a half-done job would show here too: the good reply "'A1'" would
        // empty A1's mark and put √ on M1.
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 到达<>'-'").toInt(), 0) << c.what;
        // The list must keep its 8 rows, whatever statement text a reply holds.
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou").toInt(), 8) << c.what;
    }
}

TEST_F(Reach, SingleOrderAskedWithItsHeadRowsAddress)
{
    // Head and further line get different cities, so the request shows whose address was used.
    form->ADOConnection2.exec("update shou set 城市='广州市',区='天河区' where tid='M1' and orderno=1");
    form->ADOConnection2.exec("update shou set 城市='深圳市',区='南山区' where tid='M1' and orderno=2");
    // Two picks follow, and the replies are used in this order: the empty one names nobody and
    // gives √, the second names A1 and empties its mark.
    peer.queue("/ordhub/reach.jsp", HttpReply::bytes(""));
    peer.queue("/ordhub/reach.jsp", HttpReply::bytes("'A1'"));
    goTo("M1", 2);
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N13"));
    EXPECT_EQ(bodies("/ordhub/reach.jsp").value(0), QStringLiteral("prid=12&sn=广州市天河区,M1,;"));
    EXPECT_EQ(reach("M1", 2), "√");
    // The mark belongs to the line that was asked about, although the address came from the head.
    EXPECT_EQ(reach("M1", 1), "-");
    EXPECT_EQ(grid("到达", "M1", 2), "√");
    goTo("A1");
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N13"));
    EXPECT_EQ(reach("A1"), "");
}

// M1 gets a third line; sorted by 品名 either way a further line stands away from its head (first,
// or below M1's other line). Asked about from that line, the order is the one 修改订单 takes: the
// head's address is sent and checked, the mark goes to the line.
TEST_F(Reach, AFurtherLineListedAwayFromItsHeadIsAskedWithItsHeadsAddressInEitherSort)
{
    vt::db::Connection& c = form->ADOConnection2;
    c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,pay_time,paytime,creatime,手机,姓名,name,省,地址,"
           "快递单号,到达,总数量) select tid,订单号,3,3,3,statu,pay_time,paytime,creatime,手机,姓名,name,省,地址,'',到达,总数量 "
           "from shou where tid='M1' and orderno=2");
    // The lines of an order carry its line count, so all three are raised to 3 after the insert.
    c.exec("update shou set ordercount=3 where tid='M1'");
    c.exec("update shou set 城市='广州市',区='天河区',内件信息='袜子',品名='袜子' where tid='M1' and orderno=1");
    // "0" sorts ahead of both other names, which puts this line at one end of the order's lines or
    // the other, depending on the direction.
    c.exec("update shou set 城市='深圳市',区='南山区',内件信息='0',品名='0' where tid='M1' and orderno=2");
    c.exec("update shou set 城市='珠海市',区='香洲区',内件信息='鞋垫',品名='鞋垫' where tid='M1' and orderno=3");
    const qint64 head = shou("id", "M1").toLongLong();
    // The header is pressed at real coordinates below, so the window must be shown and laid out
    // first.
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    // The word is just a label for the trace. The direction comes from pressing the same header
    // once per pass, the second press turning the sort round.
    for (const char* way : {"ascending", "descending"}) {
        SCOPED_TRACE(way);
        // Marks and recorded requests are reset, so the first body and the count of one mark below
        // belong to this pass.
        c.exec("update shou set 到达='-'");
        peer.clearRequests();
        peer.queue("/ordhub/reach.jsp", HttpReply::bytes(""));
        const int t = vt::test::gridColumn(*form, QStringLiteral("品名"));
        ASSERT_GE(t, 0);
        // The column is scrolled into view before its position is read, because the press lands in
        // the middle of the section as it then stands.
        form->DBGridEh1->scrollTo(form->DBGridEh1->model()->index(0, t));
        QHeaderView* h = form->DBGridEh1->horizontalHeader();
        vt::test::press(h->viewport(), QPoint(h->sectionViewportPosition(t) + h->sectionSize(t) / 2, h->height() / 2));
        vt::test::settleOrderList();
        const int line = gridRow("M1", 2);
        ASSERT_GE(line, 0);
        // Guards the point of the test: were the line right under its head, taking the row above
        // would pass as finding the head.
        ASSERT_NE(line, gridRow("M1") + 1) << "the line stands right under its head";
        vt::ui::Script script;
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N13", line));
        ASSERT_EQ(form->orders().currentId(), shou("id", "M1", 2).toLongLong());
        EXPECT_EQ(form->orders().headOf(form->orders().currentId()), head); // 修改订单's order
        EXPECT_EQ(bodies("/ordhub/reach.jsp").value(0).toStdString(), "prid=12&sn=广州市天河区,M1,;")
            << script.texts().join('|').toStdString();
        EXPECT_EQ(reach("M1", 2), "√") << script.texts().join('|').toStdString();
        EXPECT_EQ(c.scalar("select count(*) from shou where 到达<>'-'").toInt(), 1);
        EXPECT_EQ(grid("到达", "M1", 2), "√");
    }
}

TEST_F(Reach, CarriersReachingOneAddress)
{
    // The last two entries have ids that no template here carries, and they must add no name to
    // the lists.
    peer.queue("/ordhub/reacha.jsp", HttpReply::bytes(vt::text::toGbk(QStringLiteral("12,1,a;7,0,;99,1,;'),1,x;"))));
    vt::ui::Script script;
    QString common, other;
    ASSERT_TRUE(form->CarriersReaching(QStringLiteral("杭州市"), QStringLiteral("西湖区"), QStringLiteral("文新街道"),
                                       QStringLiteral("文三路1号"), &common, &other));
    // "1" is part of "12": not asked a second time
    EXPECT_EQ(bodies("/ordhub/reacha.jsp").value(0), QStringLiteral("adr=杭州市西湖区文新街道&sn=12,1,;7,0,;"));
    // 圆通 is listed though its template has no cid and so was not asked about.
    EXPECT_EQ(common, QStringLiteral("中通 圆通 ")); // 电子面单 is a 中通 template
    EXPECT_TRUE(other.startsWith(QStringLiteral("韵达热敏 "))) << other.toStdString();
    EXPECT_TRUE(other.contains(QStringLiteral("顺丰菜鸟 ")));
    EXPECT_FALSE(other.contains(QStringLiteral("中通热敏")));

    // a village: only the carriers of the reply
    peer.queue("/ordhub/reacha.jsp", HttpReply::bytes("12,0,;"));
    ASSERT_TRUE(form->CarriersReaching(QStringLiteral("杭州市"), QStringLiteral("西湖区"), QString(),
                                       QStringLiteral("张村8号"), &common, &other));
    // A 0 after the id moves the carrier to the other list; with 1 in the first reply it was among
    // the common ones.
    EXPECT_EQ(common, "");
    EXPECT_EQ(other, QStringLiteral("中通 "));

    peer.queue("/ordhub/reacha.jsp", HttpReply::bytes("", "text/html", 500));
    EXPECT_FALSE(form->CarriersReaching("a", "b", "c", "d", &common, &other));
    EXPECT_TRUE(script.wasShown("请检查网络是否已连接？"));

    // templates that cannot be read: nothing is asked
    form->ADOConnection2.execNative("alter table report rename column cid to cid0");
    // Earlier requests are forgotten, so a count of 0 proves that the failed template reading
    // ended the call before anything was sent.
    peer.clearRequests();
    script.clear();
    EXPECT_FALSE(form->CarriersReaching("a", "b", "c", "d", &common, &other));
    EXPECT_TRUE(script.texts().join('|').contains(QStringLiteral("模板查询失败！"))) << script.texts().join('|').toStdString();
    EXPECT_EQ(peer.requestCount(), 0);
    form->ADOConnection2.execNative("alter table report rename column cid0 to cid");
}

TEST(Track, CodesAndAddresses)
{
    // The name must match as a whole: 安能 has its own code, while 安能物流 falls back to the ZTO passed
    // in.
    const QList<QPair<QString, QString>> codes = {{"安能", "ANE66"}, {"邮政", "POST"}, {"如风达", "RFD"}, {"跨越", "KYE"},
                                                  {"远成", "YCGWL"}, {"亚风", "AIR"}, {"龙邦", "LB"}, {"中通快递", "ZTO"},
                                                  {"安能物流", "ZTO"}};
    for (const auto& [gname, code] : codes)
        EXPECT_EQ(trackingCode(gname, "ZTO"), code) << gname.toStdString();

    // Of several numbers the first is used. A number with a foreign character is dropped entirely
    // and not cut short, so "75#x" gives an empty search and not 75. A bad code is emptied in the
    // same way, while the good number beside it stays.
    const struct {
        const char* numbers;
        const char* code;
        const char* address;
    } cases[] = {
        {"7512345", "ZTO", "https://s.test/s?q=7512345&cpcode=ZTO"},
        {" 7512345 7512346", "ZTO", "https://s.test/s?q=7512345&cpcode=ZTO"},
        {"", "ANE66", "https://s.test/s?q=&cpcode=ANE66"},
        {"1@evil.test/x", "ZTO", "https://s.test/s?q=&cpcode=ZTO"},
        {"75#x", "ZTO", "https://s.test/s?q=&cpcode=ZTO"},
        {"7512345", "Z/../T?O", "https://s.test/s?q=7512345&cpcode="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trackingAddress("s.test", c.numbers, c.code), QString(c.address)) << c.numbers;

    EXPECT_EQ(trackingHome("site.test"), "http://site.test/");
    EXPECT_EQ(waybillQueryAddress("wl.test"), "https://wl.test/waybillsQuery.htm");
    EXPECT_FALSE(trackInProgram(9));
    EXPECT_FALSE(trackInProgram(10));
    EXPECT_TRUE(trackInProgram(11));
    // A first argument of 1 is enough even for an OT shop; with 0 the shop's type decides.
    EXPECT_TRUE(platformWaybillShop(1, "OT"));
    EXPECT_TRUE(platformWaybillShop(0, "TB"));
    EXPECT_TRUE(platformWaybillShop(0, "TM"));
    EXPECT_FALSE(platformWaybillShop(0, "OT"));
}

TEST_F(Reach, TrackingOpensTheCourierSiteWithTheSearch)
{
    // The template's code stays as it was, so ANE66 in the search below can come from the
    // carrier's name alone.
    form->ADOConnection2.exec("update report set gname='安能' where name='电子面单'");
    Form2->ReloadKeepingPosition();
    // Both site names are written before the menu pick, which builds the search and the home
    // address from them.
    vt::text::IniFile ini(folder.file("vsxut.dba"));
    ini.writeString("track", "search", "s.test");
    ini.writeString("track", "site", "site.test");
    numbered("A1", "电子面单", "AN123");
    vt::test::pickOrderMenu(form, "N38");
    // The courier-site window shows the search with the site as its home.
    ASSERT_TRUE(Form8);
    EXPECT_TRUE(Form8->isVisible());
    EXPECT_EQ(Form8->Courier, "安能");
    EXPECT_EQ(Form8->HomeAddress, "http://site.test/");
    QElapsedTimer t;
    t.start();
    const QString search = "https://s.test/s?q=AN123&cpcode=ANE66";
    // The browser gets on with its work while events are handled, so the loop keeps them running
    // for up to three minutes. The check after it repeats the comparison, and that is where
    // running out of time shows as a failure.
    while (Form8->CppWebBrowser1->address() != search && t.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Form8->CppWebBrowser1->address(), search);
    delete Form8;
    // The global pointer is cleared along with the window, so later code doesn't take the deleted
    // window for an open one.
    Form8 = nullptr;

    // Version 0 with type OT is the pair that platformWaybillShop turns down, so the menu answers
    // with a message. The table is read again for the change to reach the form.
    form->ADOConnection2.exec("update tuser set ver=0,type='OT'");
    form->ADOTable1.requery();
    vt::ui::Script script;
    vt::test::pickOrderMenu(form, "N41");
    EXPECT_TRUE(script.wasShown("需要通过淘宝天猫接口申请电子面单才能使用此功能！"));
}

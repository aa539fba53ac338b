// Electronic waybill numbers from the program as it starts, against one fake peer that serves the
// relay, the logistics gateway and the e-order service: the bytes of the several-parcels
// requests on all three routes, the shop whose token a single-order request carries in every
// mode, the window staying responsive while a peer does not answer, and the number a peer issues
// after the seller stopped the wait for it.
#include "tests/app/StartedProgram.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"

#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "printing/TForm2.h"
#include "waybill/NumberJournal.h"
#include "waybill/PeerWait.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/WaitUntil.h"
#include "tests/waybill/PressOrderPage.h"
#include "platform/text/Clock.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;

const QByteArray kRelayPath = "/ordhub/waybgeta1.jsp";
const QByteArray kGatewayPath = "/gateway/link.do";
const QByteArray kEOrderPath = "/api/Eorderservice";
const QByteArray kAccountPath = "/ordhub/waybserch1.jsp";

// The relay's account reply: one branch with numbers left.
const QByteArray kAccountWithNumbers = vt::text::toGbk(QStringLiteral(
    R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[{"branch_code":"B1","branch_name":"文一",)"
    R"("quantity":500,"shipp_address":{"city":"杭州市","detail":"文三路","district":"西湖区","province":"浙江省"}}]}})"));

// A relay or gateway number reply: the GBK print data as one escaped JSON string.
QByteArray printData(const QString& inner)
{
    QByteArray s = vt::text::toGbk(inner);
    s.replace("\"", "\\\"");
    return "{\"print_data\":\"" + s + "\"}";
}

// The relay request of order T1 for one package id, written out as the services expect it.
QString relayRequest(const QString& packageId, bool gateway)
{
    QString s = QStringLiteral(
        "{\"cp_code\":\"ZTO\",\"sender\":{\"address\":{\"district\":\"西湖区\",\"province\":\"浙江省\",\"town\":\"文三路\","
        "\"city\":\"杭州市\",\"detail\":\"1号\"},\"phone\":\"0571-1234\",\"name\":\"李发货\"},\"trade_order_info_dtos\":[{"
        "\"template_url\":\"http://cp.test/cloudprint/template/getStandardTemplate.json?template_id=301\",\"user_id\":88,"
        "\"object_id\":\"1\",\"order_info\":{\"order_channels_type\":\"TB\",\"trade_order_list\":[\"T1\"]},\"package_info\":{"
        "\"id\":\"%1\",\"items\":[{\"count\":2,\"name\":\"杯子*2\"}]},\"recipient\":{\"phone\":\"13900001111\",\"name\":\"张三\","
        "\"address\":{\"district\":\"鄞州区\",\"province\":\"浙江省\",\"city\":\"宁波市\",\"town\":\"\",\"detail\":\"中山路2号\"}}}]}")
                    .arg(packageId);
    const std::pair<const char*, const char*> camelKeys[] = {
        {"cp_code", "cpCode"}, {"trade_order_info_dtos", "tradeOrderInfoDtos"}, {"template_url", "templateUrl"},
        {"user_id", "userId"}, {"object_id", "objectId"}, {"order_channels_type", "orderChannelsType"},
        {"order_info", "orderInfo"}, {"trade_order_list", "tradeOrderList"}, {"package_info", "packageInfo"}};
    if (gateway)
        for (const auto& [snake, camel] : camelKeys)
            s.replace(QLatin1Char('"') + QLatin1String(snake) + QLatin1Char('"'), QLatin1Char('"') + QLatin1String(camel) + QLatin1Char('"'));
    return s;
}

// The e-order request of order T1 from the several-parcels window (no PostCode for the receiver).
QString eorderRequest(const QString& orderCodeTail)
{
    return QStringLiteral(
               "{'ShipperCode':'ZTO','CustomerName':'ACC','CustomerPwd':'PWD','MonthCode':'PWD','SendSite':'SITE',"
               "'ExpType':1,'IsNotice':1,'Sender':{'ExpAreaName':'西湖区','ProvinceName':'浙江省','CityName':'杭州市',"
               "'Address':'1号','Mobile':'13500000000','Tel':'0571-1234','Name':'李发货','PostCode':'310000'},'PayType':1,"
               "'OrderCode':'ZTO0571-1234T1%1','Receiver':{'Tel':'13900001111','Name':'张三','ExpAreaName':'鄞州区',"
               "'ProvinceName':'浙江省','CityName':'宁波市','Address':'中山路2号'},'Commodity':[{'GoodsName':'杯子*2'}],"
               "'Quantity':2,'IsReturnPrintTemplate':0}")
        .arg(orderCodeTail);
}

QByteArray eorderBody(const QString& request)
{
    const QByteArray data = request.toUtf8();
    const QByteArray sign = QCryptographicHash::hash(data + "KEY-T", QCryptographicHash::Md5).toHex().toBase64();
    return "RequestData=" + data + "&EBusinessID=B-T&RequestType=1007&DataSign=" + sign + "&DataType=2";
}

class WaybillPeers : public vt::test::StartedProgram {
protected:
    vt::test::FakeHttpServer peer;
    TForm1* form = nullptr;

    void prepareFolder() override
    {
        ASSERT_TRUE(peer.start());
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        // The current shop (the first row) and the e-waybill shop (密码 1): each its own relay
        // token, gateway provider id and carrier.
        c.exec("update tuser set 用户名='甲店',type='TB',ver=0,密码='0',sess='SESS-A',sesst='PROV-A',快递='UC',seller_id='11'");
        c.exec("insert into tuser (用户名,type,ver,密码,sess,sesst,快递,seller_id,姓名,电话,固话,手机,省,城市,区县,街道,详址,邮编) "
               "values ('乙店','TB',0,'1','SESS-B','PROV-B','ZTO','88','李发货','0571-1234','0571-9999','13500000000',"
               "'浙江省','杭州市','西湖区','文三路','1号','310000')");
        // Three thermal templates of one carrier, one per route.
        c.exec("update report set code='ZTO',numbo='' where name='电子面单'");
        c.exec("insert into report (name,[group],id,[index],sort,gname,code,numbo,typtext1,typtext2,typtext3,visible,默认) "
               "values ('网关热敏','热敏','41',-1,4,'中通快递','ZTO','OT','','','',-1,false)");
        c.exec("insert into report (name,[group],id,[index],sort,gname,code,numbo,typtext1,typtext2,typtext3,visible,默认) "
               "values ('快递鸟热敏','热敏','42',-1,5,'中通快递','ZTO','KT','ACC','PWD','SITE',-1,false)");
        const QString paid = vt::text::Clock::now().addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss");
        for (const char* tid : {"T1", "T2"})
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,电话,手机,"
                   "省,城市,区,详细地址,地址,内件信息,品名,数量,总数量,channel,cod,type,快单打印,已发货,sendtime,快递单号,付款方式) values "
                   "(:t,:t,1,1,0,0,'等待发货',:p,:p,:p,'张三','张三','13900001111','13900001111','浙江省','宁波市','鄞州区',"
                   "'中山路2号','浙江省宁波市鄞州区中山路2号','杯子*2','杯子',2,2,'TB',false,'fixed',false,false,0,'',null)",
                   {{":t", QString::fromLatin1(tid)}, {":p", paid}});
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        const QStringList tabs = {QStringLiteral("圆通快递"), QStringLiteral("电子面单"), QStringLiteral("网关热敏"),
                                  QStringLiteral("快递鸟热敏")};
        ini.writeInteger("sec", "count", int(tabs.size()));
        for (int i = 0; i < tabs.size(); ++i)
            ini.writeString("sec", QStringLiteral("item%1").arg(i), tabs[i]);
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", peer.baseUrl());
        ini.writeString("cloudprint", "host", "cp.test");
        ini.writeString("eorder", "appkey", "KEY-T");
        ini.writeString("eorder", "ebusinessid", "B-T");
    }

    void SetUp() override
    {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        form = Form1;
        form->CheckBox48->setChecked(false);
        showAt1024x768();
        press(form->SpeedButton22); // 查询
        ASSERT_GE(gridRow("T1"), 0);
        script.clear(); // the start-up's login
    }

    int gridRow(const QString& tid) const
    {
        for (int r = 0; r < form->GridRowCount(); ++r)
            if (form->GridValue(r + 1, "tid").toString() == tid)
                return r;
        return -1;
    }
    // A click on the order's row and on a courier tab.
    void selectOrder(const QString& tid)
    {
        const int r = gridRow(tid);
        ASSERT_GE(r, 0) << tid.toStdString();
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(r, 1));
    }
    void selectCourier(const QString& caption)
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, caption));
        ASSERT_EQ(form->SelectedCourierCaption(), caption);
    }
    QVariant shou(const QString& column, const QString& tid)
    {
        return form->ADOConnection2.scalar(QStringLiteral("select ") + column + QStringLiteral(" from shou where tid=:t"),
                                           {{":t", tid}});
    }
    void reset(const QString& tid)
    {
        form->ADOConnection2.exec("update shou set 快递单号='',目的地='',目的地编码='',集包地='',集包地编码='',重量=0 where tid=:t",
                                  {{":t", tid}});
        press(form->SpeedButton22);
        peer.clearRequests();
    }
    // 一单多包 from the order menu for the order, with a parcel count, then 确定.
    void parcels(const QString& tid, const QString& count)
    {
        selectOrder(tid);
        vt::test::pickOrderMenu(form, QStringLiteral("N30"));
        ASSERT_NE(Form27, nullptr);
        ASSERT_TRUE(Form27->isVisible());
        Form27->Edit1->setText(count);
        press(Form27->BitBtn1); // 确定
    }
    QList<QByteArray> bodies(const QByteArray& path) const
    {
        QList<QByteArray> out;
        for (const HttpRequest& r : peer.requests(path))
            out << r.body;
        return out;
    }
};

TEST_F(WaybillPeers, SeveralParcelsOnTheRelaySendTheParcelIndexAsPackageId)
{
    const int shopRow = form->ADOTable1.recNo();
    selectCourier(QStringLiteral("电子面单"));
    int n = 0;
    peer.on("POST", kRelayPath, [&](const HttpRequest&) {
        ++n;
        return HttpReply::bytes(printData(QStringLiteral("{\"consolidation\":{\"code\":\"C%1\",\"name\":\"宁波集包\"},"
                                                         "\"sortation\":{\"name\":\"315 B%1\"},\"routeCode\":\"R%1\","
                                                         "\"waybillCode\":\"750000%1\"}")
                                              .arg(n)));
    });
    parcels("T1", "3");
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    const QList<QByteArray> sent = bodies(kRelayPath);
    ASSERT_EQ(sent.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sent[i], "sess=SESS-B&argu=" + vt::text::toGbk(relayRequest(QString::number(i + 1), false))) << i;
    EXPECT_EQ(shou("快递单号", "T1").toString(), "7500001 7500002 7500003");
    EXPECT_EQ(shou("重量", "T1").toInt(), 3);
    EXPECT_EQ(shou("快递", "T1").toString(), "电子面单");
    // The last parcel's codes; the route code joins the sorting code and leaves 目的地编码 alone.
    EXPECT_EQ(shou("目的地", "T1").toString(), "315 B3 R3");
    EXPECT_EQ(shou("目的地编码", "T1").toString(), "");
    EXPECT_EQ(shou("集包地编码", "T1").toString(), "C3");
    EXPECT_EQ(shou("集包地", "T1").toString(), "宁波集包");
    EXPECT_EQ(form->GridValue(gridRow("T1") + 1, "快递单号").toString(), "7500001 7500002 7500003");
    EXPECT_EQ(form->ADOTable1.recNo(), shopRow);
    EXPECT_FALSE(Form27->isVisible());

    // One parcel: the ordinary package id, and a failure is not tried again.
    for (const char* count : {"1"}) {
        reset("T1");
        n = 0;
        parcels("T1", QString::fromLatin1(count));
        ASSERT_EQ(bodies(kRelayPath).size(), 1) << count;
        EXPECT_EQ(bodies(kRelayPath)[0], "sess=SESS-B&argu=" + vt::text::toGbk(relayRequest("1", false))) << count;
        EXPECT_EQ(shou("快递单号", "T1").toString(), "7500001") << count;
    }
}

TEST_F(WaybillPeers, AFailedParcelIsNotRetriedAndKeepsTheEarlierOnes)
{
    selectCourier(QStringLiteral("电子面单"));
    int n = 0;
    peer.on("POST", kRelayPath, [&](const HttpRequest&) {
        return ++n == 2 ? HttpReply::bytes("", "text/html", 500) : HttpReply::bytes(printData("{\"waybillCode\":\"75001\"}"));
    });
    parcels("T1", "3");
    EXPECT_EQ(bodies(kRelayPath).size(), 2);
    EXPECT_TRUE(script.wasShown("数据获取失败！请检查网络是否已连接？")) << script.texts().join('|').toStdString();
    EXPECT_EQ(shou("快递单号", "T1").toString(), "75001");
    EXPECT_EQ(shou("重量", "T1").toInt(), 3);
    EXPECT_TRUE(Form27->isVisible());
    EXPECT_EQ(form->WaybillFailed, 1);
}

TEST_F(WaybillPeers, SeveralParcelsRefusalsAndRepliesWithoutANumber)
{
    // A template that is not thermal, and a count that is not a number: nothing is asked.
    selectCourier(QStringLiteral("圆通快递"));
    parcels("T1", "4");
    EXPECT_TRUE(script.wasShown("请选用电子面单，普通面单可直接录入多个单号并用空格分隔！"));
    selectCourier(QStringLiteral("电子面单"));
    parcels("T1", "两");
    EXPECT_EQ(peer.requestCount(), 0);
    EXPECT_EQ(shou("重量", "T1").toInt(), 0);

    // The account query answers with a branch that has numbers left.
    peer.on("POST", kAccountPath, [](const HttpRequest&) { return HttpReply::bytes(kAccountWithNumbers); });
    struct Case {
        const char* reply;
        const char* shown;
        int accountQueries;  // the changed address asks the account again; so does the number command
        bool numberWindow;   // too few numbers: the number command opens the get-number window
    };
    const Case cases[] = {
        {"{\"error\":\"shipping address cannot match any service\"}", "发货地址已更改，请重试！", 1, false},
        {"{\"error\":\"Invalid session\"}", "店铺授权不存在或已过期，请在基础设置中获取授权！", 0, false},
        {"{\"error\":\"waybill account not enough\"}", "单号获取失败！请检查可用单号数量。", 1, true},
        {"something else", "something else", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        reset("T1");
        script.clear();
        if (Form12)
            Form12->hide();
        int n = 0;
        peer.on("POST", kRelayPath, [&](const HttpRequest&) {
            return ++n == 2 ? HttpReply::bytes(c.reply) : HttpReply::bytes(printData("{\"waybillCode\":\"75001\"}"));
        });
        parcels("T1", "3");
        EXPECT_EQ(bodies(kRelayPath).size(), 2);
        EXPECT_EQ(int(peer.requests(kAccountPath).size()), c.accountQueries) << script.texts().join('|').toStdString();
        EXPECT_EQ(Form12 && Form12->isVisible(), c.numberWindow);
        EXPECT_TRUE(script.wasShown(QString::fromUtf8(c.shown))) << script.texts().join('|').toStdString();
        EXPECT_EQ(shou("快递单号", "T1").toString(), "75001");
        EXPECT_EQ(shou("重量", "T1").toInt(), 3);
        EXPECT_EQ(form->WaybillFailed, 1);
    }
}

TEST_F(WaybillPeers, SeveralParcelsOnTheGatewayCarryTheCurrentShopsProviderId)
{
    selectCourier(QStringLiteral("网关热敏"));
    ASSERT_EQ(form->WaybillApiKind, 2);
    int n = 0;
    peer.on("POST", kGatewayPath, [&](const HttpRequest&) {
        ++n;
        return HttpReply::bytes(printData(QStringLiteral("{\"sortation\":{\"name\":\"315\"},\"waybillCode\":\"760000%1\"}").arg(n)));
    });
    parcels("T1", "2");
    const QList<QByteArray> sent = bodies(kGatewayPath);
    ASSERT_EQ(sent.size(), 2) << script.texts().join('|').toStdString();
    for (int i = 0; i < 2; ++i) {
        const QByteArray head = "logistic_provider_id=PROV-A&msg_type=TMS_WAYBILL_GET&logistics_interface="
            + vt::text::toGbk(relayRequest(QString::number(i + 1), true)) + "&data_digest=";
        EXPECT_TRUE(sent[i].startsWith(head)) << sent[i].toStdString();
        EXPECT_GT(sent[i].size(), head.size()) << "the digest is missing";
    }
    EXPECT_EQ(shou("快递单号", "T1").toString(), "7600001 7600002");
    EXPECT_EQ(shou("目的地", "T1").toString(), "315");
}

TEST_F(WaybillPeers, SeveralParcelsOnTheEOrderRouteEndTheOrderCodeWithTheParcel)
{
    selectCourier(QStringLiteral("快递鸟热敏"));
    ASSERT_EQ(form->WaybillApiKind, 3);
    struct Case {
        const char* count;
        const char* destination; // MarkDestination
        QStringList codeTails;
        const char* sortCode;    // 目的地编码 after the run ("-" kept as it was)
    };
    const Case cases[] = {
        {"2", "A-12-3", {"1", "2"}, "12"},
        {"2", "H-123-45", {"1", "2"}, "45"},
        {"1", "杭州转运中心", {""}, "旧"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        reset("T1");
        form->ADOConnection2.exec("update shou set 目的地编码='旧' where tid='T1'");
        int n = 0;
        peer.on("POST", kEOrderPath, [&](const HttpRequest&) {
            ++n;
            // The current shop's carrier is UC: the destination name is the consolidation place.
            return HttpReply::bytes(QStringLiteral("{\"Order\":{\"LogisticCode\":\"E%1\",\"MarkDestination\":\"%2\","
                                                   "\"DestinatioName\":\"宁波中心\",\"PackageCode\":\"P9\"}}")
                                        .arg(n)
                                        .arg(QString::fromUtf8(c.destination))
                                        .toUtf8(),
                                    "application/json");
        });
        parcels("T1", QString::fromLatin1(c.count));
        const QList<QByteArray> sent = bodies(kEOrderPath);
        ASSERT_EQ(sent.size(), c.codeTails.size()) << script.texts().join('|').toStdString();
        for (int i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i], eorderBody(eorderRequest(c.codeTails[i]))) << sent[i].toStdString();
        EXPECT_EQ(shou("快递单号", "T1").toString(), c.codeTails.size() == 2 ? "E1 E2" : "E1");
        EXPECT_EQ(shou("目的地", "T1").toString(), QString::fromUtf8(c.destination));
        EXPECT_EQ(shou("集包地", "T1").toString(), "宁波中心");
        EXPECT_EQ(shou("集包地编码", "T1").toString(), "P9");
        EXPECT_EQ(shou("目的地编码", "T1").toString(), QString::fromUtf8(c.sortCode));
    }
}

// China Post on the e-order route: the order's postcode is looked up by its region and stored
// before the number is asked for; the address gets it too unless it already carries it.
TEST_F(WaybillPeers, ChinaPostParcelsStoreThePostcodeFirst)
{
    form->ADOConnection2.exec("update report set code='EMS' where name='快递鸟热敏'");
    form->ADOConnection2.exec("update tuser set 快递='EMS' where 密码='1'");
    Form2->ReloadKeepingPosition();
    selectCourier(QStringLiteral("快递鸟热敏"));
    ASSERT_EQ(Form2->MemTableEh1->asString("code"), "EMS");
    form->ADOConnection2.exec("delete from code where 省份='浙江省'");
    form->ADOConnection2.exec("insert into code (省份,城市,地区,代码,邮编) values ('浙江省','宁波市','海曙区','330203','315000')");
    form->ADOConnection2.exec("insert into code (省份,城市,地区,代码,邮编) values ('浙江省','宁波市','鄞州区','330212','315100')");
    peer.on("POST", kEOrderPath, [](const HttpRequest&) {
        return HttpReply::bytes(R"({"Order":{"LogisticCode":"E1","MarkDestination":"A-1-2"}})", "application/json");
    });
    const struct {
        const char* detail;
        const char* detailAfter;
        const char* addressAfter;
    } cases[] = {
        {"中山路2号", "中山路2号 315100", "浙江省宁波市鄞州区中山路2号 315100"},
        {"中山路2号(315100)", "中山路2号(315100)", "浙江省宁波市鄞州区中山路2号"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        form->ADOConnection2.exec("update shou set 邮编='',详细地址=:d,地址='浙江省宁波市鄞州区中山路2号' where tid='T1'",
                                  {{":d", QString::fromUtf8(c.detail)}});
        reset("T1");
        parcels("T1", "1");
        EXPECT_EQ(shou("邮编", "T1").toString(), "315100") << script.texts().join('|').toStdString();
        EXPECT_EQ(shou("详细地址", "T1").toString(), QString::fromUtf8(c.detailAfter));
        EXPECT_EQ(shou("地址", "T1").toString(), QString::fromUtf8(c.addressAfter));
    }
}

// China Post on the e-order route, for a refunded order whose contents text is still to be
// made: 获取单号 and 一单多包 each ask whether to go on, and another machine stores a new address
// for the order while the question stands. The postcode is not written on the address read
// before the question: the order keeps the other machine's address, nothing is asked for, and
// the order is named.
TEST_F(WaybillPeers, ChinaPostWritesNoPostcodeOnAnAddressChangedDuringTheQuestion)
{
    form->ADOConnection2.exec("update report set code='EMS' where name='快递鸟热敏'");
    form->ADOConnection2.exec("update tuser set 快递='EMS' where 密码='1'");
    const int shopRow = form->ADOTable1.recNo();
    form->ADOTable1.requery(); // the shop table shows the e-waybill shop's carrier
    form->ADOTable1.moveTo(shopRow);
    Form2->ReloadKeepingPosition();
    selectCourier(QStringLiteral("快递鸟热敏"));
    form->ADOConnection2.exec("delete from code where 省份='浙江省'");
    form->ADOConnection2.exec("insert into code (省份,城市,地区,代码,邮编) values ('浙江省','宁波市','鄞州区','330212','315100')");
    peer.on("POST", kEOrderPath, [](const HttpRequest&) {
        return HttpReply::bytes(R"({"Order":{"LogisticCode":"E1","MarkDestination":"A-1-2"}})", "application/json");
    });
    vt::db::Connection other;
    ASSERT_TRUE(other.open(pf.file("order.dba")));
    for (const bool parcelWindow : {false, true}) {
        SCOPED_TRACE(parcelWindow ? "一单多包" : "获取单号");
        form->ADOConnection2.exec("update shou set 退款='退款中',内件信息='',邮编='',详细地址='中山路2号',"
                                  "地址='浙江省宁波市鄞州区中山路2号' where tid='T1'");
        reset("T1");
        pressTab(form->TabControl2, 0); // 全部: refunded orders too
        ASSERT_GE(gridRow("T1"), 0);
        script.clear();
        script.holdQuestion([&] {
            other.exec("update shou set 详细地址='解放路8号',地址='浙江省宁波市鄞州区解放路8号' where tid='T1'");
            return int(vt::ui::Yes);
        });
        if (parcelWindow) {
            parcels("T1", "1");
        } else {
            selectOrder("T1");
            Form12->show();
            press(Form12->SpeedButton5); // 获取单号
        }
        EXPECT_TRUE(script.wasShown(QStringLiteral("退款中订单，是否强制获取单号？"))) << script.texts().join('|').toStdString();
        EXPECT_TRUE(script.wasShown(QStringLiteral("订单T1的收件地址在获取单号期间已被修改（可能是其他电脑或下载所改），"
                                                   "未获取单号，请核对地址后重新获取！")))
            << script.texts().join('|').toStdString();
        EXPECT_EQ(peer.requestCount(), 0);
        EXPECT_EQ(shou("详细地址", "T1").toString(), QStringLiteral("解放路8号"));
        EXPECT_EQ(shou("地址", "T1").toString(), QStringLiteral("浙江省宁波市鄞州区解放路8号"));
        EXPECT_EQ(shou("邮编", "T1").toString(), "");
        EXPECT_EQ(shou("快递单号", "T1").toString(), "");
        if (Form12->isVisible())
            Form12->hide();
        if (Form27->isVisible())
            Form27->hide();
    }
}

// 一单多包 reads the e-waybill shop first: a file that refuses the read asks nothing and says why.
TEST_F(WaybillPeers, UnreadableShopsAskNoParcelNumber)
{
    selectCourier(QStringLiteral("电子面单"));
    reset("T1");
    form->ADOConnection2.execNative("alter table tuser rename column 密码 to 密码0");
    parcels("T1", "1");
    form->ADOConnection2.execNative("alter table tuser rename column 密码0 to 密码");
    EXPECT_TRUE(script.texts().join('|').contains(QStringLiteral("店铺读取失败！"))) << script.texts().join('|').toStdString();
    EXPECT_EQ(peer.requestCount(), 0);
    EXPECT_EQ(shou("快递单号", "T1").toString(), "");
}

// Modes 0 and 1 return to the shop that was current before the press, and that shop's token,
// provider id and carrier serve the request; the print loop (mode 2) and the batch use the
// e-waybill shop they were built from.
TEST_F(WaybillPeers, ASingleNumberCarriesTheTokenOfTheShopItsModeNames)
{
    peer.on("POST", kRelayPath, [](const HttpRequest&) { return HttpReply::bytes(printData("{\"waybillCode\":\"7100001\"}")); });
    peer.on("POST", kGatewayPath, [](const HttpRequest&) { return HttpReply::bytes(printData("{\"waybillCode\":\"7200001\"}")); });
    peer.on("POST", kEOrderPath, [](const HttpRequest&) {
        return HttpReply::bytes(QStringLiteral("{\"Order\":{\"LogisticCode\":\"E7\",\"DestinatioName\":\"宁波中心\"}}").toUtf8(),
                                "application/json");
    });
    struct Route {
        const char* tab;
        QByteArray path;
    };
    const Route routes[] = {{"电子面单", kRelayPath}, {"网关热敏", kGatewayPath}, {"快递鸟热敏", kEOrderPath}};
    enum Mode { User, Preview, PrintLoop, Batch };
    const int shopRow = form->ADOTable1.recNo();
    ASSERT_EQ(form->ADOTable1.asString("用户名"), "甲店");
    for (const Route& route : routes) {
        for (const Mode mode : {User, Preview, PrintLoop, Batch}) {
            SCOPED_TRACE(std::string(route.tab) + " mode " + std::to_string(int(mode)));
            form->ADOConnection2.exec("update shou set gid=:g", {{":g", mode == Batch ? 1 : 0}});
            reset("T1");
            reset("T2");
            script.clear();
            selectCourier(QString::fromUtf8(route.tab));
            selectOrder("T1");
            const bool waybillShop = mode == PrintLoop || mode == Batch;
            switch (mode) {
            case User:
                Form12->show();
                press(Form12->SpeedButton5); // 获取单号
                break;
            case Preview:
                // The preview presses the button for the order it previews.
                form->GetNumberFromCode(1, form->orders().currentId());
                break;
            case PrintLoop:
                // The print loop moves the shop table to the e-waybill shop before it presses.
                ASSERT_TRUE(form->ADOTable1.locate("密码", "1"));
                form->GetNumberFromCode(2, form->orders().currentId());
                form->ADOTable1.moveTo(shopRow);
                break;
            case Batch: {
                Form12->show();
                press(Form12->SpeedButton5); // 获取单号
                QElapsedTimer t;
                t.start();
                while (Form12->batchRunning() && t.elapsed() < 180000)
                    QApplication::processEvents(QEventLoop::AllEvents, 20);
                break;
            }
            }
            EXPECT_EQ(form->ADOTable1.recNo(), shopRow);
            const QList<QByteArray> sent = bodies(route.path);
            ASSERT_EQ(sent.size(), mode == Batch ? 2 : 1) << script.texts().join('|').toStdString();
            for (const QByteArray& body : sent) {
                if (route.path == kRelayPath)
                    EXPECT_TRUE(body.startsWith(waybillShop ? "sess=SESS-B&" : "sess=SESS-A&")) << body.left(40).toStdString();
                else if (route.path == kGatewayPath)
                    EXPECT_TRUE(body.startsWith(waybillShop ? "logistic_provider_id=PROV-B&" : "logistic_provider_id=PROV-A&"))
                        << body.left(40).toStdString();
            }
            if (route.path == kEOrderPath) {
                // Read for carrier UC (甲店) the destination name is the consolidation place; for
                // ZTO (乙店) it is the sorting code.
                EXPECT_EQ(shou("快递单号", "T1").toString(), "E7");
                EXPECT_EQ(shou("集包地", "T1").toString(), waybillShop ? "" : "宁波中心");
                EXPECT_EQ(shou("目的地", "T1").toString(), waybillShop ? "宁波中心" : "");
            } else {
                EXPECT_FALSE(shou("快递单号", "T1").toString().isEmpty());
            }
        }
    }
}

// 停止 on the wait for a number, for one order on each route and in the batch: the order gets no
// number and nothing is asked again. The number the courier issues after the stop is on no order:
// it is kept in 未保存的单号.txt and named to the seller.
TEST_F(WaybillPeers, ANumberThatComesAfterTheStopIsKeptAndNamed)
{
    auto gate = std::make_shared<vt::test::ReplyGate>();
    struct Release {
        std::shared_ptr<vt::test::ReplyGate> g;
        ~Release() { g->open(); }
    } release{gate};
    const auto held = [gate](HttpReply reply) {
        return [gate, reply](const HttpRequest&) {
            gate->pass();
            return reply;
        };
    };
    peer.on("POST", kRelayPath, held(HttpReply::bytes(printData("{\"waybillCode\":\"7100001\"}"))));
    peer.on("POST", kGatewayPath, held(HttpReply::bytes(printData("{\"waybillCode\":\"7200001\"}"))));
    peer.on("POST", kEOrderPath, held(HttpReply::bytes("{\"Order\":{\"LogisticCode\":\"E7\"}}", "application/json")));
    const QString file = vt::waybill::NumberJournal::unstoredPath(pf.path());
    const auto kept = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const struct {
        const char* tab;
        QByteArray path;
        bool batch;
        const char* number;
    } cases[] = {
        {"电子面单", kRelayPath, false, "7100001"},
        {"网关热敏", kGatewayPath, false, "7200001"},
        {"快递鸟热敏", kEOrderPath, false, "E7"},
        {"电子面单", kRelayPath, true, "7100001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + (c.batch ? " batch" : " one order"));
        form->ADOConnection2.exec("update shou set gid=:g", {{":g", c.batch ? 1 : 0}});
        reset("T1");
        reset("T2");
        selectCourier(QString::fromUtf8(c.tab));
        selectOrder("T1");
        script.clear();
        gate->close();
        // The seller stops the wait once its window shows and the courier holds the request.
        bool stopped = false;
        QTimer beat;
        beat.setInterval(5);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            QDialog* w = vt::waybill::currentPeerWait();
            if (!stopped && w && w->isVisible() && gate->waiting() == 1) {
                stopped = true;
                vt::test::press(w->findChild<QPushButton*>("PeerWaitStop"));
            }
        });
        beat.start();
        Form12->show();
        press(Form12->SpeedButton5); // 获取单号
        ASSERT_TRUE(vt::test::waitUntil(
            [&] { return stopped && !vt::waybill::currentPeerWait() && !Form12->batchRunning(); }, 20000))
            << script.texts().join('|').toStdString();
        beat.stop();
        ASSERT_EQ(bodies(c.path).size(), 1);
        const QString tid = bodies(c.path).first().contains("T2") ? "T2" : "T1";
        const QString late = QStringLiteral("订单%1的单号%2在停止后才返回，未保存到订单").arg(tid, QString::fromLatin1(c.number));
        EXPECT_FALSE(script.texts().join('|').contains(late));
        // The courier answers now.
        gate->open();
        ASSERT_TRUE(vt::test::waitUntil([&] { return script.texts().join('|').contains(late); }, 20000))
            << script.texts().join('|').toStdString();
        EXPECT_TRUE(script.wasShown(late + QStringLiteral("。\n该单号已记入“%1”。").arg(QDir::toNativeSeparators(file))))
            << script.texts().join('|').toStdString();
        EXPECT_TRUE(kept().contains(late + QStringLiteral("（%1）").arg(QString::fromUtf8(c.tab)))) << kept().toStdString();
        EXPECT_EQ(shou("快递单号", "T1").toString(), "");
        EXPECT_EQ(shou("快递单号", "T2").toString(), "");
        EXPECT_EQ(bodies(c.path).size(), 1);
    }
}

// While a peer does not answer, the event loop keeps running (no pause over 200 ms), the wait
// window appears with its 停止 button, and stopping ends the command without a network message.
// One program per command: every request the peer holds keeps one of its threads.
class PeerHangs : public WaybillPeers, public ::testing::WithParamInterface<const char*> {
protected:
    void menu(const char* name)
    {
        vt::test::pickOrderMenu(form, QString::fromLatin1(name));
    }
    void number(const char* tab)
    {
        selectCourier(QString::fromUtf8(tab));
        selectOrder("T1");
        Form12->show();
        press(Form12->SpeedButton5); // 获取单号
    }
    // Starts the command; true when it goes on after the press returns.
    bool start(const std::string& what)
    {
        if (what == "relay-number")
            number("电子面单");
        else if (what == "gateway-number")
            number("网关热敏");
        else if (what == "eorder-number")
            number("快递鸟热敏");
        else if (what == "batch") {
            form->ADOConnection2.exec("update shou set gid=1");
            press(form->SpeedButton22);
            number("电子面单");
            return true;
        } else if (what == "parcels") {
            selectCourier("电子面单");
            parcels("T1", "2");
        } else if (what == "account") {
            selectCourier("电子面单");
            menu("N3");
        } else if (what == "cancel" || what == "update") {
            selectCourier("电子面单");
            selectOrder("T2");
            menu(what == "cancel" ? "N10" : "N12");
        } else if (what == "ship") {
            selectOrder("T2");
            press(form->SpeedButton12); // 发货
            EXPECT_NE(Form11, nullptr);
            if (!Form11)
                return false;
            Form11->ComboBox1->setCurrentIndex(0);
            press(Form11->SpeedButton5); // 开始发货
            return true;
        } else {
            ADD_FAILURE() << what;
        }
        return false;
    }
};

TEST_P(PeerHangs, TheProgramStaysResponsiveAndTheUserCanStopTheWait)
{
    peer.setNeverAnswer(true);
    form->ADOConnection2.exec("update shou set 快递单号='7500009',快递='电子面单' where tid='T2'");
    press(form->SpeedButton22);
    bool stopped = false;
    QTimer beat;
    beat.setInterval(5);
    // The window's thread turns while the peer, which never answers, is waited for.
    int beatsWhileWaiting = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        QDialog* w = vt::waybill::currentPeerWait();
        if (w)
            ++beatsWhileWaiting;
        // The seller stops the wait once its window shows.
        if (w && !stopped && w->isVisible()) {
            stopped = true;
            vt::test::press(w->findChild<QPushButton*>("PeerWaitStop"));
        }
    });
    beat.start();
    const bool goesOn = start(GetParam());
    auto running = [&] { return (Form11 && Form11->Running()) || Form12->batchRunning(); };
    // The stop, not a time the program gives the peer, ends the wait: no failure of the network
    // is told (below).
    vt::test::waitUntil([&] { return stopped && !(goesOn && running()); });
    beat.stop();
    EXPECT_TRUE(stopped) << "no wait window shown: " << script.texts().join('|').toStdString();
    EXPECT_GE(beatsWhileWaiting, 2);
    EXPECT_GE(peer.requestCount(), 1);
    EXPECT_FALSE(running());
    for (const QString& t : script.texts())
        EXPECT_FALSE(t.contains(QStringLiteral("网络"))) << t.toStdString();
    EXPECT_EQ(shou("快递单号", "T1").toString(), "");
    EXPECT_EQ(shou("快递单号", "T2").toString(), "7500009");
}

INSTANTIATE_TEST_SUITE_P(Commands, PeerHangs,
                         ::testing::Values("relay-number", "gateway-number", "eorder-number", "batch", "parcels",
                                           "account", "cancel", "update", "ship"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string n = i.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace

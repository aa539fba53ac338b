// More wiring that only a hand reaches, pressed through the windows of the program as it starts:
// the order-entry window's province, city and district lists, and the order menu's e-waybill
// entries picked from the menu a right click on a grid row opens; a branch, an account or a grant
// saved in the grant window reaching the next query of 获取电子面单号.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "orderlist/Relay.h"
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/IniFile.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "download/TForm6.h"
#include "waybill/TForm12.h"
#include "tests/support/OrderMenu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

class WiringPress2 : public vt::test::ShownProgram {
protected:
};

// ---- the order-entry window's region lists ----

QStringList items(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// A province picked on the province panel the list's arrow opens fills the city list with that
// province's cities, as does a province typed into the box; a city picked from its list fills the
// district list with its districts. A later province or city gives the next list its own names.
TEST_F(WiringPress2, PickedProvinceAndCityFillTheCityAndDistrictLists)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton58); // 新增订单
    ASSERT_TRUE(Form10 && Form10->isVisible());

    auto pickProvince = [](const char* label, const QString& province) {
        vt::test::openList(Form10->ComboBox1);
        ASSERT_TRUE(Form10->Panel8->isVisible());
        QToolButton* b = Form10->ProvinceLabel(QString::fromLatin1(label));
        ASSERT_NE(b, nullptr);
        press(b);
        ASSERT_FALSE(Form10->Panel8->isVisible());
        ASSERT_EQ(Form10->ComboBox1->currentText(), province);
    };
    // The drop-down of c opened; its rows as the seller sees them, the list closed again by a pick
    // of `pick` (or by Escape when it is empty).
    auto listOf = [](QComboBox* c, const QString& pick) {
        vt::test::openList(c);
        const QStringList shown = items(c);
        QAbstractItemView* v = c->view();
        if (const int i = shown.indexOf(pick); i >= 0 && v->isVisible()) {
            vt::test::pickOpenListRow(c, i);
        } else if (v->isVisible()) {
            QTest::keyClick(v->window()->windowHandle(), Qt::Key_Escape);
            QApplication::processEvents();
        }
        return shown;
    };

    struct Step {
        const char* label;   // the province's button on the panel; none: the province typed
        QString province;
        QString city;        // picked from the city list
        QStringList cities;  // among the city list
        QString notCity;     // never in it
        QStringList districts;
        QString notDistrict;
    } steps[] = {
        {"Label56", "浙江省", "杭州市", {"杭州市", "宁波市"}, "南京市", {"西湖区", "上城区"}, "海曙区"},
        {"Label56", "浙江省", "宁波市", {"杭州市", "宁波市"}, "南京市", {"海曙区"}, "西湖区"},
        {nullptr, "江苏省", "南京市", {"南京市", "苏州市"}, "杭州市", {"玄武区"}, "海曙区"},
        {"Label56", "浙江省", "杭州市", {"杭州市", "宁波市"}, "南京市", {"西湖区", "上城区"}, "玄武区"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.city.toStdString());
        if (!s.label) {
            vt::test::enter(Form10->ComboBox1, s.province);
            ASSERT_EQ(Form10->ComboBox1->currentText(), s.province);
        } else if (Form10->ComboBox1->currentText() != s.province) {
            ASSERT_NO_FATAL_FAILURE(pickProvince(s.label, s.province));
        }
        const QStringList cities = listOf(Form10->ComboBox2, s.city);
        for (const QString& c : s.cities)
            EXPECT_TRUE(cities.contains(c)) << cities.join(',').toStdString();
        EXPECT_FALSE(cities.contains(s.notCity)) << cities.join(',').toStdString();
        ASSERT_EQ(Form10->ComboBox2->currentText(), s.city);
        const QStringList districts = listOf(Form10->ComboBox3, s.districts.first());
        for (const QString& d : s.districts)
            EXPECT_TRUE(districts.contains(d)) << districts.join(',').toStdString();
        EXPECT_FALSE(districts.contains(s.notDistrict)) << districts.join(',').toStdString();
        EXPECT_EQ(Form10->ComboBox3->currentText(), s.districts.first());
    }
}

// ---- the order menu's e-waybill entries ----

// Two unprinted orders without waybill numbers, the courier tabs 圆通快递 and 电子面单, and the
// relay a fake.
class WaybillMenu : public WiringPress2 {
protected:
    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "W1", "W2", 0);
        c.exec("update tuser set ver=:v,type='',sess='TOKEN-W',快递='',姓名='王五',手机='13800000001',省='浙江省',"
               "城市='杭州市',区县='西湖区',详址='文三路1号'",
               {{":v", shopVersion}});
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), relay->host());
    }

    void SetUp() override
    {
        WiringPress2::SetUp();
        if (HasFatalFailure())
            return;
        Form1->ServerBaseUrl = relay->base();
        listAroundToday();
        ASSERT_EQ(Form1->GridRowCount(), 2);
    }

    void TearDown() override
    {
        WiringPress2::TearDown();
        vt::orderlist::relayHttp().reset();
    }


    std::unique_ptr<vt::test::FakeRelay> relay;
    int shopVersion = 1;
};

// Each e-waybill entry of the order menu does what it says for the row under the mouse:
// 获取电子面单号 asks the relay for the account and opens the get-number window; 取消电子面单号 and
// 更新电子面单信息 tell the seller the order has no number yet.
TEST_F(WaybillMenu, EWaybillEntriesOfTheOrderMenuAnswerThroughTheMenu)
{
    QTabBar* couriers = Form1->TabControl1;
    const int tab = Form1->CourierTabs().indexOf(QStringLiteral("电子面单"));
    ASSERT_GE(tab, 0);
    press(couriers, couriers->tabRect(tab).center());
    ASSERT_EQ(couriers->currentIndex(), tab);

    struct Case {
        const char* entry;
        const char* caption;
        std::function<void()> check;
    } cases[] = {
        {"N3", "获取电子面单号",
         [this] {
             EXPECT_EQ(relay->bodies("waybserch1.jsp").size(), 1) << relay->endpoints().join(',').toStdString();
             ASSERT_NE(Form12, nullptr);
             EXPECT_TRUE(Form12->isVisible()) << script.texts().join('|').toStdString();
             if (Form12)
                 Form12->hide();
         }},
        {"N10", "取消电子面单号",
         [this] { EXPECT_TRUE(script.wasShown(QStringLiteral("尚未获取单号，无需取消！"))) << script.texts().join('|').toStdString(); }},
        {"N12", "更新电子面单信息",
         [this] { EXPECT_TRUE(script.wasShown(QStringLiteral("尚未获取单号，无需更新！"))) << script.texts().join('|').toStdString(); }},
    };
    relay->always("waybserch1.jsp", QStringLiteral("{\"cainiao_waybill_ii_search_response\":{}}"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_EQ(vt::test::orderMenuAction(Form1, QString::fromLatin1(c.entry))->text(), QString::fromUtf8(c.caption));
        ASSERT_FALSE(Form12 && Form12->isVisible());
        script.clear();
        relay->clear();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QString::fromLatin1(c.entry), 0));
        c.check();
    }
}

// The 电子面单 tab's template is 百世 on the e-order interface; the shop is offered the interface
// choice of the grant window.
class SavedBranch : public WaybillMenu {
protected:
    void prepareFolder() override
    {
        shopVersion = 0;
        WaybillMenu::prepareFolder();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update report set gname='百世',code='HTKY',numbo='KT',typtext1='ACC7',typtext2='PW7',typtext3='OLD1' "
               "where name='电子面单'");
    }

    // Opens the grant window with 获取授权 and, on 快递自有接口 and 百世, applies online with the
    // branch; with an account, then confirms the code the application gave with that account.
    void applyInGrantWindow(const QString& branch, const QString& account = QString())
    {
        QTabBar* couriers = Form1->TabControl1;
        const int tab = Form1->CourierTabs().indexOf(QStringLiteral("电子面单"));
        ASSERT_GE(tab, 0);
        press(couriers, couriers->tabRect(tab).center());
        ASSERT_EQ(couriers->currentIndex(), tab);
        bool done = false;
        script.onModal("TForm6", [&](QDialog* d) {
            [&] {
                ASSERT_TRUE(Form6->RadioGroup2->box->isVisible());
                ASSERT_NO_FATAL_FAILURE(pressRadio(Form6->RadioGroup2, QStringLiteral("快递自有接口")));
                ASSERT_NO_FATAL_FAILURE(pressRadio(Form6->RadioGroup3, QStringLiteral("百世")));
                ASSERT_TRUE(Form6->Edit9->isVisible());
                vt::test::enter(Form6->Edit9, branch);
                ASSERT_EQ(Form6->Edit9->text(), branch);
                press(Form6->SpeedButton1); // 在线申请
                ASSERT_FALSE(Form6->Edit2->text().isEmpty()) << script.texts().join('|').toStdString();
                if (!account.isNull()) {
                    vt::test::enter(Form6->Edit7, account);
                    vt::test::enter(Form6->Edit8, QStringLiteral("PW9"));
                    press(Form6->SpeedButton4); // 确定
                    ASSERT_TRUE(script.texts().contains(QStringLiteral("授权成功！"))) << script.texts().join('|').toStdString();
                }
                done = true;
            }();
            return d->result();
        });
        press(Form1->SpeedButton2); // 基础设置
        press(Form1->SpeedButton7); // 获取授权
        ASSERT_TRUE(done) << script.texts().join('|').toStdString();
        press(Form1->SpeedButton1); // 订单处理
    }

    // Opens the grant window with 获取授权 and confirms the gateway code `code` for 百世 on
    // 非淘菜鸟接口; the gateway grants it.
    void confirmGatewayGrant(const QString& code)
    {
        QTabBar* couriers = Form1->TabControl1;
        const int tab = Form1->CourierTabs().indexOf(QStringLiteral("电子面单"));
        ASSERT_GE(tab, 0);
        press(couriers, couriers->tabRect(tab).center());
        relay->server().queue("/gateway/link.do",
                              vt::test::HttpReply::bytes("{\"success\":true}", "application/json"));
        bool done = false;
        script.onModal("TForm6", [&](QDialog* d) {
            [&] {
                ASSERT_NO_FATAL_FAILURE(pressRadio(Form6->RadioGroup2, QStringLiteral("非淘菜鸟接口")));
                ASSERT_NO_FATAL_FAILURE(pressRadio(Form6->RadioGroup3, QStringLiteral("百世")));
                vt::test::enter(Form6->Edit2, code);
                ASSERT_EQ(Form6->Edit2->text(), code);
                press(Form6->SpeedButton4); // 确定
                done = true;
            }();
            return d->result();
        });
        press(Form1->SpeedButton2); // 基础设置
        press(Form1->SpeedButton7); // 获取授权
        ASSERT_TRUE(done) << script.texts().join('|').toStdString();
        ASSERT_TRUE(script.texts().contains(QStringLiteral("授权成功！"))) << script.texts().join('|').toStdString();
        press(Form1->SpeedButton1); // 订单处理
    }

    // The e-order quota requests that 获取电子面单号 on the order menu sends, decoded.
    QStringList quotaRequests()
    {
        relay->clear();
        vt::test::pickOrderMenu(Form1, QStringLiteral("N3"), 0);
        QStringList quota;
        for (const vt::test::HttpRequest& r : relay->requests())
            if (r.body.contains("RequestType=1127"))
                quota << QString::fromUtf8(QByteArray::fromPercentEncoding(r.body));
        return quota;
    }
};

// A branch saved with 在线申请 in the grant window (快递自有接口, 百世) is the branch the next quota
// request of 获取电子面单号 carries: the template list was read again after the save.
TEST_F(SavedBranch, BranchSavedInTheGrantWindowReachesTheNextQuotaRequest)
{
    ASSERT_NO_FATAL_FAILURE(applyInGrantWindow(QStringLiteral("B123")));
    const QStringList quota = quotaRequests();
    ASSERT_FALSE(quota.isEmpty()) << relay->endpoints().join(',').toStdString() << script.texts().join('|').toStdString();
    for (const QString& q : quota) {
        EXPECT_TRUE(q.contains(QStringLiteral("'StationCode':'B123'"))) << q.toStdString();
        EXPECT_TRUE(q.contains(QStringLiteral("'CustomerName':'ACC7'"))) << q.toStdString();
    }
}

// The account confirmed with 确定 after the application is the account the next quota request
// carries.
TEST_F(SavedBranch, AccountConfirmedInTheGrantWindowReachesTheNextQuotaRequest)
{
    ASSERT_NO_FATAL_FAILURE(applyInGrantWindow(QStringLiteral("B124"), QStringLiteral("ACC9")));
    const QStringList quota = quotaRequests();
    ASSERT_FALSE(quota.isEmpty()) << relay->endpoints().join(',').toStdString() << script.texts().join('|').toStdString();
    for (const QString& q : quota) {
        EXPECT_TRUE(q.contains(QStringLiteral("'CustomerName':'ACC9','CustomerPwd':'PW9'"))) << q.toStdString();
        EXPECT_TRUE(q.contains(QStringLiteral("'StationCode':'B124'"))) << q.toStdString();
    }
}

// After a gateway grant confirmed in the grant window, 获取电子面单号 asks the gateway for the
// subscription with the new code instead of the e-order service for a quota.
TEST_F(SavedBranch, GatewayGrantConfirmedMovesTheNextQueryToTheGateway)
{
    ASSERT_NO_FATAL_FAILURE(confirmGatewayGrant(QStringLiteral("GWCODE1")));
    EXPECT_TRUE(quotaRequests().isEmpty());
    QStringList gateway;
    for (const vt::test::HttpRequest& r : relay->requests())
        if (r.path == "/gateway/link.do")
            gateway << QString::fromUtf8(QByteArray::fromPercentEncoding(r.body));
    ASSERT_FALSE(gateway.isEmpty()) << relay->endpoints().join(',').toStdString() << script.texts().join('|').toStdString();
    EXPECT_TRUE(gateway.first().contains(QStringLiteral("logistic_provider_id=GWCODE1"))) << gateway.first().toStdString();
    EXPECT_TRUE(gateway.first().contains(QStringLiteral("msg_type=TMS_WAYBILL_SUBSCRIPTION_QUERY"))) << gateway.first().toStdString();
}

// The grant window's choices, pressed on their dots, show what belongs to them: 通过默认浏览器授权
// the links to copy for the desktop's browser; a carrier of 免审直接使用电子面单 clears the carrier
// of the list above it and hides its account and branch fields.
TEST_F(SavedBranch, GrantWindowChoicesShowWhatBelongsToThem)
{
    using Presses = QList<QPair<RadioGroup*, QString>>;
    const struct Case {
        const char* name;
        std::function<Presses()> presses;
        std::function<void()> check;
    } cases[] = {
        {"通过默认浏览器授权",
         [] { return Presses{{Form6->RadioGroup1, QStringLiteral("通过默认浏览器授权")}}; },
         [] {
             for (QToolButton* b : {Form6->SpeedButton12, Form6->SpeedButton13, Form6->SpeedButton11})
                 EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
         }},
        {"通过本系统直接授权",
         [] { return Presses{{Form6->RadioGroup1, QStringLiteral("通过默认浏览器授权")},
                             {Form6->RadioGroup1, QStringLiteral("通过本系统直接授权")}}; },
         [] {
             for (QToolButton* b : {Form6->SpeedButton12, Form6->SpeedButton13, Form6->SpeedButton11})
                 EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
         }},
        {"免审 顺丰 after 百世",
         [] { return Presses{{Form6->RadioGroup2, QStringLiteral("快递自有接口")},
                             {Form6->RadioGroup3, QStringLiteral("百世")},
                             {Form6->RadioGroup4, QStringLiteral("顺丰")}}; },
         [] {
             EXPECT_EQ(Form6->RadioGroup3->itemIndex(), -1);
             EXPECT_FALSE(Form6->Edit9->isVisible());
             EXPECT_FALSE(Form6->Edit7->isVisible());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        script.onModal("TForm6", [&](QDialog* d) {
            [&] {
                for (const auto& [group, caption] : c.presses())
                    ASSERT_NO_FATAL_FAILURE(pressRadio(group, caption)) << caption.toStdString();
                c.check();
                done = true;
            }();
            return d->result();
        });
        press(Form1->SpeedButton2); // 基础设置
        press(Form1->SpeedButton7); // 获取授权
        EXPECT_TRUE(done) << script.texts().join('|').toStdString();
    }
}

// The first order has an e-waybill number of the 电子面单 template, issued through the relay.
class NumberedOrder : public WaybillMenu {
protected:
    void prepareFolder() override
    {
        WaybillMenu::prepareFolder();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update shou set 快递单号='YT100',快递='电子面单' where tid='W1'");
        c.exec("update report set numbo='' where name='电子面单'");
    }
};

// A changed recipient of an order with an e-waybill number, saved in either window that edits
// it, goes to the waybill service for that number.
TEST_F(NumberedOrder, ChangedRecipientOfANumberedOrderReachesTheWaybillService)
{
    relay->always("update1.jsp", QStringLiteral("{}"));
    ASSERT_EQ(Form1->GridValue(1, "tid").toString(), "W1") << "the numbered order heads the list";
    const struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"修改订单, 确定", [] {
             ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QStringLiteral("MenuItem3"), 0)); // 修改订单
             ASSERT_TRUE(Form10 && Form10->isVisible());
             vt::test::enter(Form10->Edit5, QStringLiteral("王大明"));
             ASSERT_EQ(Form10->Edit5->text(), QStringLiteral("王大明"));
             press(Form10->SpeedButton8); // 确定
         }},
        {"详单, 保存", [] {
             vt::test::pressRow(Form1->DBGridEh1, 0, 1);
             press(Form1->SpeedButton17); // 详单
             ASSERT_TRUE(Form7 && Form7->isVisible());
             vt::test::enter(Form7->Edit5, QStringLiteral("王小红"));
             ASSERT_EQ(Form7->Edit5->text(), QStringLiteral("王小红"));
             press(Form7->SpeedButton1); // 保存
             Form7->hide();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay->clear();
        script.clear();
        c.change();
        vt::test::waitUntil([&] { return !relay->bodies("update1.jsp").isEmpty(); });
        EXPECT_EQ(relay->bodies("update1.jsp").size(), 1) << relay->endpoints().join(',').toStdString() << " "
                                                          << script.texts().join('|').toStdString();
    }
}

} // namespace

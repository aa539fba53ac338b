// 一单多包: one number per parcel through a fake number request, stored together in 快递单号.
#include "ShipFixture.h"

#include "platform/ui/Dialogs.h"
#include "waybill/ShipParcels.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using vt::test::ShipFixture;
using vt::waybill::ParcelRequest;
using vt::waybill::ParcelResult;

class ShipParcels : public ShipFixture {
protected:
    void SetUp() override
    {
        ShipFixture::SetUp();
        form->ADOConnection2.exec("update report set code='YTO' where name='电子面单'");
        // The e-waybill account is the second shop's; the current shop stays admin.
        form->ADOConnection2.exec("update tuser set 密码='1',快递='YTO' where 用户名='小店B'");
        selectCourier(QStringLiteral("电子面单"));
        addMerged({"H", "OLD1 OLD2", 0});
        form->ADOConnection2.exec("update shou set 省='浙江省',详细地址='人民路1号'");
        refreshList();
        form->MoveGridTo(gridRow("H", 2) + 1); // a further row is current: the head row is used
        Form27 = new TForm27;
        Form27->FetchParcelNumber = [this](const ParcelRequest& r) {
            asked << r;
            if (failAt == r.parcel)
                return failure;
            ParcelResult ok;
            ok.kind = ParcelResult::Number;
            ok.number = QStringLiteral("P%1").arg(r.parcel);
            ok.columns = {{"目的地", QStringLiteral("杭州%1").arg(r.parcel)}, {"集包地编码", "J1"}};
            return ok;
        };
    }
    void TearDown() override
    {
        delete Form27;
        ShipFixture::TearDown();
    }
    void press(const QString& count)
    {
        TForm27::N30Click();
        Form27->Edit1->setText(count);
        Form27->BitBtn1->click();
    }

    QList<ParcelRequest> asked;
    int failAt = 0;
    ParcelResult failure;
};

TEST_F(ShipParcels, ThreeParcelsThreeNumbers)
{
    const int shopRow = form->ADOTable1.recNo();
    vt::ui::Script script;
    press("3");
    ASSERT_EQ(asked.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(asked[i].parcel, i + 1);
        EXPECT_TRUE(asked[i].several);
        EXPECT_EQ(asked[i].shop, "小店B");
        EXPECT_EQ(asked[i].headRowId, shou("id", "H").toLongLong());
    }
    EXPECT_EQ(shou("快递单号", "H").toString(), "P1 P2 P3");
    EXPECT_EQ(shou("重量", "H").toInt(), 3);
    EXPECT_EQ(shou("快递", "H").toString(), "电子面单");
    EXPECT_EQ(shou("目的地", "H").toString(), "杭州3");
    EXPECT_EQ(shou("快递单号", "H", 2).toString(), "OLD1 OLD2"); // the further row is not written
    EXPECT_EQ(form->MemTableEh1->value(gridRow("H"), "快递单号").toString(), "P1 P2 P3");
    EXPECT_EQ(form->ADOTable1.recNo(), shopRow);
    EXPECT_FALSE(Form27->isVisible());
    EXPECT_EQ(form->WaybillFailed, 0);
}

TEST_F(ShipParcels, FailureAtTheSecondKeepsTheFirst)
{
    struct Case {
        ParcelResult::Kind kind;
        int route;
        const char* reply;
        const char* shown;
    };
    const Case cases[] = {
        {ParcelResult::NoNumber, 1, "{\"error\":\"waybill account not enough\"}", "单号获取失败！请检查可用单号数量。"},
        {ParcelResult::NoNumber, 2, "鉴权失败", "软件非淘电子面单授权失效，请在基础设置中重新获取授权！"},
        {ParcelResult::NoNumber, 1, "something else", "something else"},
        {ParcelResult::NetworkFailure, 1, "", "数据获取失败！请检查网络是否已连接？"},
        {ParcelResult::NetworkFailure, 2, "", "请检查网络是否已连接？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        asked.clear();
        form->WaybillApiKind = c.route;
        failAt = 2;
        failure = ParcelResult{};
        failure.kind = c.kind;
        failure.reply = QString::fromUtf8(c.reply);
        vt::ui::Script script;
        press("3");
        EXPECT_EQ(asked.size(), 2);
        EXPECT_EQ(shou("快递单号", "H").toString(), "P1");
        EXPECT_EQ(shou("目的地", "H").toString(), "杭州1");
        EXPECT_EQ(shou("重量", "H").toInt(), 3);
        EXPECT_TRUE(script.wasShown(QString::fromUtf8(c.shown))) << script.texts().join('|').toStdString();
        EXPECT_TRUE(Form27->isVisible()); // open for another try
        EXPECT_EQ(form->WaybillFailed, 1);
    }
}

TEST_F(ShipParcels, OneParcelAndRefusals)
{
    for (const char* count : {"1", "0", "-2"}) {
        asked.clear();
        vt::ui::Script script;
        press(QString::fromUtf8(count));
        ASSERT_EQ(asked.size(), 1) << count;
        EXPECT_FALSE(asked[0].several);
        EXPECT_EQ(shou("快递单号", "H").toString(), "P1");
    }
    {
        asked.clear();
        vt::ui::Script script;
        press("两");
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(shou("重量", "H").toInt(), -2);
    }
    {
        selectCourier(QStringLiteral("圆通快递"));
        vt::ui::Script script;
        press("4");
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(script.wasShown("请选用电子面单，普通面单可直接录入多个单号并用空格分隔！"));
        EXPECT_EQ(shou("重量", "H").toInt(), -2);
    }
}

TEST(ParcelFailure, RepliesWithoutANumber)
{
    using vt::waybill::ParcelFailure;
    struct Case {
        const char* province;
        const char* address;
        const char* reply;
        const char* text;
        ParcelFailure::Then then;
    };
    const Case cases[] = {
        {"", "", "waybill account not enough", "单号获取失败！省份必须输入。", ParcelFailure::ModifyOrder},
        {"浙江", "", "x", "单号获取失败！具体地址必须输入。", ParcelFailure::ModifyOrder},
        {"浙江", "路1号", "shipping address cannot match any service", "发货地址已更改，请重试！", ParcelFailure::AccountQuery},
        {"浙江", "路1号", "Invalid session key", "店铺授权不存在或已过期，请在基础设置中获取授权！", ParcelFailure::Nothing},
        {"浙江", "路1号", "<b>oops</b>", "<b>oops</b>", ParcelFailure::Nothing},
    };
    for (const Case& c : cases) {
        const ParcelFailure f = vt::waybill::parcelFailure(QString::fromUtf8(c.province), QString::fromUtf8(c.address),
                                                           QString::fromUtf8(c.reply));
        EXPECT_EQ(f.text, QString::fromUtf8(c.text));
        EXPECT_EQ(f.then, c.then) << c.text;
    }
}

} // namespace

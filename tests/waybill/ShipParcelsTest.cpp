// 一单多包: the messages for a relay or gateway reply without a number. The window itself is
// tested from the started program (WaybillPeersTest).
#include "waybill/ShipParcels.h"

#include <gtest/gtest.h>

namespace {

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

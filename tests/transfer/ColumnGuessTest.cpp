// The guess of a spreadsheet column's order column from its header title.
#include "transfer/ColumnGuess.h"

#include <gtest/gtest.h>

using namespace vt::transfer;

// Passes titles to guessColumns() and compares what it gives back: the order columns, the display
// lines and the channel. The table sends one title at a time; a title without a match still takes
// its place, with an empty column and a line ending in =>. The second test sends whole headers,
// where the order of titles and an empty one change the result.
TEST(ColumnGuess, TableOfTitles)
{
    const char* const cases[][3] = {
        {"收货人", "姓名", "收货人 => 收件人"},
        {"收件人电话", "电话", "收件人电话 => 电话"},
        {"收货人姓名", "姓名", "收货人姓名 => 收件人"},
        {"代理商姓名", "", "代理商姓名 =>"},
        {"发件人电话", "sendphone", "发件人电话 =>发件人电话"},
        {"发件人姓名", "sendname", "发件人姓名 =>发件人姓名"},
        {"发件人地址", "地址", "发件人地址 => 地址"},
        {"省市区", "区", "省市区 => 区县"},
        {"邮政编码", "邮编", "邮政编码 => 邮编"},
        {"商品编号", "商家编码", "商品编号 => 商家编码"},
        {"商品名称", "品名", "商品名称 => 品名"},
        {"商品", "品名", "商品 => 品名"},
        {"订单编号", "订单号", "订单编号 => 订单号"},
        {"微商订单号", "", "微商订单号 =>"},
        {"快递单号", "快递单号", "快递单号 => 快递单号"},
        {"物流公司", "快递", "物流公司 => 快递公司"},
        {"快递公司单号", "", "快递公司单号 =>"},
        {"sku", "", "sku =>"},
        {"O'Brien", "", "O'Brien =>"},
    };
    for (const auto& c : cases) {
        const ColumnGuess g = guessColumns({QString::fromUtf8(c[0])});
        ASSERT_EQ(g.columns.size(), 1);
        EXPECT_EQ(g.columns[0], QString::fromUtf8(c[1])) << c[0];
        EXPECT_EQ(g.lines[0], QString::fromUtf8(c[2])) << c[0];
        EXPECT_EQ(g.channel, "OTHERS");
    }
}

TEST(ColumnGuess, RegionColumnsAndChannelAndGaps)
{
    // The same title gives 地址 at first and 详细地址 once 省份 has come. 京东价 gives 单价 and turns the
    // channel to JD. The empty title ends the guess, so 数量 is left out.
    ColumnGuess g = guessColumns({"收货地址", "省份", "收货地址", "京东价", "", "数量"});
    EXPECT_EQ(g.columns, QStringList({"地址", "省", "详细地址", "单价"}));
    EXPECT_EQ(g.lines[2], "收货地址 => 具体地址");
    EXPECT_EQ(g.channel, "JD");
    EXPECT_TRUE(guessColumns({"", "收件人"}).columns.isEmpty());
    EXPECT_EQ(mappingDisplayNames().size(), 28);
    EXPECT_EQ(mappingColumns().size(), 28);
}

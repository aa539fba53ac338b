// Renders the shipped thermal waybill (an order paid by the sender and a cash-on-delivery order)
// and the delivery note for fixture orders. With VT_WRITE_DOCS set, the pictures are written to
// docs/render_*.png of the source tree.
#include "Fixture.h"
#include "printlib/PrintSettings.h"
#include "platform/report/Painter.h"
#include "tests/support/BuildPaths.h"
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Items of the first page whose text starts with the given words.
QStringList itemsStartingWith(const vt::test::Printed& p, const QString& words)
{
    QStringList out;
    for (const vt::report::DisplayItem& it : p.doc.pages[0].items)
        if (it.text.startsWith(words))
            out << it.name;
    return out;
}

TEST(ShippedTemplates, RenderForAFixtureOrder)
{
    vt::test::PrintFixture f;
    f.setShop({{"姓名", "小马"}, {"电话", "0571-88886666"}, {"地址", "浙江省杭州市余杭区五常街道文一西路998号"},
               {"单位名称", "小马家居旗舰店"}, {"备注", "感谢惠顾，七天无理由退换"}});
    const qint64 head = f.addOrder({{"tid", "3012345678901"}, {"订单号", "3012345678901"}, {"ordercount", 2},
                                    {"姓名", "王小明"}, {"手机", "13812345678"}, {"电话", "13812345678"},
                                    {"地址", "上海市浦东新区张江镇科苑路88号3幢501室"}, {"快递单号", "75312345678901"},
                                    {"目的地", "沪东"}, {"目的地编码", "200-12"}, {"内件信息", "棉袜x2 帽子x1"},
                                    {"type", "cod"}, {"代收金额", 59.9}, {"品名", "纯棉中筒袜"}, {"规格", "白色 均码"},
                                    {"商家编码", "WZ-001"}, {"数量", 2}, {"单价", 9.9}, {"昵称", "xiaoming88"},
                                    {"买家留言", "请尽快发货"}});
    f.addOrder({{"tid", "3012345678901"}, {"orderno", 2}, {"ordercount", 2}, {"姓名", "已合并"}, {"品名", "针织帽"},
                {"规格", "灰色"}, {"商家编码", "MZ-002"}, {"数量", 1}, {"单价", 40}});
    // the shipped thermal label (second in the list; its id holds a "0") with the normal watermark on
    const int label0 = 2;
    vt::printlib::writeWatermark("20.rmf", 5, 1);
    const qint64 prepaid = f.addOrder({{"tid", "3012345678902"}, {"订单号", "3012345678902"}, {"姓名", "李娜"},
                                       {"手机", "13987654321"}, {"地址", "北京市海淀区中关村大街27号1101室"},
                                       {"快递单号", "75312345678902"}, {"目的地", "京西"}, {"目的地编码", "100-07"},
                                       {"内件信息", "保温杯x1"}, {"type", "fixed"}, {"运费", 8}, {"买家留言", "周末送货"}});
    f.call(23, label0, QString::number(head));
    f.call(26, 1, QString::number(head));
    f.call(23, label0, QString::number(prepaid));
    ASSERT_EQ(f.printed.size(), 3);
    // the payment line is printed once, only on the order without cash on delivery
    EXPECT_EQ(itemsStartingWith(f.printed[2], "付款方式"), QStringList{"memo11"});
    EXPECT_EQ(f.printed[2].text("memo11"), "付款方式：寄付8元");
    EXPECT_EQ(f.printed[2].item("memo3"), nullptr); // the COD label is hidden
    EXPECT_TRUE(itemsStartingWith(f.printed[0], "付款方式").isEmpty());
    EXPECT_EQ(f.printed[0].text("memo24"), "75312345678901");
    EXPECT_EQ(f.printed[0].text("memo3"), "代收货款");
    EXPECT_EQ(f.printed[0].text("memo36"), "59.9元");
    EXPECT_EQ(f.printed[0].text("memo47"), "王小明   138****5678");
    // the watermark picture holds the sorting code in the depth's grey
    const auto* mark = f.printed[0].item("Picture9");
    ASSERT_NE(mark, nullptr);
    ASSERT_EQ(mark->image.width(), 150);
    bool grey = false;
    for (int x = 0; x < mark->image.width() && !grey; ++x)
        for (int y = 0; y < mark->image.height() && !grey; ++y)
            grey = qGray(mark->image.pixel(x, y)) < 160;
    EXPECT_TRUE(grey);
    const QImage label = vt::report::renderImage(f.printed[0].doc.pages[0], 203);
    const QImage note = vt::report::renderImage(f.printed[1].doc.pages[0], 150);
    const QImage prepaidLabel = vt::report::renderImage(f.printed[2].doc.pages[0], 203);
    EXPECT_EQ(label.width(), qRound(100 * 203 / 25.4));
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(prepaidLabel.save(vt::test::sourceDir() + "/docs/render_thermal_waybill.png"));
        EXPECT_TRUE(label.save(vt::test::sourceDir() + "/docs/render_thermal_waybill_cod.png"));
        EXPECT_TRUE(note.save(vt::test::sourceDir() + "/docs/render_delivery_note.png"));
    }
}

} // namespace

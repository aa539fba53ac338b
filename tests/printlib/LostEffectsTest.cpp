// What a seller sees of the batch window's 单张 on thermal labels: an order in refund is told
// and skipped, and the counter moves on to the order printed next.
#include "Fixture.h"
#include "printlib/PrintSettings.h"
#include "tests/support/Hand.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using vt::printlib::BatchPrintDialog;

TEST(BatchSingleSteps, AnOrderInRefundIsToldAndTheCounterMovesOn)
{
    vt::test::PrintFixture f;
    f.queue->autoFinish = true;
    const int pos = f.addWaybillTemplate("zt0", "热敏", "ZTO", 4);
    vt::printlib::writePrinterAndOffsets("zt0.rmf", "Thermal 1", 0, 0);
    f.setShop({{"sess", "S1"}, {"快递", "ZTO"}, {"姓名", "李四"}, {"ver", 0}});
    // The refunded order has no number yet; the second already has one, so it prints without a fetch.
    const qint64 refunded = f.addOrder({{"tid", "R"}, {"gid", 1}, {"退款", "已申请"}, {"内件信息", ""}});
    const qint64 numbered = f.addOrder({{"tid", "A"}, {"gid", 1}, {"快递单号", "7500001"}, {"内件信息", "衣服"}});

    vt::ui::Script script;
    QStringList counter;
    QStringList toldAt; // the messages after each press
    script.onModal("BatchPrintDialog", [&](QDialog* d) {
        auto* bd = static_cast<BatchPrintDialog*>(d);
        for (int i = 0; i < 2; ++i) {
            vt::test::press(bd->BitBtn1); // 单张, then 下一张
            counter << bd->Label6->text();
            QStringList shown;
            for (const vt::ui::Shown& x : script.shown())
                if (x.kind != vt::ui::Shown::Modal)
                    shown << x.text;
            toldAt << shown.join('|');
        }
        return int(QDialog::Accepted);
    });
    f.call(23, pos, "0", "gid<2");
    EXPECT_EQ(counter, (QStringList{"1 / 2", "2 / 2"}));
    EXPECT_EQ(toldAt.value(0).toStdString(), "退款中订单无法打印，如强制打印可单独选定后再次打印！");
    EXPECT_FALSE(f.field(refunded, "快单打印").toBool());
    EXPECT_TRUE(f.field(numbered, "快单打印").toBool());
}

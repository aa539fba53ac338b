// The import window's link to the platform's sold-orders page, where the seller downloads the
// order report the window then reads: clicked, the page opens in the desktop's browser.
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "transfer/TForm18.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

using ImportReportLink = vt::test::ShownProgram;

TEST_F(ImportReportLink, TheDownloadLinkOpensTheSoldOrdersPage)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton57); // 订单导入
    ASSERT_TRUE(Form18 && Form18->isVisible());
    press(Form18->RadioButton1, QPoint(6, Form18->RadioButton1->height() / 2)); // the platform's report
    ASSERT_TRUE(Form18->Label4->isVisible());
    ASSERT_TRUE(script.opened().isEmpty());

    // On the link's text, at the label's left.
    press(Form18->Label4, QPoint(Form18->Label4->fontMetrics().averageCharWidth() * 2, Form18->Label4->height() / 2));
    ASSERT_EQ(script.opened().size(), 1) << messages().join('|').toStdString();
    EXPECT_TRUE(script.opened().first().startsWith(QLatin1String("https://trade.taobao.com/trade/itemlist/list_sold_items.htm")))
        << script.opened().first().toStdString();
    Form18->hide();
}

} // namespace

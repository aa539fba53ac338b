// 下载 through the relay, from the program as it starts: the progress window shows while the
// order list is on its way, and it counts the orders read until the download ends.
#include "orderlist/TForm14.h"
#include "tests/app/LandingShop.h"

#include <QEvent>
#include <QLabel>

namespace {

// What the progress window's line read each time the window went out of sight.
class ShownLines : public QObject {
public:
    explicit ShownLines(QWidget* w) { w->installEventFilter(this); }
    QStringList atHide;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            atHide << Form14->Label1->text();
        return false;
    }
};

class DownloadProgress : public vt::test::LandingShop {};

TEST_F(DownloadProgress, ShowsWhileTheListComesAndCountsTheOrders)
{
    ASSERT_NE(Form14, nullptr);
    ASSERT_FALSE(Form14->isVisible());
    ShownLines lines(Form14);
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_TRUE(vt::test::waitUntil([&] { return landing->waiting() == 1; })) << shown();
    EXPECT_TRUE(Form14->isVisible());
    EXPECT_EQ(Form14->windowTitle(), QStringLiteral("订单下载中，请耐心等待..."));
    ASSERT_NO_FATAL_FAILURE(land());
    ASSERT_TRUE(vt::test::waitUntil([] { return !Form14->isVisible(); }));
    // The download's window went with its count; the merge after it has a window of its own.
    ASSERT_FALSE(lines.atHide.isEmpty());
    EXPECT_EQ(lines.atHide.first().toStdString(), "已下载及更新验证订单数量：1") << lines.atHide.join('|').toStdString();
}

} // namespace

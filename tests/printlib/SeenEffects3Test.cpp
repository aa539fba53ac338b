// The picking list printed on the library's own thread when the queue refuses the page: the
// seller is told, as for a page printed on the caller's thread.
#include "tests/printlib/Fixture.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <gtest/gtest.h>

using vt::test::PrintFixture;

namespace {

TEST(PickingListOnItsThread, APageTheQueueRefusesIsTold)
{
    PrintFixture f;
    f.addOrder({{"品名", "袜子"}, {"商家编码", "007"}, {"规格", "红"}, {"数量", 2}});
    f.queue->failSubmit = true;
    vt::ui::Script script;
    f.call(29, 1, "gid<2");
    ASSERT_TRUE(vt::test::waitUntil([&] { return !script.texts().isEmpty(); }));
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts()[0].startsWith(QStringLiteral("打印失败："))) << script.texts()[0].toStdString();
}

} // namespace

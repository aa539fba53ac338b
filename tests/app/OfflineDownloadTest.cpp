// 下载 in the browser download window without the network: the window says at once, once, that
// the network cannot be reached (never that a page was slow or changed its format), and
// 开始下载 tries again and says the same.
#include "StartedProgram.h"
#include "download/SellerPages.h"
#include "download/TForm19.h"
#include "platform/text/IniFile.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <QLabel>
#include <QToolButton>

using vt::test::waitUntil;

namespace {

class OfflineDownload : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        // Nothing answers on a port a server just gave up: the pages cannot be had.
        vt::test::FakeHttpServer gone;
        ASSERT_TRUE(gone.start());
        const QString address = gone.baseUrl();
        gone.stop();
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, address);
        // A page read would take its whole time: the failure must be told without one.
        vt::download::sellerPageReadMs = 600000;
    }

    void TearDown() override
    {
        vt::download::sellerPageReadMs = limit;
        StartedProgram::TearDown();
    }

    static bool saysNoNetwork()
    {
        return Form19->SpeedButton2->isVisible() && Form19->Label3->text() == vt::download::noNetworkText();
    }

    const int limit = vt::download::sellerPageReadMs;
};

TEST_F(OfflineDownload, SaysTheNetworkCannotBeReachedAtOnce)
{
    script.clear();
    press(Form1->SpeedButton10); // 下载
    ASSERT_TRUE(Form19 && Form19->isVisible()) << script.texts().join('|').toStdString();
    ASSERT_TRUE(waitUntil(saysNoNetwork, 60000)) << Form19->Label3->text().toStdString();
    EXPECT_TRUE(Form19->Label3->isVisible());

    press(Form19->SpeedButton2); // 开始下载
    ASSERT_TRUE(waitUntil(saysNoNetwork, 60000)) << Form19->Label3->text().toStdString();
    EXPECT_EQ(script.texts(), QStringList());
}

} // namespace

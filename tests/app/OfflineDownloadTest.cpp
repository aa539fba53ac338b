// 下载 in the browser download window without the network: the window says at once, once, that
// the network cannot be reached (never that a page was slow or changed its format), and
// 开始下载, or 下载 once more, tries again and says the same.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "download/SellerPages.h"
#include "download/TForm19.h"
#include "platform/text/IniFile.h"
#include "tests/support/WaitUntil.h"

#include <QLabel>
#include <QToolButton>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using vt::test::waitUntil;

namespace {

class OfflineDownload : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        // A port held bound but not listening: every connection to it is refused, and no other
        // server of this process can take it meanwhile. The pages cannot be had.
        closedPort = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(closedPort, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::getsockname(closedPort, reinterpret_cast<sockaddr*>(&a), &len), 0);
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, QStringLiteral("http://127.0.0.1:%1").arg(ntohs(a.sin_port)));
        // A page read would take its whole time: the failure must be told without one.
        vt::download::sellerPageReadMs = 600000;
    }

    void TearDown() override
    {
        vt::download::sellerPageReadMs = limit;
        StartedProgram::TearDown();
        if (closedPort >= 0)
            ::close(closedPort);
    }

    static bool saysNoNetwork()
    {
        return Form19->SpeedButton2->isVisible() && Form19->Label3->text() == vt::download::noNetworkText();
    }

    const int limit = vt::download::sellerPageReadMs;
    int closedPort = -1;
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

    // Closed and opened again with 下载: the same, never a slow or changed page.
    press(Form19->SpeedButton4); // close
    ASSERT_FALSE(Form19 && Form19->isVisible());
    press(Form1->SpeedButton10);
    ASSERT_TRUE(Form19 && Form19->isVisible()) << script.texts().join('|').toStdString();
    ASSERT_TRUE(waitUntil(saysNoNetwork, 60000)) << Form19->Label3->text().toStdString();
    EXPECT_EQ(script.texts(), QStringList());
}

} // namespace

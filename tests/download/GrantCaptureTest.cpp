// The capture rule of grant pages, as a table of loaded addresses and pages.
#include "download/GrantCapture.h"

#include <gtest/gtest.h>

using vt::download::GrantCapture;
using vt::download::GrantCodeCapture;

namespace {

// Feeds one table of loaded pages to GrantCodeCapture and compares the outcome and the code that
// come back. In the platform rows the address alone decides, whatever the HTML holds. The gateway
// rows need an address with accessCode in it and then look for the code inside the page's script.
// A gateway address without that marker gives Nothing, while a marked one whose page has no usable
// code gives Expired.
struct Case {
    const char* name;
    bool platform;
    QString address;
    QString html;
    GrantCapture::Outcome outcome;
    QString code;
};

const QString k32 = QStringLiteral("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6");
// A prefix of k32, so the two gateway rows differ only in length: 32 characters are captured, 29
// come back as Expired.
const QString k29 = k32.left(29);

QString gatewayPage(const QString& code)
{
    return QStringLiteral("<html><body><div id=\"fe_text\"></div><script>document.getElementById('fe_text').innerHTML='")
        + code + QStringLiteral("';var x='5'--';</script></body></html>");
}

TEST(GrantCodeCaptureTest, Table)
{
    // The expected code is access_token, "&", refresh_token, with %2B left encoded:
    // "AT-6100a%2B&RT-6101b".
    const QString redirect = QStringLiteral("https://oauth.example.cn/cb#access_token=AT-6100a%2B&token_type=Bearer"
                                            "&expires_in=86400&refresh_token=RT-6101b&re_expires_in=0&r2_expires_in=0");
    const QString gw = QStringLiteral("http://127.0.0.1:1/grant?accessCode=1");
    // The row lacking token_type and re_expires_in still counts as Code, yet both halves are empty
    // and only "&" is left.
    const Case cases[] = {
        {"platform redirect", true, redirect, {}, GrantCapture::Code, QStringLiteral("AT-6100a%2B&RT-6101b")},
        {"platform page without token", true, QStringLiteral("https://login.example.cn/?from=accessCode"), {},
         GrantCapture::Nothing, {}},
        {"platform without type and refresh expiry", true, QStringLiteral("https://x/#access_token=AT&refresh_token=R"),
         {}, GrantCapture::Code, QStringLiteral("&")},
        {"platform ignores the gateway page", true, gw, gatewayPage(k32), GrantCapture::Nothing, {}},
        {"gateway 32 characters", false, gw, gatewayPage(k32), GrantCapture::Code, k32},
        {"gateway 29 characters", false, gw, gatewayPage(k29), GrantCapture::Expired, {}},
        {"gateway Chinese before the marker", false, gw, QStringLiteral("<p>淘外菜鸟授权 100%棉</p>") + gatewayPage(k32),
         GrantCapture::Code, k32},
        {"gateway marker missing", false, gw, QStringLiteral("<html><body>O'Brien</body></html>"),
         GrantCapture::Expired, {}},
        {"gateway address without marker", false, QStringLiteral("http://127.0.0.1:1/login"), gatewayPage(k32),
         GrantCapture::Nothing, {}},
        {"gateway ignores a platform redirect", false, redirect, {}, GrantCapture::Nothing, {}},
    };
    for (const Case& c : cases) {
        const GrantCapture r = GrantCodeCapture(c.platform, c.address, c.html);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
    }
}

} // namespace

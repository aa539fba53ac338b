#pragma once
// The capture rule of the authorisation window: reads a grant code from a loaded page.
#include <QString>

namespace vt::download {

struct GrantCapture {
    enum Outcome {
        Nothing, // the page carries no grant: the code box stays as it is
        Code,    // code is the new text of the code box
        Expired, // a gateway page without a usable code: the box is emptied, "accessCode已失效，请重新授权！"
    };
    Outcome outcome = Nothing;
    QString code;
};

// "accessCode已失效，请重新授权！"
QString expiredAccessCodeText();
// "已成功获取授权码，如果还没有申请电子面单请进入下一步，是否继续？"
QString grantCapturedQuestion();

// platformInterface: the address must contain "access_token"; the code is the access token, "&"
// and the refresh token cut from the address. Otherwise the address must contain "accessCode"
// and the code is cut from the page's root HTML after "fe_text').innerHTML='" up to "';";
// fewer than 30 characters count as no code. Positions are taken in the GBK text.
GrantCapture GrantCodeCapture(bool platformInterface, const QString& address, const QString& rootHtml);

} // namespace vt::download

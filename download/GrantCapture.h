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

// How long a capture waits for a loaded grant page to be read. A page that does not answer in
// that time (a busy machine) is no expired code: the capture leaves the code box as it is.
inline int grantPageReadMs = 30000;

// "accessCode已失效，请重新授权！"
QString expiredAccessCodeText();
// "已成功获取授权码，如果还没有申请电子面单请进入下一步，是否继续？"
QString grantCapturedQuestion();

// platformInterface: the address must contain "access_token"; the code is the access token, "&"
// and the refresh token cut from the address. Otherwise the address must contain "accessCode"
// and the code is cut from the page text after "fe_text').innerHTML='" up to "';";
// fewer than 30 characters count as no code. Positions are taken in the GBK text.
GrantCapture GrantCodeCapture(bool platformInterface, const QString& address, const QString& pageText);

} // namespace vt::download

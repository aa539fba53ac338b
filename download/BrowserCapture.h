#pragma once
// What the two-browser window does with a page that finished loading while the authorisation
// window waits for a grant: a pure decision over the mode, the browser and the address.
#include "download/BrowserSites.h"
#include <QString>

namespace vt::download {

struct CaptureStep {
    enum Action {
        Nothing,        // the user goes on in the page
        PressGrant,     // registration done: press 获取接口授权码
        RetryGrantPage, // the grant page reported an error: load it again (target)
        Navigate,       // load the rewritten redirect address (target)
        ReadGatewayCode,// read the page text for the access code
        PlatformTokens, // code holds access token "&" refresh token
    };
    Action action = Nothing;
    QString target;
    QString code;
};

// platformMode: the authorisation window's interface is the shop platform's; firstBrowser: the
// page is in the first browser. Codes are taken only from the maker's redirect pages.
CaptureStep captureStep(bool platformMode, bool firstBrowser, const QString& address, const BrowserSites& sites);

// The access code in a gateway redirect page's text: between "fe_text').innerHTML='" and the
// next "';". A page without that form gives no code (empty).
QString gatewayCodeFromPage(const QString& pageText);

// True when the address lies on the host (with port) of a configured host name.
bool onHost(const QString& address, const QString& host);

} // namespace vt::download

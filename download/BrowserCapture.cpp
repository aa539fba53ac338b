/*
 * Picks the next step of the grant from the address of a loaded page and cuts the access code out
 * of a page's text. captureStep tries its cases in a fixed order and returns at the first match,
 * with Nothing as the default; onHost guards the two results that lead to tokens or a code.
 * ReadGatewayCode carries no code itself, as gatewayCodeFromPage gets it from the text. No state
 * is kept between calls.
 */
#include "download/BrowserCapture.h"

#include "download/GrantCapture.h"

#include <QUrl>

namespace vt::download {

bool onHost(const QString& address, const QString& host)
{
    const QUrl url(address);
    // The scheme lets QUrl parse a bare "name:port" into host and port; without it the host would
    // come out empty.
    const QUrl expected(QStringLiteral("http://") + host);
    if (host.isEmpty() || url.host().isEmpty())
        return false;
    if (url.host().compare(expected.host(), Qt::CaseInsensitive) != 0)
        return false;
    return expected.port(-1) == -1 || url.port(-1) == expected.port(-1);
}

CaptureStep captureStep(bool platformMode, bool firstBrowser, const QString& address, const BrowserSites& sites)
{
    CaptureStep s;
    if (platformMode) {
        if (!address.contains(QLatin1String("access_token")))
            return s;
        // Tokens count only on the maker's redirect page.
        if (!onHost(address, sites.helpHost))
            return s;
        const GrantCapture c = GrantCodeCapture(true, address, QString());
        s.action = CaptureStep::PlatformTokens;
        s.code = c.code;
        return s;
    }
    if (address.contains(QLatin1String("cainiaoRegisterSuccess"))) {
        s.action = CaptureStep::PressGrant;
        return s;
    }
    if (firstBrowser && address.contains(QLatin1String("error")) && address.contains(sites.grantHost)) {
        s.action = CaptureStep::RetryGrantPage;
        s.target = sites.gatewayGrantPage();
        return s;
    }
    if (!address.contains(QLatin1String("accessCode")))
        return s;
    if (firstBrowser && address.contains(QLatin1String("cncode.jspext"))) {
        // "cncode.jspext=121?accessCode=X" becomes "cncode.jsp?ext=121&accessCode=X". The
        // rewritten address no longer holds "cncode.jspext", so on its own load it passes this
        // case and reaches the host check below.
        QString t = address;
        const QString from = QStringLiteral("cncode.jspext=121?accessCode");
        const qsizetype i = t.indexOf(from);
        if (i >= 0)
            t.replace(i, from.size(), QStringLiteral("cncode.jsp?ext=121&accessCode"));
        s.action = CaptureStep::Navigate;
        s.target = t;
        return s;
    }
    // The access code is read only from the maker's redirect page.
    if (!onHost(address, sites.orderHubHost) && !onHost(address, sites.helpHost))
        return s;
    s.action = CaptureStep::ReadGatewayCode;
    return s;
}

QString gatewayCodeFromPage(const QString& pageText)
{
    const GrantCapture c = GrantCodeCapture(false, QStringLiteral("accessCode"), pageText);
    if (c.outcome == GrantCapture::Code)
        return c.code;
    // Shorter than a code: the caller treats it as expired.
    const QString marker = QStringLiteral("fe_text').innerHTML='");
    const qsizetype i = pageText.indexOf(marker);
    if (i < 0)
        return QString();
    // For "fe_text').innerHTML='ab12';" the marker is 21 characters long and the end is found at
    // 25, so four characters, "ab12", are returned.
    const qsizetype end = pageText.indexOf(QStringLiteral("';"), i + marker.size());
    return end < 0 ? QString() : pageText.mid(i + marker.size(), end - i - marker.size());
}

} // namespace vt::download

/*
 * Builds web addresses by joining configurable hosts and prefixes with fixed paths. load lays the
 * settings file over the defaults held in the struct; the other methods change nothing and read
 * those fields at each call, so a setting reaches every address made from it. Where a method takes
 * copy, the flag changes only the scheme of the outer address, not that of an address nested in
 * its redirect.
 */
#include "download/BrowserSites.h"

#include "platform/text/IniFile.h"

#include <QUrl>

namespace vt::download {

// The folder must end with a separator, because the file name is appended directly: "C:/app/"
// gives "C:/app/vsxut.dba", but "C:/app" would give "C:/appvsxut.dba".
BrowserSites BrowserSites::load(const QString& programFolder)
{
    BrowserSites s;
    const vt::text::IniFile ini(programFolder + QStringLiteral("vsxut.dba"));
    auto read = [&](const char* key, QString& value) {
        const QString v = ini.readString(QStringLiteral("browser"), QString::fromLatin1(key)).trimmed();
        // A missing or blank setting keeps the default, so a value can be replaced but not
        // emptied.
        if (!v.isEmpty())
            value = v;
    };
    read("trade", s.tradeSecure);
    read("tradeplain", s.tradePlain);
    read("login", s.LoginAddressPrefix);
    read("seller", s.SellerCentrePrefix);
    read("sellerhome", s.sellerHome);
    read("cdn", s.PlatformCdnWord);
    read("oauth", s.oauth);
    read("clientid", s.clientId);
    read("help", s.helpHost);
    read("ordhub", s.orderHubHost);
    read("cnlogin", s.logisticsLogin);
    read("cainiao", s.logisticsHost);
    read("grant", s.grantHost);
    read("isvappkey", s.isvAppKey);
    read("waybillservice", s.waybillService);
    // Both schemes must include "://", since hosts are appended to them directly.
    read("scheme", s.secureScheme);
    read("plainscheme", s.plainScheme);
    return s;
}

// statusQuery is appended as it stands, so it must already be fit for a query.
QString BrowserSites::soldList(const QString& statusQuery) const
{
    return tradeSecure
        + QStringLiteral("/trade/itemlist/list_sold_items.htm?action=itemlist/SoldQueryAction&event_submit_do_query=1&auctionStatus=")
        + statusQuery;
}

QString BrowserSites::orderDetail(const QString& orderNo) const
{
    return tradePlain + QStringLiteral("/trade/detail/trade_order_detail.htm?biz_order_id=") + orderNo;
}

// The redirect goes to helpHost, the same host on which captureStep accepts tokens; changing the
// setting moves both together.
QString BrowserSites::platformGrant() const
{
    return oauth + QStringLiteral("/authorize?response_type=token&client_id=") + clientId
        + QStringLiteral("&redirect_uri=") + plainScheme + helpHost + QStringLiteral("/Corvane/code.html");
}

QString BrowserSites::gatewayGrantPage() const
{
    return secureScheme + grantHost + QStringLiteral("/permission/isv/grantpage.do?isvAppKey=") + isvAppKey
        + QStringLiteral("&ext=121&redirectUrl=http%3A%2F%2F") + orderHubHost + QStringLiteral("%2Fordhub%2Fcncode.jsp");
}

QString BrowserSites::gatewayGrant(bool copy) const
{
    const QString inner = secureScheme + grantHost + QStringLiteral("/permission/isv/grantpage.do?isvAppKey=") + isvAppKey
        + QStringLiteral("&ext=121&redirectUrl=") + plainScheme + helpHost + QStringLiteral("/ordhub/cncode.jsp");
    // ":" "/" "?" "=" "&" encoded, as the login page expects its redirect.
    QString encoded = inner;
    encoded.replace(QLatin1Char(':'), QStringLiteral("%3A"))
        .replace(QLatin1Char('/'), QStringLiteral("%2F"))
        .replace(QLatin1Char('?'), QStringLiteral("%3F"))
        .replace(QLatin1Char('='), QStringLiteral("%3D"))
        .replace(QLatin1Char('&'), QStringLiteral("%26"));
    // The fragment is added after the encoding so that it belongs to the login page's address, not
    // to the redirect.
    return (copy ? plainScheme : secureScheme) + logisticsLogin
        + QStringLiteral("/login2.htm?type=WLY&showreg=true&redirect_url=") + encoded + QStringLiteral("#cainiao");
}

QString BrowserSites::logisticsRegister(bool copy) const
{
    return (copy ? plainScheme : secureScheme) + logisticsLogin + QStringLiteral("/register.htm");
}

// The redirect can stay unencoded because its fixed path has no "?" or "&" that would split the
// query.
QString BrowserSites::subscription(bool copy) const
{
    return (copy ? plainScheme : secureScheme) + logisticsLogin + QStringLiteral("/login2.htm?showreg=true&redirect_url=")
        + secureScheme + logisticsHost + QStringLiteral("/miandan/subscribe/subscribe.htm#cainiao");
}

QString BrowserSites::waybillActivation() const
{
    return waybillService + QStringLiteral("/activateServiceProviders.htm");
}

QString BrowserSites::carrierHelp(const QString& page) const
{
    return secureScheme + helpHost + QStringLiteral("/kdn/") + page;
}

} // namespace vt::download

#pragma once
// The web addresses of the browser roads: the shop platform's seller pages and authorisation
// pages, the logistics platform's pages and the maker's redirect and help pages. Hosts are
// settings (section "browser" of vsxut.dba); paths and queries are fixed.
#include <QString>

namespace vt::download {

struct BrowserSites {
    QString tradeSecure = QStringLiteral("https://trade.taobao.com");  // key "trade"
    QString tradePlain = QStringLiteral("http://trade.taobao.com");    // key "tradeplain"
    QString LoginAddressPrefix = QStringLiteral("https://login");      // key "login"
    QString SellerCentrePrefix = QStringLiteral("https://mysel");      // key "seller"
    QString sellerHome = QStringLiteral("https://myseller.taobao.com/seller_admin.htm"); // key "sellerhome"
    QString PlatformCdnWord = QStringLiteral("alicdn");                // key "cdn"
    QString oauth = QStringLiteral("https://oauth.taobao.com");        // key "oauth"
    QString clientId = QStringLiteral("21719346");                     // key "clientid"
    QString helpHost = QStringLiteral("www.vantrel.com");              // key "help"
    QString orderHubHost = QStringLiteral("www.vantrel.com");          // key "ordhub"
    QString logisticsLogin = QStringLiteral("cnlogin.cainiao.com");    // key "cnlogin"
    QString logisticsHost = QStringLiteral("www.cainiao.com");         // key "cainiao"
    QString grantHost = QStringLiteral("lcp.cloud.cainiao.com");       // key "grant"
    QString isvAppKey = QStringLiteral("VANTREL_ISV_KEY");             // key "isvappkey"
    QString waybillService = QStringLiteral("https://wuliu.taobao.com"); // key "waybillservice"
    QString secureScheme = QStringLiteral("https://");                 // key "scheme"
    QString plainScheme = QStringLiteral("http://");                   // key "plainscheme"

    static BrowserSites load(const QString& programFolder);

    // Browser download.
    QString soldList(const QString& statusQuery) const;
    QString orderDetail(const QString& orderNo) const;
    // Authorisation steps; copy=true gives the copy buttons' scheme.
    QString platformGrant() const;
    QString gatewayGrantPage() const; // the grant page itself (retried after an error)
    QString gatewayGrant(bool copy) const;
    QString logisticsRegister(bool copy) const;
    QString subscription(bool copy) const;
    QString waybillActivation() const;
    QString carrierHelp(const QString& page) const;
};

} // namespace vt::download

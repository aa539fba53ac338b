#pragma once
// The courier branch-search pages of the courier-site window: which page a courier button opens
// for a receiver's region, and the scripts that fill the page's search form in one to three steps.
// Pure rules, apart from the window that runs them.
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <optional>

namespace vt::editing {

struct Region {
    QString province, city, district;
};

// Base addresses (scheme and host, no closing "/") of the courier sites by courier name, of the
// web search, and the image host that marks the 申通 branch list.
struct CourierHosts {
    QMap<QString, QString> site;
    QString search;
    QString stoImageHost;
};
// The shipped hosts; vsxut.dba [courier] overrides each by courier name (a host, or a base with
// its scheme), "search" and "stoimage".
CourierHosts courierHosts(const QString& programFolder);

// Text to UTF-8; every byte 0x80 and above and each of space * # % < > as %XX (upper case).
QString addressEncode(const QString& text);
// The district whole when at most 4 GBK bytes long, else without its last character.
QString districtKey(const QString& district);
// The last character of the district is 区.
bool endsWithQu(const QString& district);

// What a courier button prepares.
struct CourierPlan {
    QString name;             // courier name: selects the page steps and the web search text
    std::optional<int> stage; // stage to set; none: kept as it was
    QString fill;             // the text the page's search form gets
    bool toClipboard = false; // the fill is put on the clipboard for the user (no step uses it)
    QString path;             // first page, path on the courier's site
    QString home;             // home address, path on the courier's site ("" = the site root itself)
};
// caption: 中通 申通 百世 圆通 韵达 顺丰 宅急送 天天 优速 快捷 全峰 国通 德邦; provinceCode: the 申通
// province code from the region table. Unknown captions give an empty name.
CourierPlan courierPlan(const QString& caption, const Region& r, const QString& provinceCode);

// Site base + path; empty when the courier has no site.
QString courierAddress(const CourierHosts& h, const QString& name, const QString& path);
// The web search for the courier name.
QString webSearchAddress(const CourierHosts& h, const QString& courierName);

// One page step of a courier after a completed page load.
struct PageStep {
    QJsonArray actions;       // fill/press/submit/hover actions run on the page (may be empty)
    int stage = 0;            // stage afterwards
    bool startTimer = false;  // the delayed step follows in one second
    bool readBody = false;    // 申通: read the page and look for the branch-list image
};
// The step for courier name and stage; nullopt when none runs (the stage stays).
std::optional<PageStep> pageStep(const QString& courier, int stage, const Region& r, const QString& fill);
// Actions of the delayed step (empty when the courier has none).
QJsonArray delayedActions(const QString& courier, const Region& r, const QString& fill);
// The page holds the 申通 branch-list image: `<img src="http://<imageHost>/wd`.
bool stoImageFound(const QString& html, const QString& imageHost);
// The 申通 page the image leads to.
QString stoNetworkPath();

// A list of actions (a braced list of one array would copy that array instead).
QJsonArray actionList(std::initializer_list<QJsonArray> items);
// Page actions. Each value is carried in JSON, so the page sees it as a string literal.
QJsonArray fillAction(const QString& selector, const QString& value);
QJsonArray pressAction(const QString& selector);
// Presses the selector's element, or submits the form of the last filled element without one.
QJsonArray submitAction(const QString& selector);
QJsonArray hoverAction(const QString& selector);
// A click on whatever lies at page position (x, y).
QJsonArray clickAtAction(int x, int y);
// The script that runs the actions on a page.
QString actionScript(const QJsonArray& actions);

} // namespace vt::editing

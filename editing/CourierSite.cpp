/*
 * Turns a courier button and a receiver's region into a page address and the scripted steps that
 * fill that page. courierHosts supplies the base addresses, courierPlan picks name, stage, search
 * text and path, and courierAddress joins base and path. After a page load pageStep maps courier
 * and stage to a list of actions, delayedActions gives those that follow the timer, and
 * actionScript wraps such a list as JavaScript. Nothing here remembers the stage: the caller holds
 * it and passes it back in. The courier name of the plan ties all of this together, so it has to
 * be spelled the same in the table, the plan and the steps.
 */
#include "editing/CourierSite.h"

#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"

#include <QJsonDocument>

namespace vt::editing {

namespace {

const QString kQu = QStringLiteral("区");
const QString kKuang = QStringLiteral("矿");

// The search form of the branch pages: its keyword box, its button, the list of branches found.
const QString kKeyword = QStringLiteral("input[name=\"keyword\"]");
const QString kSearch = QStringLiteral("#btnSearch");
const QString kAddress = QStringLiteral("input[name=\"address\"]");
const QString kProvince = QStringLiteral("select[name=\"province\"]");
const QString kFirstSite = QStringLiteral(".site-list a");
const QString kSiteItem = QStringLiteral(".site-list li");
const QString kCountyTab = QStringLiteral("#countyTab");
const QString kSuggestion = QStringLiteral(".suggest li");

struct Site {
    const char* name;
    const char* host;
};
// Each name is both the key in the ini section and the key in CourierHosts::site, so a plan whose
// name is not listed here gets no address.
const Site kSites[] = {
    {"中通", "www.zto.com"},        {"申通", "www.sto.cn"},          {"汇通", "www.800bestex.com"},
    {"圆通", "www.yto.net.cn"},     {"韵达", "www.yundaex.com"},     {"顺丰", "www.sf-express.com"},
    {"宅急送", "www.zjs.com.cn"},   {"天天", "www.ttkdex.com"},      {"优速", "www.uc56.com"},
    {"快捷", "www.fastexpress.com.cn"}, {"全峰", "www.qfkd.com.cn"}, {"国通", "www.gto365.com"},
    {"德邦", "www.deppon.com"},
};

QString base(const QString& setting, const char* scheme)
{
    QString b = setting.trimmed();
    if (!b.contains(QStringLiteral("://")))
        b = QString::fromLatin1(scheme) + b;
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b;
}

// The GBK byte length of the last character: two for a Chinese one.
QString withoutLastTwoBytes(const QString& text)
{
    const int bytes = vt::text::gbkLength(text);
    return vt::text::gbkLeft(text, bytes - 2);
}

// Rule of 优速: provinces lose their administrative suffixes.
QString shortProvince(QString p)
{
    // The long suffixes have to go before the plain 自治区: 广西壮族自治区 becomes 广西, while the other order
    // would leave 广西壮族.
    for (const char* s : {"省", "壮族自治区", "维吾尔自治区", "自治区", "特别行政区"})
        p.remove(QString::fromUtf8(s));
    return p;
}

// Builds one flat action, the verb first and its arguments behind it, in the positions s[0], s[1]
// and s[2] that the page script reads.
QJsonArray action(std::initializer_list<QJsonValue> parts)
{
    QJsonArray a;
    for (const QJsonValue& v : parts)
        a.append(v);
    return a;
}


} // namespace

CourierHosts courierHosts(const QString& programFolder)
{
    const vt::text::IniFile ini(programFolder + QStringLiteral("vsxut.dba"));
    // A missing or blank entry falls back to the shipped value, so clearing a line in the file
    // restores the default.
    auto setting = [&](const QString& key, const char* shipped) {
        const QString v = ini.readString(QStringLiteral("courier"), key).trimmed();
        return v.isEmpty() ? QString::fromUtf8(shipped) : v;
    };
    CourierHosts h;
    for (const Site& s : kSites)
        h.site.insert(QString::fromUtf8(s.name), base(setting(QString::fromUtf8(s.name), s.host), "http://"));
    h.search = base(setting(QStringLiteral("search"), "www.baidu.com"), "https://");
    h.stoImageHost = setting(QStringLiteral("stoimage"), "q.sto.cn");
    return h;
}

QString addressEncode(const QString& text)
{
    static const QByteArray kept = " *#%<>";
    QString out;
    for (const char c : text.toUtf8()) {
        // Plain char may be signed, and then bytes from 0x80 up would compare as negative and miss
        // the test below.
        const auto b = static_cast<unsigned char>(c);
        // 中 is E4 B8 AD in UTF-8 and gives %E4%B8%AD. As % is escaped too, encoding that result
        // again gives %25E4%25B8%25AD.
        if (b >= 0x80 || kept.contains(c))
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(c);
    }
    return out;
}

QString districtKey(const QString& district)
{
    // Four GBK bytes are two Chinese characters, so 矿区 stays whole while 海淀区, six bytes, becomes
    // 海淀.
    if (vt::text::gbkLength(district) <= 4)
        return district;
    return withoutLastTwoBytes(district);
}

bool endsWithQu(const QString& district)
{
    return district.endsWith(kQu);
}

CourierPlan courierPlan(const QString& caption, const Region& r, const QString& provinceCode)
{
    CourierPlan p;
    p.home = QStringLiteral("/");
    const QString key = districtKey(r.district);
    const bool qu = endsWithQu(r.district);
    const QString pcd = r.province + QLatin1Char('-') + r.city + QLatin1Char('-') + r.district;
    if (caption == QStringLiteral("中通")) {
        p.name = caption;
        // A district not ending in 区 is searched by its key, so 长沙县 is looked up as 长沙.
        if (!qu) {
            p.stage = 1;
            p.fill = key;
        } else if (r.district.contains(kKuang)) {
            // Mining districts are searched by name although they end in 区: 峰峰矿区 gives its first
            // four bytes, 峰峰, and plain 矿区 is told apart by city.
            p.stage = 1;
            if (r.district == QStringLiteral("矿区"))
                p.fill = r.city == QStringLiteral("大同市") ? QStringLiteral("大同矿新区") : QStringLiteral("矿区");
            else
                p.fill = vt::text::gbkLeft(r.district, 4);
        } else {
            // Stage 0 has no page step, so for an ordinary 区 the province and city in the path do
            // all the work.
            p.stage = 0;
        }
        p.path = QStringLiteral("/GuestService/SiteQuery?Province=") + addressEncode(r.province) + QLatin1Char('-')
            + addressEncode(r.city);
    } else if (caption == QStringLiteral("申通")) {
        p.name = caption;
        p.stage = 1;
        p.fill = key;
        p.path = QStringLiteral("/Service/SiteList?provinceId=") + addressEncode(provinceCode);
    } else if (caption == QStringLiteral("百世")) {
        // The button says 百世, but the host table and the page steps know this courier as 汇通.
        p.name = QStringLiteral("汇通");
        // Both stages fill and submit the same form; stage 2 also starts the timer, after which
        // the delayed step hovers over the result list.
        p.stage = qu && !r.district.contains(kKuang) ? 1 : 2;
        p.fill = pcd;
        p.path = QStringLiteral("/Site/Query");
    } else if (caption == QStringLiteral("圆通")) {
        // The stage stays unset, and pageStep has no case for this name, so the page is only
        // opened, whatever stage was left from before.
        p.name = caption;
        p.path = QStringLiteral("/gw/service/branchsearch.html");
    } else if (caption == QStringLiteral("韵达")) {
        p.name = caption;
        p.stage = 1;
        p.fill = r.district;
        p.path = QStringLiteral("/fuwuwangdian.html");
    } else if (caption == QStringLiteral("顺丰")) {
        p.name = caption;
        p.path = QStringLiteral("/cn/sc/dynamic_functions/range/");
    } else if (caption == QStringLiteral("宅急送")) {
        p.name = caption;
        p.path = QStringLiteral("/psqycx/index.jhtml");
    } else if (caption == QStringLiteral("天天")) {
        p.name = caption;
        // The county tab is pressed only for a county whose name differs from its city's: 长沙县 in
        // 长沙市 gives 长沙 on both sides and so stage 0.
        p.stage = qu || key == withoutLastTwoBytes(r.city) ? 0 : 1;
        p.path = QStringLiteral("/staticFile/pages/networkQuery.html");
    } else if (caption == QStringLiteral("优速")) {
        p.name = caption;
        p.stage = 1;
        p.fill = key;
        // Encoded twice on purpose of the format: one decoding of the query still leaves
        // percent-encoded text.
        p.path = QStringLiteral("/service/queryCity.html?city=") + addressEncode(addressEncode(r.city))
            + QStringLiteral("&province=") + addressEncode(addressEncode(shortProvince(r.province)));
    } else if (caption == QStringLiteral("快捷")) {
        p.name = caption;
        // The page's search form is filled by the step (the keys once typed there need no pointer).
        p.stage = 1;
        p.fill = r.district;
        p.path = QStringLiteral("/customer/sitequery");
        p.home = QString();
    } else if (caption == QStringLiteral("全峰")) {
        p.name = caption;
        p.path = QStringLiteral("/city.aspx?wang=&city=&type=") + addressEncode(QStringLiteral("网站名称"))
            + QStringLiteral("&keywords=") + addressEncode(key);
    } else if (caption == QStringLiteral("国通")) {
        p.name = caption;
        p.stage = 1;
        p.fill = key;
        // The keyword already travels in the path and no page step exists for this courier, so the
        // clipboard is the only use of the fill.
        p.toClipboard = true;
        p.path = QStringLiteral("/plus/search.php?typeid=96&searchType=0&keyword=") + addressEncode(key);
        p.home = QStringLiteral("/index.html");
    } else if (caption == QStringLiteral("德邦")) {
        p.name = caption;
        p.fill = pcd;
        p.toClipboard = true;
        p.path = QStringLiteral("/express/QueryPolitAgentCity.action");
    }
    return p;
}

QString courierAddress(const CourierHosts& h, const QString& name, const QString& path)
{
    const QString b = h.site.value(name);
    return b.isEmpty() ? QString() : b + path;
}

QString webSearchAddress(const CourierHosts& h, const QString& courierName)
{
    return h.search + QStringLiteral("/s?wd=") + addressEncode(courierName);
}

std::optional<PageStep> pageStep(const QString& courier, int stage, const Region& r, const QString& fill)
{
    // The stage starts at 0, so a step that sets no other ends the sequence and later page loads
    // run nothing.
    PageStep s;
    if (courier == QStringLiteral("申通")) {
        if (stage == 2) {
            s.actions = actionList({fillAction(kProvince, r.province), fillAction(kKeyword, fill), submitAction(kSearch)});
            return s;
        }
        if (stage == 1) {
            // This step only asks for the page to be read and leaves stage 0; the search form is
            // filled only if the caller comes back with stage 2.
            s.readBody = true;
            return s;
        }
    } else if (courier == QStringLiteral("中通")) {
        if (stage == 1) {
            s.actions = actionList({fillAction(kKeyword, fill), submitAction(kSearch)});
            // The submitted search loads another page, and the step for that load opens the first
            // branch found.
            s.stage = 2;
            return s;
        }
        if (stage == 2) {
            s.actions = actionList({pressAction(kFirstSite)});
            return s;
        }
    } else if (courier == QStringLiteral("汇通")) {
        if (stage == 1 || stage == 2) {
            s.actions = actionList({fillAction(kAddress, fill), submitAction(kSearch)});
            s.startTimer = stage == 2;
            return s;
        }
    } else if (stage == 1) {
        if (courier == QStringLiteral("天天")) {
            s.actions = actionList({pressAction(kCountyTab)});
            return s;
        }
        if (courier == QStringLiteral("韵达") || courier == QStringLiteral("快捷")) {
            s.actions = actionList({fillAction(kKeyword, fill), submitAction(kSearch)});
            return s;
        }
        if (courier == QStringLiteral("优速")) {
            // No action runs at once; filling, choosing a suggestion and submitting all wait for
            // delayedActions.
            s.startTimer = true;
            return s;
        }
    }
    return std::nullopt;
}

QJsonArray delayedActions(const QString& courier, const Region&, const QString& fill)
{
    if (courier == QStringLiteral("汇通"))
        return actionList({hoverAction(kSiteItem)});
    if (courier == QStringLiteral("优速"))
        return actionList({fillAction(kKeyword, fill), pressAction(kSuggestion), submitAction(kSearch)});
    return QJsonArray();
}

bool stoImageFound(const QString& html, const QString& imageHost)
{
    // The match needs src as the first attribute, in double quotes and with http; only upper and
    // lower case may differ.
    return !imageHost.isEmpty()
        && html.contains(QStringLiteral("<img src=\"http://") + imageHost + QStringLiteral("/wd"), Qt::CaseInsensitive);
}

QString stoNetworkPath()
{
    return QStringLiteral("/service_network.asp");
}

QJsonArray actionList(std::initializer_list<QJsonArray> items)
{
    // Appending puts each action in as one nested element, giving a list such as
    // [["fill",selector,value],["submit",selector]].
    QJsonArray a;
    for (const QJsonArray& i : items)
        a.append(i);
    return a;
}

QJsonArray fillAction(const QString& selector, const QString& value)
{
    // The verbs here and in the functions below are compared literally by the script in
    // actionScript, which passes over one it does not know, so both places must change together.
    return action({QStringLiteral("fill"), selector, value});
}

QJsonArray pressAction(const QString& selector)
{
    return action({QStringLiteral("press"), selector});
}

QJsonArray submitAction(const QString& selector)
{
    return action({QStringLiteral("submit"), selector});
}

QJsonArray hoverAction(const QString& selector)
{
    return action({QStringLiteral("hover"), selector});
}

QJsonArray clickAtAction(int x, int y)
{
    // Coordinates stand where the other actions have a selector, which is why the script handles
    // this verb before it looks up an element.
    return action({QStringLiteral("clickAt"), x, y});
}

// The script runs the steps in order and skips one whose element is missing. In a select it takes
// an exact text or value first, then an option where one text begins with the other, so 广西壮族自治区
// finds 广西. Setting a value from script raises no events, hence the input and change events sent
// by hand. The last filled element is remembered so that a submit without a button can still send
// its form.
QString actionScript(const QJsonArray& actions)
{
    // The runner is fixed text; the actions reach it only as one JSON literal.
    static const QString runner = QStringLiteral(
        "(function(steps){"
        "var d=document,last=null;"
        "function pick(s){try{return d.querySelector(s);}catch(x){return null;}}"
        "function fire(e,t){e.dispatchEvent(new Event(t,{bubbles:true}));}"
        "function choose(e,v){var o=e.options,i;"
        "for(i=0;i<o.length;i++)if(o[i].text===v||o[i].value===v)return o[i];"
        "for(i=0;i<o.length;i++)if(v&&o[i].text&&(v.indexOf(o[i].text)===0||o[i].text.indexOf(v)===0))return o[i];"
        "return null;}"
        "for(var i=0;i<steps.length;i++){var s=steps[i],e;"
        "if(s[0]==='clickAt'){e=d.elementFromPoint(s[1],s[2]);if(e)e.click();continue;}"
        "e=pick(s[1]);"
        "if(s[0]==='fill'){if(!e)continue;"
        "if(e.tagName==='SELECT'){var o=choose(e,s[2]);if(o)e.value=o.value;}else{e.focus();e.value=s[2];}"
        "fire(e,'input');fire(e,'change');last=e;}"
        "else if(s[0]==='press'){if(e)e.click();}"
        "else if(s[0]==='hover'){if(e){e.dispatchEvent(new MouseEvent('mouseover',{bubbles:true}));"
        "e.dispatchEvent(new MouseEvent('mouseenter'));}}"
        "else if(s[0]==='submit'){if(e)e.click();"
        "else if(last&&last.form){if(last.form.requestSubmit)last.form.requestSubmit();else last.form.submit();}}"
        "}})(");
    QString json = QString::fromUtf8(QJsonDocument(actions).toJson(QJsonDocument::Compact));
    // JSON allows these two raw inside strings; older script engines did not.
    json.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    // In JSON these characters can occur only inside strings, so replacing them throughout changes
    // the spelling but not the values.
    json.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return runner + json + QStringLiteral(");");
}

} // namespace vt::editing

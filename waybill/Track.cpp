// 快递追踪 and 快递详情-三方凭证 of the order menu.
#include "waybill/Track.h"

#include "ewaybill/Maintenance.h"
#include "platform/browser/Browser.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "waybill/CancelSupport.h"
#include "waybill/WaybillSlice.h"

#include <QRegularExpression>

namespace vt::waybill {

namespace {

QString setting(const vt::text::IniFile& ini, const char* key, const char* shipped)
{
    const QString v = ini.readString(QStringLiteral("track"), QString::fromLatin1(key)).trimmed();
    return v.isEmpty() ? QString::fromLatin1(shipped) : v;
}

} // namespace

TrackHosts trackHosts(const QString& programFolder)
{
    // Folder and file name are joined as they stand, so programFolder must end with its own
    // separator. The settings are read again on each call, so an edited host applies from the next
    // command.
    const vt::text::IniFile ini(programFolder + QStringLiteral("vsxut.dba"));
    // The values fill TrackHosts by position. All three fields are strings, so reordering the
    // struct would swap hosts without a compile error.
    return {setting(ini, "search", "www.so.com"), setting(ini, "site", "www.kuaidi100.com"),
            setting(ini, "platform", "wuliu.taobao.com")};
}

QString trackingCode(const QString& gname, const QString& code)
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("安能"), QStringLiteral("ANE66")}, {QStringLiteral("邮政"), QStringLiteral("POST")},
        {QStringLiteral("如风达"), QStringLiteral("RFD")}, {QStringLiteral("跨越"), QStringLiteral("KYE")},
        {QStringLiteral("远成"), QStringLiteral("YCGWL")}, {QStringLiteral("亚风"), QStringLiteral("AIR")},
        {QStringLiteral("龙邦"), QStringLiteral("LB")}};
    // The whole name has to match: 安能 gives ANE66, while 安能 with anything added falls through to
    // the template's own code.
    for (const auto& [name, c] : table)
        if (name == gname)
            return c;
    return code;
}

QString trackingAddress(const QString& searchHost, const QString& numbers, const QString& code)
{
    static const QRegularExpression codeForm(QStringLiteral("^[A-Za-z0-9_-]*$"));
    // value(0) is an empty string when no number was found, so an order without one needs no
    // separate check.
    const QString first = vt::ewaybill::waybillNumbers(numbers).value(0);
    const QString number = vt::ewaybill::plausibleNumber(first) ? first : QString();
    const QString c = codeForm.match(code).hasMatch() ? code : QString();
    return QStringLiteral("https://") + searchHost + QStringLiteral("/s?q=") + number + QStringLiteral("&cpcode=") + c;
}

QString trackingHome(const QString& siteHost) { return QStringLiteral("http://") + siteHost + QLatin1Char('/'); }

QString waybillQueryAddress(const QString& platformHost)
{
    return QStringLiteral("https://") + platformHost + QStringLiteral("/waybillsQuery.htm");
}

bool trackInProgram(int browserMajorVersion) { return browserMajorVersion >= 11; }

bool platformWaybillShop(int ver, const QString& type)
{
    // ver 1 is enough whatever the type. The type comparison is case-sensitive, so "tb" with ver 0
    // is refused.
    return ver == 1 || type == QLatin1String("TB") || type == QLatin1String("TM");
}

} // namespace vt::waybill

using namespace vt::ewaybill;
using namespace vt::waybill;

void WaybillSlice::N38Click()
{
    // A further line of a merged order stands for its order's head, which holds the number.
    const Row order =
        listedRow(orders().headOf(orders().currentId()), {QStringLiteral("快递"), QStringLiteral("快递单号")});
    // Without a row there is nothing to track, and the command ends without a message.
    if (order.isEmpty())
        return;
    const OrderTemplate t = orderTemplate(field(order, QStringLiteral("快递")));
    const TrackHosts hosts = trackHosts(ProgramFolder);
    const QString address =
        trackingAddress(hosts.search, field(order, QStringLiteral("快递单号")), trackingCode(t.gname, t.code));
    // An older engine gets the search address in the outside browser; the courier-site window also
    // takes the carrier name and a home address, which is why hosts.site matters only on that
    // path.
    if (!trackInProgram(vt::browser::engineMajorVersion())) {
        vt::browser::openOutside(address);
        return;
    }
    ShowCourierSite(t.gname, address, trackingHome(hosts.site));
}

void WaybillSlice::N41Click()
{
    vt::db::Dataset& shop = ADOTable1;
    // With the shop table closed, ver 0 and an empty type make platformWaybillShop refuse, so the
    // seller sees the message below instead of a read from a closed dataset.
    const int ver = shop.active() ? int(shop.asInteger(QStringLiteral("ver"))) : 0;
    const QString type = shop.active() ? shop.asString(QStringLiteral("type")) : QString();
    if (!platformWaybillShop(ver, type)) {
        vt::ui::showMessage(QStringLiteral("需要通过淘宝天猫接口申请电子面单才能使用此功能！"));
        return;
    }
    // The address carries no order number, so this command works without a current order.
    vt::browser::openOutside(waybillQueryAddress(trackHosts(ProgramFolder).platform));
}

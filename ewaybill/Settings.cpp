/*
 * Builds the ServiceSettings from the ini file vsxut.dba in the program folder. Each value goes
 * through read, which trims it and falls back to a built-in default, and the hosts also through
 * host, which strips trailing slashes. The two URL methods then append their fixed paths, relying
 * on that stripping to avoid a double slash.
 */
#include "ewaybill/Settings.h"

#include "platform/text/IniFile.h"

namespace vt::ewaybill {

namespace {

const char* const kShippedRelayHost = "http://relay.vantrel.cn";
const char* const kShippedGatewayHost = "http://link.cainiao.com";
const char* const kShippedEorderHost = "http://api.kdniao.com";
const char* const kShippedCloudPrintHost = "cloudprint.cainiao.com";
const char* const kShippedAreaHost = "http://japi.zto.cn";
const char* const kShippedEorderAppKey = "56da2cf8-c8a2-44b2-b6fa-476cd7d1ba17";
const char* const kShippedEorderBusinessId = "1237100";

QString read(const vt::text::IniFile& ini, const char* section, const char* key, const char* shipped)
{
    QString v = ini.readString(QString::fromLatin1(section), QString::fromLatin1(key)).trimmed();
    // Tested after trimming, so a key holding only blanks also gets the default.
    if (v.isEmpty())
        v = QString::fromLatin1(shipped);
    return v;
}

QString host(const vt::text::IniFile& ini, const char* section, const char* shipped)
{
    QString h = read(ini, section, "host", shipped);
    while (h.endsWith(QLatin1Char('/')))
        h.chop(1);
    return h;
}

} // namespace

QString ServiceSettings::gatewayUrl() const { return gatewayHost + QStringLiteral("/gateway/link.do"); }
QString ServiceSettings::eorderUrl() const { return eorderHost + QStringLiteral("/api/Eorderservice"); }

ServiceSettings serviceSettings(const QString& programFolder)
{
    // The name is joined on directly, so programFolder must end with a separator.
    const vt::text::IniFile ini(programFolder + QStringLiteral("vsxut.dba"));
    ServiceSettings s;
    s.relayHost = host(ini, "relay", kShippedRelayHost);
    s.gatewayHost = host(ini, "gateway", kShippedGatewayHost);
    s.eorderHost = host(ini, "eorder", kShippedEorderHost);
    s.cloudPrintHost = host(ini, "cloudprint", kShippedCloudPrintHost);
    s.areaHost = host(ini, "area", kShippedAreaHost);
    s.eorderAppKey = read(ini, "eorder", "appkey", kShippedEorderAppKey).toUtf8();
    s.eorderBusinessId = read(ini, "eorder", "ebusinessid", kShippedEorderBusinessId);
    return s;
}

} // namespace vt::ewaybill

/*
 * Prepares a sender's application to a carrier and judges the answer: it checks the typed fields,
 * looks up a postcode, writes the JSON request, derives a confirmation code and tests the reply
 * for success. request repeats none of the checks, so senderRefusal has to come first and return
 * an empty text.
 */
#include "download/CarrierApplication.h"

#include "platform/db/Statement.h"
#include "platform/text/Gbk.h"
#include "store/Md5.h"

#include <json/json.h>

namespace vt::download {

// Returns the message of the first rule broken, so the order here is the order in which the user
// meets them; empty means all passed.
QString CarrierApplication::senderRefusal() const
{
    if (province.isEmpty())
        return QStringLiteral("省份必须录入！");
    if (city.isEmpty())
        return QStringLiteral("城市必须录入！");
    if (street.isEmpty())
        return QStringLiteral("具体地址必须录入！");
    if (sender.isEmpty())
        return QStringLiteral("寄件人必须录入！");
    if (mobile.isEmpty() && landline.isEmpty())
        return QStringLiteral("手机和固话必须至少录入一个！");
    // Each format rule skips an empty field, as the rule above has already made sure that one of
    // the two numbers is there.
    if (!mobile.isEmpty() && (mobile.size() != 11 || !mobile.startsWith(QLatin1Char('1'))))
        return QStringLiteral("请输入正确的手机号码！");
    if (!landline.isEmpty() && !landline.startsWith(QLatin1Char('0')))
        return QStringLiteral("固定电话请加区号！");
    return QString();
}

QString CarrierApplication::request(const QString& carrierCode) const
{
    // Written by the JSON library, so quotes and backslashes in typed text stay values.
    Json::Value v(Json::objectValue);
    auto set = [&](const char* key, const QString& value) { v[key] = value.toStdString(); };
    set("ShipperCode", carrierCode);
    set("Company", QStringLiteral("快递鸟"));
    set("Name", sender);
    set("Mobile", mobile);
    set("ProvinceName", province);
    set("CityName", city);
    set("ExpAreaName", district);
    set("Address", street);
    // For YD the StationCode key is left out altogether, not sent empty; the branch then travels
    // in StationName alone.
    if (carrierCode != QLatin1String("YD"))
        set("StationCode", branch);
    set("StationName", branch);
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return QString::fromStdString(Json::writeString(w, v));
}

// Looks for province, city and district first, then for province and city alone. The province must
// match exactly, while city and district match by their beginnings, so different endings do no
// harm. When neither query finds a row, the result is false and *code is left untouched.
bool CarrierApplication::postcode(vt::db::Connection& db, QString* code) const
{
    const QString cityHead = vt::text::gbkLeft(city, 4) + QLatin1Char('%');
    const QString districtHead = vt::text::gbkLeft(district, 4) + QLatin1Char('%');
    {
        vt::db::Statement q(db, QStringLiteral("select 邮编 from code where 省份=:p and 城市 like :c and 地区 like :d"));
        q.bind(":p", province).bind(":c", cityHead).bind(":d", districtHead);
        if (q.next()) {
            *code = q.asString(0);
            return true;
        }
    }
    vt::db::Statement q(db, QStringLiteral("select 邮编 from code where 省份=:p and 城市 like :c"));
    q.bind(":p", province).bind(":c", cityHead);
    if (q.next()) {
        *code = q.asString(0);
        return true;
    }
    return false;
}

// An index without a case gives an empty code, which callers must handle before building a
// request.
QString carrierApplicationCode(int carrierIndex)
{
    switch (carrierIndex) {
    case 2: return QStringLiteral("YTO");
    case 3: return QStringLiteral("HTKY");
    case 10: return QStringLiteral("UC");
    case 11: return QStringLiteral("YD");
    default: return QString();
    }
}

// The field order and the GBK bytes both enter the digest, so changing either gives a different
// code for the same data.
QString applicationConfirmationCode(const QString& carrier, const QString& senderAddress, const QString& sender,
                                    const QString& mobile, const QString& landline)
{
    return vt::store::Md5Text(vt::text::toGbk(carrier + senderAddress + sender + mobile + landline));
}

bool applicationAccepted(const QString& reply)
{
    // Spaces are removed from a copy so that "Success" : true is recognised as well as the compact
    // form.
    QString r = reply;
    r.remove(QLatin1Char(' '));
    return r.contains(QLatin1String("\"Success\":true"));
}

} // namespace vt::download

#pragma once
// The carrier account application of the authorisation window (在线申请): checks of the sender
// fields, the postcode from the region table, the e-order request "1107" and the local
// confirmation code.
#include <QString>

namespace vt::db { class Connection; }

namespace vt::download {

struct CarrierApplication {
    QString province, city, district, street, sender, mobile, landline, branch;

    // The first refusal of the sender fields, empty when they pass.
    QString senderRefusal() const;
    // The account application request (JSON, values escaped); StationCode is left out for "YD".
    QString request(const QString& carrierCode) const;
    // Postcode from table code by province, city and district (first 4 GBK bytes of city and
    // district), else by province and city; false when neither finds a row. Values are bound.
    bool postcode(vt::db::Connection& db, QString* code) const;
};

// "YTO", "HTKY", "UC", "YD" for the carriers 圆通, 百世, 优速, 韵达 (RadioGroup3 index); else empty.
QString carrierApplicationCode(int carrierIndex);
// Md5Text of carrier, sender address, sender, mobile and landline joined (GBK bytes).
QString applicationConfirmationCode(const QString& carrier, const QString& senderAddress, const QString& sender,
                                    const QString& mobile, const QString& landline);
// A reply counts as accepted when, without blanks, it holds "Success":true.
bool applicationAccepted(const QString& reply);

} // namespace vt::download

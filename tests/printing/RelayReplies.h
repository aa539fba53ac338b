#pragma once
// Replies of the fake relay the print dialog's waits ask.
#include "platform/text/Gbk.h"

#include <QByteArray>
#include <QString>

namespace vt::test {

// The account reply for carrier `cp`: one branch with numbers left.
inline QByteArray relayAccountReply(const QString& cp)
{
    return vt::text::toGbk(
        QStringLiteral(R"({"cainiao_waybill_ii_search_response":{"cp_code":"%1","branches":[{"branch_code":"B1","branch_name":"文一",)"
                       R"("quantity":500,"shipp_address":{"city":"杭州市","detail":"文一路1号","district":"西湖区","province":"浙江省"}}]}})")
            .arg(cp));
}

// A number reply: the GBK print data as one escaped JSON string.
inline QByteArray relayNumberReply(const QString& number)
{
    QByteArray s = vt::text::toGbk(QStringLiteral(R"({"waybillCode":"%1"})").arg(number));
    s.replace("\"", "\\\"");
    return "{\"print_data\":\"" + s + "\"}";
}

} // namespace vt::test

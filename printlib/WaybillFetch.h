#pragma once
// The library's own waybill number fetch (the current row of the module's order query).
#include <QByteArray>
#include <QString>

namespace vt::printlib {

class ReportModule;

// 0 no number (a message was shown, except for an e-order reply without one), 1 number
// obtained and stored (the print marks follow the printed page), 6 a refunded order without
// contents (nothing sent).
int fetchWaybillNumber(ReportModule& m);
// The gateway and e-order posts of the library: two attempts, then "网络连接错误！" and the
// batch stopped; the trimmed reply (GBK), empty when nothing arrived.
QByteArray PostGatewayMessage(ReportModule& m, const QString& providerId, const QString& content, const QString& msgType);
QByteArray PostEOrderRequest(ReportModule& m, const QString& requestData, const QString& requestType);

} // namespace vt::printlib

#pragma once
// A service that turns a request away for coming too often: what it said, for the seller.
#include <QByteArray>
#include <QString>

namespace vt::ewaybill {

// The reason a failed reply gives for turning the request away for coming too often: an HTTP 429,
// or a reply whose message says "调用频率超限". The service's own words when its JSON reply holds
// a message, else the status named; empty for any other failure.
QString rateRefusalReason(int status, const QByteArray& body);

// The seller's message for such a refusal, naming the reason.
QString rateRefusalMessage(const QString& reason);

} // namespace vt::ewaybill

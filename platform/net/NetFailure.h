#pragma once
// What the seller reads when the network fails: one Chinese sentence per kind of failure, the
// technical text of the library after it at most.
#include <QString>

namespace vt::net {

enum class NetFailure { HostNotFound, Refused, NoConnection, TimedOut, Interrupted, Secure, BadAddress, Cancelled, Other };

QString failureText(NetFailure kind);

// failureText(kind) followed by the technical text in brackets (nothing when detail is empty).
QString failureText(NetFailure kind, const QString& detail);

} // namespace vt::net

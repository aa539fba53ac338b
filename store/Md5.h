#pragma once
// MD5 (RFC 1321) of a byte string, as 32 upper-case hexadecimal digits.
#include <QByteArray>
#include <QString>

namespace vt::store {

// Digest of the bytes before the first zero byte.
QString Md5Text(const QByteArray& bytes);
// The raw 16-byte digest of all the bytes.
QByteArray md5Digest(const QByteArray& bytes);

} // namespace vt::store

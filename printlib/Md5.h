#pragma once
// The logistics-gateway digest: MD5 of text + secret, its hex digits back to bytes, Base64,
// URL-encoded.
#include <QByteArray>

namespace vt::printlib {

// MD5 as 32 lower-case hexadecimal digits.
QByteArray md5Hex(const QByteArray& data);
// Hex digits back to bytes: each pair read upper-cased; a pair with a character outside 0-9/A-F gives 0.
QByteArray HexDigestToBase64(const QByteArray& hex);
// Standard Base64 with "=" padding (Qt's encoder).
QByteArray Base64Text(const QByteArray& bytes);
// Letters, digits and * @ . _ - $ ! ' ( ) stay; blank -> "+"; everything else "%xx" (lower-case hex).
QByteArray urlEncode(const QByteArray& text);
// URL-encoded Base64 of the MD5 of text + secret.
QByteArray gatewayDigest(const QByteArray& text, const QByteArray& secret);

} // namespace vt::printlib

#pragma once
// The key pair of the update tests, made by the tests when first used. app_tests links its
// public key as the program's built-in maker key.
#include <QByteArray>

namespace vt::test {

// The Base64 signature of `package` under the tests' secret key, as "app.zip.sig" holds it.
QByteArray testSignature(const QByteArray& package);
// The same under a key pair of its own, which the program does not trust.
QByteArray otherKeySignature(const QByteArray& package);

} // namespace vt::test

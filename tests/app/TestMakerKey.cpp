/*
 * Signs packages with libsodium key pairs made at run time. The public key given to the program
 * and the signatures from testSignature share one cached pair, so they match within a process,
 * while otherKeySignature keeps a second pair whose signatures fail against that key.
 */
#include "TestMakerKey.h"

#include <cstdlib>
#include <sodium.h>

namespace {

struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
};

KeyPair makeKeyPair()
{
    KeyPair k;
    // sodium_init returns 1 when the library is already initialised, so only a negative result
    // counts as failure.
    if (sodium_init() < 0 || crypto_sign_keypair(k.pk, k.sk) != 0)
        std::abort();
    return k;
}

const KeyPair& keyPair()
{
    static const KeyPair k = makeKeyPair();
    return k;
}

QByteArray sign(const QByteArray& package, const KeyPair& k)
{
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(package.constData()),
                         static_cast<unsigned long long>(package.size()), k.sk);
    // The 64 signature bytes become 88 Base64 characters, 89 bytes with the newline.
    return QByteArray(reinterpret_cast<const char*>(sig), crypto_sign_BYTES).toBase64() + "\n";
}

} // namespace

namespace vt::app {

// The program's built-in key, in this test binary the public key of the tests' pair.
QByteArray makerPublicKey()
{
    return QByteArray(reinterpret_cast<const char*>(keyPair().pk), crypto_sign_PUBLICKEYBYTES);
}

} // namespace vt::app

namespace vt::test {

QByteArray testSignature(const QByteArray& package)
{
    return sign(package, keyPair());
}

QByteArray otherKeySignature(const QByteArray& package)
{
    static const KeyPair other = makeKeyPair();
    return sign(package, other);
}

} // namespace vt::test

// The maker's public key for program updates (Ed25519, Base64). A package is applied only when
// its signature verifies against it; scripts/sign-release.py makes the pair and the signatures.
#include <QByteArray>

namespace vt::app {

QByteArray makerPublicKey()
{
    return QByteArray::fromBase64("aJpgUY5DHH12Vl4VD9dS2JHI6Iye/r1ZYalTDHQWyqQ=");
}

} // namespace vt::app

/*
 * Hashes a byte string with Qt's MD5, whole as raw bytes or cut at the first zero byte as text.
 */
#include "store/Md5.h"

#include <QCryptographicHash>

namespace vt::store {

QByteArray md5Digest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5); }

QString Md5Text(const QByteArray& bytes)
{
    const qsizetype z = bytes.indexOf('\0');
    // Without a zero byte z is -1 and the whole input is hashed.
    const QByteArray msg = z >= 0 ? bytes.left(z) : bytes;
    return QString::fromLatin1(md5Digest(msg).toHex().toUpper());
}

} // namespace vt::store

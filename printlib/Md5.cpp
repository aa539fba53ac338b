#include "printlib/Md5.h"
#include <QCryptographicHash>

namespace vt::printlib {

QByteArray md5Hex(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex(); }

QByteArray HexDigestToBase64(const QByteArray& hex)
{
    // unlike QByteArray::fromHex, a pair holding any other character gives a zero byte
    auto nibble = [](char c, bool* ok) -> int {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        *ok = false;
        return 0;
    };
    QByteArray out;
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        bool ok = true;
        const int hi = nibble(hex[i], &ok);
        const int lo = nibble(hex[i + 1], &ok);
        out.append(ok ? char(hi * 16 + lo) : char(0));
    }
    return out;
}

QByteArray Base64Text(const QByteArray& bytes) { return bytes.toBase64(); }

QByteArray urlEncode(const QByteArray& text)
{
    // Qt keeps letters, digits and - . _ ~; the gateway wants ~ encoded, * @ $ ! ' ( ) and
    // the blank kept, the blank then as "+", and lower-case hex digits
    QByteArray out = text.toPercentEncoding("*@$!'() ", "~");
    out.replace(' ', '+');
    for (qsizetype i = 0; i + 2 < out.size(); ++i) {
        if (out[i] != '%')
            continue;
        for (qsizetype k = i + 1; k <= i + 2; ++k)
            if (out[k] >= 'A' && out[k] <= 'F')
                out[k] = char(out[k] - 'A' + 'a');
        i += 2;
    }
    return out;
}

QByteArray gatewayDigest(const QByteArray& text, const QByteArray& secret)
{
    return urlEncode(Base64Text(HexDigestToBase64(md5Hex(text + secret))).left(24));
}

} // namespace vt::printlib

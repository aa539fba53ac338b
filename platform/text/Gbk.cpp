#include "platform/text/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vt::text {

namespace {

// GB18030 is a superset of GBK with the same bytes for every GBK character; converters are
// per thread because they carry state.
QStringEncoder& encoder()
{
    thread_local QStringEncoder e("GB18030", QStringConverter::Flag::Stateless);
    return e;
}

QStringDecoder& decoder()
{
    thread_local QStringDecoder d("GB18030", QStringConverter::Flag::Stateless);
    return d;
}

// Length of the GB18030 sequence starting at b[i].
int sequenceLength(const QByteArray& b, int i)
{
    const auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80 || i + 1 >= b.size())
        return 1;
    const auto c2 = static_cast<unsigned char>(b[i + 1]);
    if (c2 >= 0x30 && c2 <= 0x39 && i + 3 < b.size())
        return 4;
    return 2;
}

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString fromGbk(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    auto& d = decoder();
    d.resetState();
    return d.decode(bytes);
}

QByteArray toGbk(const QString& text)
{
    if (text.isEmpty())
        return QByteArray();
    // ASCII has the same bytes in GBK: it is copied, and only the runs of other characters go
    // through the converter (requests are mostly ASCII with a few Chinese values).
    auto& e = encoder();
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    QByteArray out(e.requiredSpace(n), Qt::Uninitialized);
    char* w = out.data();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && p[i].unicode() < 0x80)
            *w++ = char(p[i++].unicode());
        const qsizetype from = i;
        while (i < n && p[i].unicode() >= 0x80)
            ++i;
        // The converter holds back a high surrogate at the end of its input: a lone one goes in
        // with the character after it, as in the whole text, so it is replaced and not lost.
        if (i > from && i < n && p[i - 1].isHighSurrogate())
            ++i;
        if (i > from) {
            e.resetState();
            w = e.appendToBuffer(w, QStringView(p + from, i - from));
        }
    }
    out.truncate(w - out.constData());
    return out;
}

int gbkLength(const QString& text)
{
    if (isAscii(text))
        return text.size();
    return static_cast<int>(toGbk(text).size());
}

QString gbkLeft(const QString& text, int n)
{
    if (n <= 0)
        return QString();
    if (isAscii(text))
        return text.left(n);
    // Walk the characters and their byte sequences side by side.
    const QByteArray b = toGbk(text);
    int bi = 0;
    int ci = 0;
    while (ci < text.size() && bi < b.size()) {
        const int clen = (text[ci].isHighSurrogate() && ci + 1 < text.size() && text[ci + 1].isLowSurrogate()) ? 2 : 1;
        const int blen = sequenceLength(b, bi);
        if (bi + blen > n)
            break;
        bi += blen;
        ci += clen;
    }
    return text.left(ci);
}

bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint cp;
        uint min;
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
        else return false;
        if (i + extra >= n) // truncated sequence
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false; // overlong, out of range or surrogate
        i += extra + 1;
    }
    return true;
}

} // namespace vt::text

/*
 * Trims by moving two indexes inward past codes up to 0x20 and copying what lies between, with one
 * template for text and bytes.
 */
#include "platform/text/Trim.h"

namespace vt::text {

namespace {

template <typename S, typename At>
S trimmed(const S& s, bool trailing, At code)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && code(s, b) <= 0x20)
        ++b;
    // With only blanks b has already reached e, so nothing runs here and the result is empty.
    while (trailing && e > b && code(s, e - 1) <= 0x20)
        --e;
    return s.mid(b, e - b);
}

uint textCode(const QString& s, qsizetype i) { return s.at(i).unicode(); }
// Bytes from 0x80 up read as 128 to 255, so they are kept.
uint byteCode(const QByteArray& b, qsizetype i) { return static_cast<unsigned char>(b.at(i)); }

} // namespace

QString trimControls(const QString& s) { return trimmed(s, true, textCode); }
QByteArray trimControls(const QByteArray& b) { return trimmed(b, true, byteCode); }
QString trimLeadingControls(const QString& s) { return trimmed(s, false, textCode); }
QByteArray trimLeadingControls(const QByteArray& b) { return trimmed(b, false, byteCode); }

} // namespace vt::text

#include "printlib/Md5.h"
#include <cstdint>
#include <cstring>

namespace vt::printlib {

namespace {

struct Md5State {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
};

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void transform(Md5State& s, const unsigned char* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) | (uint32_t(block[i * 4 + 2]) << 16)
               | (uint32_t(block[i * 4 + 3]) << 24);
    uint32_t a = s.a, b = s.b, c = s.c, d = s.d;
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) { f = (b & c) | (~b & d); g = i; }
        else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
        else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
        else { f = c ^ (b | ~d); g = (7 * i) % 16; }
        uint32_t tmp = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kT[i] + x[g], kS[i]);
        a = tmp;
    }
    s.a += a; s.b += b; s.c += c; s.d += d;
}

} // namespace

QByteArray md5Raw(const QByteArray& data)
{
    Md5State s;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const uint64_t len = uint64_t(data.size());
    uint64_t off = 0;
    for (; off + 64 <= len; off += 64)
        transform(s, p + off);
    // Final block(s): the rest, a 1 bit, zero bits, the length in bits (little-endian).
    unsigned char tail[128];
    std::memset(tail, 0, sizeof tail);
    const size_t rest = size_t(len - off);
    std::memcpy(tail, p + off, rest);
    tail[rest] = 0x80;
    const size_t tailLen = rest + 1 + 8 <= 64 ? 64 : 128;
    const uint64_t bits = len * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailLen - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    transform(s, tail);
    if (tailLen == 128)
        transform(s, tail + 64);
    QByteArray out(16, '\0');
    const uint32_t words[4] = {s.a, s.b, s.c, s.d};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            out[w * 4 + i] = char((words[w] >> (8 * i)) & 0xff);
    return out;
}

QByteArray md5Hex(const QByteArray& data)
{
    static const char digits[] = "0123456789abcdef";
    const QByteArray raw = md5Raw(data);
    QByteArray hex;
    hex.reserve(32);
    for (char c : raw) {
        hex.append(digits[(uchar(c) >> 4) & 0xf]);
        hex.append(digits[uchar(c) & 0xf]);
    }
    return hex;
}

QByteArray hexDigestToBase64(const QByteArray& hex)
{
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

QByteArray base64Text(const QByteArray& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray out;
    const int n = bytes.size();
    for (int i = 0; i < n; i += 3) {
        const uint32_t b0 = uchar(bytes[i]);
        const uint32_t b1 = i + 1 < n ? uchar(bytes[i + 1]) : 0;
        const uint32_t b2 = i + 2 < n ? uchar(bytes[i + 2]) : 0;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out.append(alphabet[(v >> 18) & 63]);
        out.append(alphabet[(v >> 12) & 63]);
        out.append(i + 1 < n ? alphabet[(v >> 6) & 63] : '=');
        out.append(i + 2 < n ? alphabet[v & 63] : '=');
    }
    return out;
}

QByteArray urlEncode(const QByteArray& text)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray out;
    for (char c : text) {
        const uchar u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || std::strchr("*@._-$!'()", c) != nullptr && c != '\0')
            out.append(c);
        else if (c == ' ')
            out.append('+');
        else {
            out.append('%');
            out.append(digits[u >> 4]);
            out.append(digits[u & 0xf]);
        }
    }
    return out;
}

QByteArray gatewayDigest(const QByteArray& text, const QByteArray& secret)
{
    const QByteArray hex = md5Hex(text + secret);
    return urlEncode(base64Text(hexDigestToBase64(hex)).left(24));
}

} // namespace vt::printlib

/*
 * Checks the text digest against the known MD5 values of RFC 1321, at input lengths around the
 * padding limit, and on GBK bytes, where it must equal the raw digest written in upper-case hex.
 */
#include "store/Md5.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

TEST(Md5Text, Rfc1321Suite)
{
    const struct { const char* in; const char* out; } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vt::store::Md5Text(QByteArray(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(Md5Text, BlockBoundariesAndZeroTerminator)
{
    // 55, 56 and 64 bytes straddle the padding block; the digest stops at the first zero byte.
    EXPECT_EQ(vt::store::Md5Text(QByteArray(55, 'x')), vt::store::Md5Text(QByteArray(55, 'x') + '\0' + "tail"));
    // MD5 pads with at least one byte and an eight-byte length: 55 + 1 + 8 = 64 still fits one
    // block, while 56 bytes need a second.
    EXPECT_NE(vt::store::Md5Text(QByteArray(56, 'x')), vt::store::Md5Text(QByteArray(55, 'x')));
    EXPECT_EQ(vt::store::Md5Text(QByteArray(64, 'a')), QStringLiteral("014842D480B571495A4A0363793F7367"));
}

TEST(Md5Text, GbkBytesAsTheyAre)
{
    const QByteArray gbk = vt::text::toGbk(QStringLiteral("中文"));
    // Stops here if the conversion itself is off, so that a wrong digest below points to the
    // hashing.
    ASSERT_EQ(gbk, QByteArray("\xD6\xD0\xCE\xC4"));
    const QString d = vt::store::Md5Text(gbk);
    EXPECT_EQ(d.size(), 32);
    EXPECT_EQ(d, d.toUpper());
    EXPECT_EQ(d, QString::fromLatin1(vt::store::md5Digest(gbk).toHex().toUpper()));
    // In UTF-8 the same two characters take six bytes instead of four, so the digest must differ.
    EXPECT_NE(d, vt::store::Md5Text(QStringLiteral("中文").toUtf8()));
}

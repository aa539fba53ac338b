/*
 * Checks the conversions between QString and GBK bytes, the byte-based length and cut that go with
 * them, the UTF-8 check, and the date and time texts. Most cases are small tables of input and
 * expected result, and the mixed-text test takes Qt's own GB18030 encoder as the reference.
 */
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace vt::text;

TEST(TextGbk, RoundTripsChineseTextAsGbkBytes)
{
    const QString text = QStringLiteral("收件人：张三 13800138000 浙江省杭州市");
    const QByteArray bytes = toGbk(text);
    // "收" is CA D5 in GBK.
    EXPECT_EQ(bytes.left(2), QByteArray("\xCA\xD5"));
    EXPECT_EQ(fromGbk(bytes), text);
    EXPECT_EQ(gbkLength(text), bytes.size());
    // Lengths are in GBK bytes, not characters: 1 + 1 + 2 + 2 = 6.
    EXPECT_EQ(gbkLength(QStringLiteral("ab中文")), 6);
    EXPECT_TRUE(toGbk(QString()).isEmpty());
}

TEST(TextGbk, CharactersOutsideGbkRoundTripThroughFourByteForm)
{
    const QString text = QStringLiteral("a😀b");
    const QByteArray bytes = toGbk(text);
    // The emoji is two QChars but one four-byte sequence: 1 + 4 + 1 = 6.
    EXPECT_EQ(bytes.size(), 6);
    EXPECT_EQ(fromGbk(bytes), text);
}

// ASCII is copied and the other characters go through the converter run by run: the bytes must
// be those of the whole text through the converter, at every boundary between the two.
TEST(TextGbk, MixedTextGivesTheConvertersBytes)
{
    const QString texts[] = {
        QStringLiteral("plain ascii {\"a\":1}"),
        QStringLiteral("中文"),
        QStringLiteral("中a"),
        QStringLiteral("a中"),
        QStringLiteral("{\"name\":\"张三\",\"city\":\"杭州市\",\"detail\":\"文三路1号\"}"),
        QStringLiteral("a😀b😀"),
        QStringLiteral("\t\r\n\x7f全角＆％end"),
        QLatin1String("x") + QChar(0xd83d) + QLatin1String("y") + QChar(0xdc00), // lone surrogates
        QLatin1String("中") + QChar(0xd83d),
    };
    for (const QString& t : texts) {
        // Stateless treats each text as complete, so a high surrogate at its end is converted at
        // once instead of being held back for a next call.
        QStringEncoder whole("GB18030", QStringConverter::Flag::Stateless);
        const QByteArray expected = whole.encode(t);
        EXPECT_EQ(toGbk(t), expected) << t.toStdString();
    }
}

TEST(TextGbk, LeftNeverSplitsACharacter)
{
    // Bytes used after each character: a 1, b 2, 中 4, 文 6, c 7, 😀 11, d 12. A limit inside a
    // character drops it whole, so 3 gives "ab" and 10 still gives "ab中文c".
    const QString text = QStringLiteral("ab中文c😀d");
    struct Case { int n; const char* expected; };
    const Case cases[] = {
        {-1, ""}, {0, ""}, {1, "a"}, {2, "ab"}, {3, "ab"}, {4, "ab中"}, {5, "ab中"}, {6, "ab中文"},
        {7, "ab中文c"}, {8, "ab中文c"}, {10, "ab中文c"}, {11, "ab中文c😀"}, {12, "ab中文c😀d"}, {100, "ab中文c😀d"},
    };
    for (const Case& c : cases) {
        const QString left = gbkLeft(text, c.n);
        EXPECT_EQ(left, QString::fromUtf8(c.expected)) << "n=" << c.n;
        // A negative limit counts as zero, since a length cannot go below that.
        EXPECT_LE(gbkLength(left), std::max(c.n, 0)) << "n=" << c.n;
    }
    EXPECT_EQ(gbkLeft(QStringLiteral("plain"), 3), QStringLiteral("pla"));
}

TEST(TextGbk, ValidUtf8)
{
    struct Case { QByteArray bytes; bool valid; };
    // The GBK bytes of 中文 are D6 D0 CE C4: D6 opens a two-byte UTF-8 sequence, but D0 is no
    // continuation byte, so the text is refused.
    const Case cases[] = {
        {"", true},
        {"ascii only", true},
        {QStringLiteral("中文").toUtf8(), true},
        {QStringLiteral("😀").toUtf8(), true},
        {toGbk(QStringLiteral("中文")), false},
        {"\xE4\xB8", false},             // truncated
        {"\xC0\xAF", false},             // overlong "/"
        {"\xED\xA0\x80", false},         // surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\x80", false},                 // stray continuation
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().constData();
}

TEST(TextDate, FormatsAndParses)
{
    // Single-digit fields show that the output is padded with zeros.
    const QDateTime dt(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(dateTimeText(dt), QStringLiteral("2024-03-05 07:08:09"));
    EXPECT_EQ(dateText(dt.date()), QStringLiteral("2024-03-05"));
    EXPECT_EQ(timeText(dt.time()), QStringLiteral("07:08:09"));
    EXPECT_EQ(parseDateTimeText(QStringLiteral("2024-03-05 07:08:09")), dt);
    // Parsing is looser than formatting: outer spaces and unpadded fields are accepted, and a date
    // alone means midnight.
    EXPECT_EQ(parseDateTimeText(QStringLiteral(" 2024-3-5 7:8:9 ")), dt);
    EXPECT_EQ(parseDateTimeText(QStringLiteral("2024-03-05")), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // Dates that do not exist give an invalid QDateTime instead of rolling over: 2024 is a leap
    // year, yet its February ends on the 29th.
    for (const char* bad : {"", "2024-13-01 00:00:00", "yesterday", "2024-02-30"})
        EXPECT_FALSE(parseDateTimeText(QString::fromUtf8(bad)).isValid()) << bad;
}

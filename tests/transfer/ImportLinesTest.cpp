// Import files read as a stream of lines: the same text as the whole file in every encoding,
// across chunk boundaries, and the refusals without holding the file.
#include "platform/text/Gbk.h"
#include "tests/support/ProgramFolder.h"
#include "transfer/ImportText.h"
#include "transfer/Spreadsheet.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

using vt::transfer::ImportLineReader;

namespace {

QByteArray utf16le(const QString& text)
{
    QByteArray b("\xFF\xFE", 2);
    for (QChar ch : text)
        b += char(ch.unicode() & 0xFF), b += char(ch.unicode() >> 8);
    return b;
}

// Every line the reader hands out, or the refusal.
QStringList readLines(const QString& path, QString* error)
{
    ImportLineReader reader(path);
    QStringList lines;
    QString line;
    for (;;) {
        switch (reader.next(&line, error)) {
        case ImportLineReader::Result::Line: lines << line; continue;
        case ImportLineReader::Result::End: return lines;
        case ImportLineReader::Result::Unreadable: *error = "unreadable"; return lines;
        case ImportLineReader::Result::Refused: return lines;
        }
    }
}

TEST(ImportLines, EveryEncodingReadsAsTheWholeFileAcrossChunks)
{
    vt::test::TempProgramFolder pf;
    // Long runs of ASCII put the first Chinese bytes, and later ones, across the reader's chunks.
    QStringList lines;
    for (int i = 0; i < 8000; ++i)
        lines << QStringLiteral("buyer%1,13800000000,Hangzhou Wensan Road %1").arg(i);
    for (int i = 0; i < 4000; ++i)
        lines << QStringLiteral("张三%1,浙江省杭州市西湖区文三路%1号,€😀").arg(i) + QString(i % 97, u'x');
    lines << QStringLiteral("末行无换行");
    const QString text = lines.join(QStringLiteral("\r\n"));
    QString gbkText = text;
    gbkText.replace(QStringLiteral("€😀"), QStringLiteral("元")); // within GBK
    const struct { const char* name; QByteArray bytes; QString expected; } files[] = {
        {"gbk.txt", vt::text::toGbk(gbkText), gbkText},
        {"utf8.txt", text.toUtf8(), text},
        {"utf8bom.txt", "\xEF\xBB\xBF" + text.toUtf8(), text},
        {"utf16.txt", utf16le(text), text},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        pf.writeFile(f.name, f.bytes);
        QString error;
        const QStringList read = readLines(pf.file(f.name), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Lines keep their CR; joined by LF they give the text again.
        EXPECT_EQ(read.join(u'\n'), f.expected);
    }
}

TEST(ImportLines, RefusalsNameWhatIsWrong)
{
    vt::test::TempProgramFolder pf;
    const QByteArray good = vt::text::toGbk(QStringLiteral("张三,138,地址\r\n"));
    QByteArray zero = good + good + good;
    zero.insert(good.size() * 2 + 3, '\0');
    const struct { const char* name; QByteArray bytes; QString error; int linesBefore; } cases[] = {
        {"zero.txt", zero, vt::transfer::zeroByteMessage("zero.txt", 2), 2},
        {"binary.txt", good + QByteArray("\x80\xFF\x80\xFF abc\r\n"),
         QStringLiteral("binary.txt：文件的编码无法识别（可导入GBK、UTF-8或UTF-16编码的文件），无法导入！"), 0},
        // A line past the bound is refused before it is held whole.
        {"long.txt", good + QByteArray(vt::transfer::kMaxLineChars + 10, 'x') + "\r\n" + good,
         QStringLiteral("long.txt：") + vt::transfer::lineLimitMessage(2), 1},
        {"longlast.txt", good + QByteArray(vt::transfer::kMaxLineChars + 1, 'x'),
         QStringLiteral("longlast.txt：") + vt::transfer::lineLimitMessage(2), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf.writeFile(c.name, c.bytes);
        QString error;
        const QStringList read = readLines(pf.file(c.name), &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(read.size(), c.linesBefore);
    }
    // Exactly at the bound the line is read.
    pf.writeFile("edge.txt", good + QByteArray(vt::transfer::kMaxLineChars, 'x'));
    QString error;
    EXPECT_EQ(readLines(pf.file("edge.txt"), &error).size(), 2);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    pf.writeFile("tiny.txt", "a,b");
    readLines(pf.file("tiny.txt"), &error);
    EXPECT_EQ(error, "unreadable");
    EXPECT_TRUE(vt::transfer::lineLimitMessage(7).contains(QString::number(vt::transfer::kMaxLineChars)));
}

} // namespace

/*
 * Pins down how IniFile reads and edits a settings file stored as GBK text, and what
 * settingsFileProblem reports about one. Tests either write raw bytes and read them through
 * IniFile, or write through IniFile and compare the raw bytes, so the layout on disk is checked
 * and not just the round trip. An IniFile object stays usable while the file appears, changes or
 * vanishes beneath it.
 */
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using vt::text::IniFile;
using vt::text::IniFileError;

namespace {

// The framework builds a new fixture for each test, so each starts with an empty temporary folder,
// which is removed afterwards. The settings file itself does not exist until a test writes it.
class TextIniFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/vsxut.dba"); }
    // A file that cannot be opened gives an empty array, the same as an empty file; tests that
    // care about the difference ask QFile::exists.
    QByteArray bytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening with WriteOnly truncates what was there, and the QFile closes on return, so the
    // bytes are on disk before the next read. A failed ASSERT_TRUE leaves only this helper, not
    // the calling test.
    void writeBytes(const QByteArray& b)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
};

} // namespace

TEST_F(TextIniFile, MissingFileReadsDefaultsAndIsNotCreated)
{
    const IniFile ini(path());
    EXPECT_EQ(ini.readString(QStringLiteral("rname"), QStringLiteral("id"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("secm"), QStringLiteral("days"), 1), 1);
    EXPECT_TRUE(ini.readBool(QStringLiteral("pacid"), QStringLiteral("jid"), true));
    EXPECT_TRUE(ini.readSections().isEmpty());
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("secm")));
    IniFile w(path());
    // Removing what is not there must not create the file as a side effect.
    w.deleteKey(QStringLiteral("a"), QStringLiteral("b"));
    w.eraseSection(QStringLiteral("a"));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(TextIniFile, WriteIsOnDiskAtOnceAsGbkAndSeenByAnotherObject)
{
    IniFile writer(path());
    writer.writeString(QStringLiteral("login"), QStringLiteral("item"), QStringLiteral("管理员"));
    writer.writeInteger(QStringLiteral("secm"), QStringLiteral("days"), 3);
    writer.writeBool(QStringLiteral("pacid"), QStringLiteral("jid"), false);

    // New sections follow one another in the order written, with CRLF line ends and no blank lines
    // between them; false is stored as 0.
    EXPECT_EQ(bytes(), "[login]\r\nitem=" + vt::text::toGbk(QStringLiteral("管理员")) +
                           "\r\n[secm]\r\ndays=3\r\n[pacid]\r\njid=0\r\n");

    const IniFile reader(path());
    EXPECT_EQ(reader.readString(QStringLiteral("login"), QStringLiteral("item")), QStringLiteral("管理员"));
    EXPECT_EQ(reader.readInteger(QStringLiteral("secm"), QStringLiteral("days"), 1), 3);
    EXPECT_FALSE(reader.readBool(QStringLiteral("pacid"), QStringLiteral("jid"), true));

    // A second write through the first object is seen by the reader without reopening.
    writer.writeInteger(QStringLiteral("secm"), QStringLiteral("days"), 7);
    EXPECT_EQ(reader.readInteger(QStringLiteral("secm"), QStringLiteral("days"), 1), 7);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("vsxut.dba")})
        << "no temporary file is left behind";
}

TEST_F(TextIniFile, NamesMatchCaseInsensitivelyAndValuesAreTrimmed)
{
    // Indentation and the spaces around the equals sign belong to neither name nor value.
    writeBytes("[Grid]\r\n  RowHeight =  42  \r\ncol0=\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger(QStringLiteral("grid"), QStringLiteral("rowheight"), 39), 42);
    EXPECT_EQ(ini.readString(QStringLiteral("GRID"), QStringLiteral("ROWHEIGHT")), QStringLiteral("42"));
    EXPECT_EQ(ini.readString(QStringLiteral("grid"), QStringLiteral("col0"), QStringLiteral("d")), QString())
        << "a present empty value is not the default";
    EXPECT_TRUE(ini.valueExists(QStringLiteral("grid"), QStringLiteral("COL0")));

    // An existing key takes the spelling of the latest write and keeps its place before col0,
    // while the section header keeps its own spelling, Grid.
    ini.writeInteger(QStringLiteral("GRID"), QStringLiteral("rowHEIGHT"), 50);
    EXPECT_EQ(ini.readSection(QStringLiteral("grid")), (QStringList{QStringLiteral("rowHEIGHT"), QStringLiteral("col0")}));
    EXPECT_EQ(ini.readSections(), QStringList{QStringLiteral("Grid")}) << "no second section";
}

TEST_F(TextIniFile, NumbersAndBooleans)
{
    // Hexadecimal is taken as a 32-bit pattern, so 0xFFFFFFFF becomes -1, whereas a decimal number
    // too big for an int counts as no number. A boolean is true for a number other than zero; the
    // word "true" is no number and yields the default.
    struct Case { const char* text; int integer; bool boolean; };
    // Default 5 / true marks "not a number".
    const Case cases[] = {
        {"12", 12, true}, {"-3", -3, true}, {"+4", 4, true}, {"0", 0, false}, {" 0 ", 0, false},
        {"0x1A", 26, true}, {"0XfF", 255, true}, {"0xFFFFFFFF", -1, true},
        {"", 5, true}, {"abc", 5, true}, {"12abc", 5, true}, {"1.5", 5, true}, {"0x", 5, true},
        {"true", 5, true}, {"99999999999", 5, true},
    };
    IniFile ini(path());
    for (const Case& c : cases) {
        ini.writeString(QStringLiteral("n"), QStringLiteral("v"), QString::fromUtf8(c.text));
        EXPECT_EQ(ini.readInteger(QStringLiteral("n"), QStringLiteral("v"), 5), c.integer) << c.text;
        EXPECT_EQ(ini.readBool(QStringLiteral("n"), QStringLiteral("v"), true), c.boolean) << c.text;
    }
    // With a default of true, the table cannot tell "falls back to the default" from "any text is
    // true"; a default of false does.
    ini.writeString(QStringLiteral("n"), QStringLiteral("v"), QStringLiteral("abc"));
    EXPECT_FALSE(ini.readBool(QStringLiteral("n"), QStringLiteral("v"), false));
}

TEST_F(TextIniFile, EditsKeepTheRestOfTheFile)
{
    // The comment, the blank line and the GBK value are there to show that edits leave them as
    // they were.
    const QByteArray original = "; comment\r\n[sec]\r\ncount=2\r\nitem0=" + vt::text::toGbk(QStringLiteral("圆通")) +
                                "\r\nitem1=b\r\n\r\n[secm]\r\ndays=1\r\n[other]\r\nx=1\r\n";
    writeBytes(original);
    IniFile ini(path());

    ini.writeString(QStringLiteral("sec"), QStringLiteral("item1"), QStringLiteral("c"));
    // A new key goes after the last key of its section and before the blank line that follows it;
    // a new section goes to the end of the file.
    ini.writeString(QStringLiteral("sec"), QStringLiteral("reg"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("new"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(bytes(), "; comment\r\n[sec]\r\ncount=2\r\nitem0=" + vt::text::toGbk(QStringLiteral("圆通")) +
                           "\r\nitem1=c\r\nreg=1\r\n\r\n[secm]\r\ndays=1\r\n[other]\r\nx=1\r\n[new]\r\nk=v\r\n");
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("sec")),
              (QStringList{QStringLiteral("count=2"), QStringLiteral("item0=圆通"), QStringLiteral("item1=c"),
                           QStringLiteral("reg=1")}));

    // Names match without regard to case here too, and the neighbours of the removed key and
    // section must survive.
    ini.deleteKey(QStringLiteral("SEC"), QStringLiteral("Count"));
    ini.eraseSection(QStringLiteral("SECM"));
    EXPECT_EQ(ini.readSections(), (QStringList{QStringLiteral("sec"), QStringLiteral("other"), QStringLiteral("new")}));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("sec"), QStringLiteral("count")));
    EXPECT_EQ(ini.readString(QStringLiteral("sec"), QStringLiteral("item0")), QStringLiteral("圆通"));
    EXPECT_EQ(ini.readString(QStringLiteral("other"), QStringLiteral("x")), QStringLiteral("1"));
}

// Several keys of a section in one write: the same file as key by key, a missing section made once.
TEST_F(TextIniFile, SeveralKeysInOneWrite)
{
    writeBytes("[sec]\r\ncount=2\r\nitem1=b\r\n\r\n[other]\r\nx=1\r\n");
    IniFile ini(path());
    // Existing keys are changed where they stand, whatever the order of the list: count stays
    // ahead of item1, and only reg is added.
    ini.writeStrings(QStringLiteral("SEC"), {{QStringLiteral("item1"), QStringLiteral("c")},
                                             {QStringLiteral("count"), QStringLiteral("2")},
                                             {QStringLiteral("reg"), QStringLiteral("1")}});
    // A null string is written as an empty value, "a=", and both keys share a single new header.
    ini.writeStrings(QStringLiteral("new"), {{QStringLiteral("a"), QString()}, {QStringLiteral("b"), QStringLiteral("v")}});
    EXPECT_EQ(bytes(), "[sec]\r\ncount=2\r\nitem1=c\r\nreg=1\r\n\r\n[other]\r\nx=1\r\n[new]\r\na=\r\nb=v\r\n");
}

TEST_F(TextIniFile, UnixLineEndsAreKeptAndValuesStayOnOneLine)
{
    writeBytes("[a]\nk=1\n");
    IniFile ini(path());
    // The file already uses bare LF, so the added line does too. Each line break inside the value
    // becomes one space, CRLF counting as a single break; otherwise the rest of the value would be
    // read back as a section and a key of its own.
    ini.writeString(QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("x\r\n[evil]\nk=2"));
    EXPECT_EQ(bytes(), QByteArray("[a]\nk=1\nt=x [evil] k=2\n"));
    EXPECT_EQ(ini.readSections(), QStringList{QStringLiteral("a")});
}

TEST_F(TextIniFile, RefusedWriteRaisesAndLeavesTheFileAlone)
{
    // The parent folder does not exist, so the write cannot succeed, and the caller learns of it
    // through an exception.
    IniFile ini(dir.path() + QStringLiteral("/missing-folder/vsxut.dba"));
    EXPECT_THROW(ini.writeString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")), IniFileError);
}

// The file is kept between reads; whatever another program or machine does to it is read again:
// rewritten in place with the same length, replaced by a rename, removed.
TEST_F(TextIniFile, AFileChangedOnDiskIsReadAgain)
{
    // One object, made before the file exists, serves every read below, so a stale copy held in
    // memory would show up.
    const IniFile ini(path());
    writeBytes("[secm]\r\ndays=1\r\n");
    EXPECT_EQ(ini.readInteger(QStringLiteral("secm"), QStringLiteral("days"), 0), 1);
    // The new content has the same length, so file size alone cannot reveal the change.
    writeBytes("[secm]\r\ndays=7\r\n");
    EXPECT_EQ(ini.readInteger(QStringLiteral("secm"), QStringLiteral("days"), 0), 7);

    QFile other(dir.path() + QStringLiteral("/other"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[secm]\r\ndays=12\r\n");
    other.close();
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QFile::rename(other.fileName(), path()));
    EXPECT_EQ(ini.readInteger(QStringLiteral("secm"), QStringLiteral("days"), 0), 12);

    ASSERT_TRUE(QFile::remove(path()));
    // Once the file is gone the default comes back, not the 12 read before.
    EXPECT_EQ(ini.readInteger(QStringLiteral("secm"), QStringLiteral("days"), 0), 0);
}

// What a restore checks of a settings file before it replaces the program's own.
TEST_F(TextIniFile, SettingsFileProblemsNameTheFile)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says; // empty: the file reads
    } cases[] = {
        {"settings", "; note\r\n[secm]\r\ndays=1\r\n\r\n[login]\r\nitem=" + vt::text::toGbk(QStringLiteral("管理员")) + "\r\n", ""},
        {"too long", "[a]\r\n" + QByteArray(2000, ';'), "超过了1024字节的上限"},
        {"binary", QByteArray("[a]\r\nk=\0\x01", 9), "不是文本文件"},
        {"not GBK", "[a]\r\nk=\x81\x20\r\n", "不是文本文件"},
        {"a line of no setting", "[a]\r\nk=1\r\nrm -rf\r\n", "第3行不是设置项"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.bytes);
        const QString problem = vt::text::settingsFileProblem(path(), 1024);
        if (*c.says == 0) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        } else {
            // Only the telling part of the message is compared, along with the file name, which
            // must appear in each report.
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(QStringLiteral("vsxut.dba"))) << problem.toStdString();
        }
    }
}

// vsxut.dba and notice.ini: defaults, lists, exit keys.
#include "orderlist/Settings.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "tests/support/ProgramFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vt::orderlist;

namespace {

// Checks how settings are read from and written to files in a temporary program folder. A test
// either seeds a file and compares what readStartupSettings or readList makes of it, or writes
// values and reads them back. Each test makes its own folder, so no settings pass between tests.
// The expected values pin down defaults, list lengths and numeric limits; fileBytes gives the raw
// content where the encoding on disk matters.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(SettingsFiles, MissingFileGivesTheDefaults)
{
    vt::test::TempProgramFolder folder;
    for (int ppi : {96, 120, 192}) {
        const StartupSettings s = readStartupSettings(settingsPath(folder.path()), ppi, 3);
        // The default height scales with the screen in whole numbers: 39 at 96 ppi, 48 at 120
        // (48.75 cut down) and 78 at 192.
        EXPECT_EQ(s.rowHeight, 39 * ppi / 96);
        EXPECT_EQ(s.keepDays, 1);
        EXPECT_EQ(s.jid, 1);
        EXPECT_EQ(s.f10rd, 1);
        EXPECT_EQ(s.f10ck3, 1);
        EXPECT_EQ(s.tmod, 0);
        // One width for each of the three columns asked for, 0 where nothing is stored.
        EXPECT_EQ(s.columnWidths, (QList<int>{0, 0, 0}));
        EXPECT_TRUE(s.serverName.isEmpty());
    }
    EXPECT_EQ(readLastNotice(folder.path()), 0);
}

TEST(SettingsFiles, NonNumbersReadAsDefaults)
{
    vt::test::TempProgramFolder folder;
    // Good values sit beside bad ones, so a bad number must fall back alone: jid=abc gives 1 while
    // tmod=1 is kept. With col0 absent and col1=55, the widths are 0 and 55.
    folder.writeFile("vsxut.dba", vt::text::toGbk("[pacid]\njid=abc\ntmod=1\n[grid]\nrowheight=x\ncol1=55\n"
                                                  "[rname]\nid=服务器\n"));
    const StartupSettings s = readStartupSettings(settingsPath(folder.path()), 96, 2);
    EXPECT_EQ(s.jid, 1);
    EXPECT_EQ(s.tmod, 1);
    EXPECT_EQ(s.rowHeight, 39);
    EXPECT_EQ(s.columnWidths, (QList<int>{0, 55}));
    EXPECT_EQ(s.serverName, QStringLiteral("服务器"));
}

TEST(SettingsFiles, ListsStopAtCountAndLeaveLeftovers)
{
    vt::test::TempProgramFolder folder;
    folder.writeFile("vsxut.dba",
                     vt::text::toGbk("[sec]\ncount=2\nitem0=中通\nitem1=圆通\nitem2=韵达\nitem3=申通\nitem4=EMS\n"));
    vt::text::IniFile ini(settingsPath(folder.path()));
    EXPECT_EQ(readList(ini, "sec"), (QStringList{"中通", "圆通"}));

    ExitSettings e;
    e.courierTabs = QStringList{"中通", "顺丰"};
    // Writing two tabs replaces item0 and item1 and leaves the later items in place. Readers must
    // therefore go by count, or 韵达, 申通 and EMS would come back as tabs.
    writeExitSettings(ini, e);
    EXPECT_EQ(readList(ini, "sec"), (QStringList{"中通", "顺丰"}));
    EXPECT_EQ(ini.readString("sec", "item4"), QStringLiteral("EMS"));
    // GBK on disk.
    EXPECT_TRUE(fileBytes(settingsPath(folder.path())).contains(vt::text::toGbk("顺丰")));
}

// A count is bounded by what its list holds: the items the section stores, at most kMaxListItems.
// A hostile count reads the stored items at once, a gap inside the list stays an empty entry.
TEST(SettingsFiles, ListCountsAreBoundedByWhatTheListHolds)
{
    vt::test::TempProgramFolder folder;
    // With count=3, item0, item2 and item3 give a, an empty entry and c; item3 lies past the
    // count. The 0x7fffffff case stops after item9999, making 1 + 9998 + 1 = 10000 entries. In the
    // last case ITEM1 matches whatever its letter case, the first of two equal keys wins, and
    // item01 is a different key.
    const struct {
        const char* file;
        QStringList items;
    } cases[] = {
        {"[secm]\ncount=2000000000\nitem0=包含-浙江\nitem1=不含-新疆\n", {"包含-浙江", "不含-新疆"}},
        {"[secm]\ncount=3\nitem0=a\nitem2=c\nitem3=d\n", {"a", "", "c"}},
        {"[secm]\ncount=0x7fffffff\nitem0=a\nitem9999=z\nitem10000=past\n",
         QStringList{"a"} + QStringList(9998, QString()) + QStringList{"z"}},
        {"[secm]\ncount=2\nITEM1=b\nitem01=no\nitem1=second\n", {"", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        folder.writeFile("vsxut.dba", vt::text::toGbk(QString::fromUtf8(c.file)));
        // Made after the file is written, so each case reads its own text.
        const vt::text::IniFile ini(settingsPath(folder.path()));
        EXPECT_EQ(readList(ini, "secm"), c.items);
    }
}

TEST(SettingsFiles, ExitKeysRoundTrip)
{
    vt::test::TempProgramFolder folder;
    ExitSettings e;
    e.keepDays = 3;
    e.tmod = 1;
    e.jid = 0;
    e.rowHeight = 80;
    e.columnWidths = {20, 61, 90};
    e.f10rd = 4;
    {
        // The writer's scope ends before the read, and the values come back through a fresh read
        // of the file.
        vt::text::IniFile ini(settingsPath(folder.path()));
        writeExitSettings(ini, e);
    }
    const StartupSettings s = readStartupSettings(settingsPath(folder.path()), 96, 4);
    EXPECT_EQ(s.keepDays, 3);
    EXPECT_EQ(s.tmod, 1);
    EXPECT_EQ(s.jid, 0);
    EXPECT_EQ(s.rowHeight, 80);
    // Three widths were saved but four columns are asked for, so the fourth reads as 0.
    EXPECT_EQ(s.columnWidths, (QList<int>{20, 61, 90, 0}));
    EXPECT_EQ(s.f10rd, 4);
    // Keys of windows that do not exist are not written.
    vt::text::IniFile ini(settingsPath(folder.path()));
    EXPECT_FALSE(ini.valueExists("secna", "radiog"));
    EXPECT_FALSE(ini.valueExists("secm", "count"));
    EXPECT_FALSE(ini.valueExists("pacid", "upd"));
}

TEST(SettingsFiles, LastNotice)
{
    vt::test::TempProgramFolder folder;
    // The number is handed over as text and comes back as an integer.
    writeLastNotice(folder.path(), "17");
    EXPECT_EQ(readLastNotice(folder.path()), 17);
}

} // namespace

// Numbers of an edited or damaged file that feed sums and sizes are kept in range.
TEST(SettingsFiles, HostileNumbersAreKeptInRange)
{
    // Each row runs three numbers through their limits. Days and row height never go below 1,
    // while a width may be 0. 0xffffffff as a row height ends at 1, not at the maximum, just as a
    // negative number does, whereas 0x7fffffff days is a large positive number and is cut to
    // kMaxKeepDays. The last row lies within the limits and passes unchanged.
    const struct {
        const char* days;
        const char* rowHeight;
        const char* width;
        int keepDays;
        int rowHeightRead;
        int widthRead;
    } cases[] = {
        {"2147483647", "2147483647", "2147483647", kMaxKeepDays, kMaxRowHeight, kMaxColumnWidth},
        {"-2147483648", "-5", "-7", 1, 1, 0},
        {"0", "0", "0", 1, 1, 0},
        {"0x7fffffff", "0xffffffff", "99999", kMaxKeepDays, 1, kMaxColumnWidth},
        {"30", "45", "120", 30, 45, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        vt::test::TempProgramFolder folder;
        folder.writeFile("vsxut.dba", QStringLiteral("[secm]\ndays=%1\n[grid]\nrowheight=%2\ncol0=%3\n")
                                          .arg(QString::fromLatin1(c.days), QString::fromLatin1(c.rowHeight),
                                               QString::fromLatin1(c.width))
                                          .toLatin1());
        const StartupSettings s = readStartupSettings(settingsPath(folder.path()), 96, 1);
        EXPECT_EQ(s.keepDays, c.keepDays);
        EXPECT_EQ(s.rowHeight, c.rowHeightRead);
        EXPECT_EQ(s.columnWidths, (QList<int>{c.widthRead}));
    }
}

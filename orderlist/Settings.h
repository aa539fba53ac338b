#pragma once
// The settings files: vsxut.dba (main options), notice.ini (last notice), temp.ini (share test).
// Every use opens its own IniFile; writes reach the disk at once.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt::text { class IniFile; }

namespace vt::orderlist {

QString settingsPath(const QString& programFolder);   // programFolder + "vsxut.dba"
QString noticePath(const QString& programFolder);     // programFolder + "notice.ini"
QString shareTestPath(const QString& programFolder, const QString& serverName); // <share root>server/Vantrel/temp.ini

// Lists: "count" plus "item0".."item<count-1>"; leftovers beyond count are ignored. A list holds
// at most kMaxListItems items, and a count past the last item stored reads no empty entries after it.
inline constexpr int kMaxListItems = 10000;
QStringList readList(const vt::text::IniFile& ini, const QString& section);
void writeList(vt::text::IniFile& ini, const QString& section, const QStringList& items);
// The list sections of vsxut.dba: courier tabs, saved province and area choices, filter words.
inline constexpr const char* kListSections[] = {"sec", "secm", "secms", "secl2"};
// A list whose count is past what a list holds, named with its section and count, in Chinese;
// empty when every list of the file is within it.
QString listCountProblem(const vt::text::IniFile& ini);

// Default grid row height for a screen density.
int defaultRowHeight(int ppi);
// Ranges of the numbers read at start: the keep-days box holds 1 to 99; a row or column wider
// than a screen many times over is a damaged file, and the grid's sums must not overflow.
inline constexpr int kMaxKeepDays = 99;
inline constexpr int kMaxRowHeight = 1000;
inline constexpr int kMaxColumnWidth = 10000;

// The keys the main window reads while it is created, with their defaults.
struct StartupSettings {
    int icsv = 0;
    int f10rd = 1;
    int f10ck2 = 0;
    int f10ck3 = 1;
    int f10m1 = 0;
    int f20rd = 0;
    int f2ck2 = 0;
    int f29ck1 = 0;
    int f1ck48 = 0;
    int tmod = 0;
    int rowHeight = 39;
    int keepDays = 1;
    int jid = 1;
    QList<int> columnWidths; // one per grid column asked for; <= 0 keeps the design width
    QString serverName;
};
StartupSettings readStartupSettings(const QString& path, int ppi, int columnCount);

// The keys written at exit, in the order they are written. A key whose source window or
// control does not exist in this run is left as it stands in the file (std::nullopt).
struct ExitSettings {
    std::optional<int> radiog;
    std::optional<QStringList> courierTabs;  // sec
    std::optional<QStringList> provinceLists; // secm
    std::optional<QStringList> areaLists;     // secms
    std::optional<int> keepDays;
    std::optional<int> upd;
    int icsv = 0;
    int f10rd = 1;
    int f10ck2 = 0;
    int f10ck3 = 1;
    int f10m1 = 0;
    int f2ck2 = 0;
    int tmod = 0;
    std::optional<int> f20rd;
    int rowHeight = 39;
    QList<int> columnWidths;
    int jid = 1;
};
// Writes the exit keys into ini (the caller may write more keys into it afterwards).
void writeExitSettings(vt::text::IniFile& ini, const ExitSettings& s);

// notice.ini [news] item
int readLastNotice(const QString& programFolder);
void writeLastNotice(const QString& programFolder, const QString& number);

} // namespace vt::orderlist

/*
 * Reads and writes the program's ini files: settings, list sections and the last notice number.
 * Lists are stored as a count with numbered item keys, and readList and writeList must agree on
 * that form. readStartupSettings fills in defaults and limits sizes, while writeExitSettings puts
 * values back under the same section and key names. A key renamed on one side would lose its value
 * at the next start.
 */
#include "orderlist/Settings.h"
#include "platform/text/IniFile.h"
#include "store/DatabaseFiles.h"

#include <QFileInfo>

#include <algorithm>

namespace vt::orderlist {

QString settingsPath(const QString& programFolder)
{
    // The name is appended directly, so the folder must end with a separator.
    return programFolder + QStringLiteral("vsxut.dba");
}

QString noticePath(const QString& programFolder)
{
    return programFolder + QStringLiteral("notice.ini");
}

QString shareTestPath(const QString& programFolder, const QString& serverName)
{
    return vt::store::serverFolder(programFolder, serverName) + QStringLiteral("temp.ini");
}

QStringList readList(const vt::text::IniFile& ini, const QString& section)
{
    // A count above the limit is cut to it here; listCountProblem reports the same case as text. A
    // missing, zero or negative count gives an empty list.
    const int count = std::min(ini.readInteger(section, QStringLiteral("count"), 0), kMaxListItems);
    if (count <= 0)
        return {};
    // The items are taken from the section's lines in one pass: a count past the last item the
    // file holds adds nothing but empty entries, and no more than a list holds.
    QStringList items;
    QList<bool> found;
    for (const QString& line : ini.readSectionValues(section)) {
        const qsizetype eq = line.indexOf(u'=');
        const QStringView name = QStringView(line).left(eq);
        if (!name.startsWith(QLatin1String("item"), Qt::CaseInsensitive))
            continue;
        const QStringView digits = name.mid(4);
        bool ok = false;
        // Comparing with the number written back rejects forms such as "item01", which toInt would
        // accept as 1.
        const int i = digits.toInt(&ok);
        // The key of item i is "item" + i in decimal, as the list is written.
        if (!ok || i < 0 || i >= count || digits != QString::number(i))
            continue;
        // The list grows only to the highest item found. With count=5 and only item0 and item2
        // present, it has three entries, the middle one empty.
        while (items.size() <= i) {
            items << QString(); // a missing item reads as an empty text
            found << false;
        }
        if (!found[i]) // the first key of a name counts, as a lookup finds it
            items[i] = line.mid(eq + 1);
        found[i] = true;
    }
    return items;
}

QString listCountProblem(const vt::text::IniFile& ini)
{
    // Reports the first section over the limit; an empty text means that none is.
    for (const char* section : kListSections) {
        const QString s = QString::fromLatin1(section);
        const int count = ini.readInteger(s, QStringLiteral("count"), 0);
        if (count > kMaxListItems)
            return QStringLiteral("设置文件%1中的“[%2] count=%3”超过了列表%4项的上限。")
                .arg(QFileInfo(ini.path()).fileName(), s)
                .arg(count)
                .arg(kMaxListItems);
    }
    return {};
}

void writeList(vt::text::IniFile& ini, const QString& section, const QStringList& items)
{
    for (int i = 0; i < items.size(); ++i)
        ini.writeString(section, QStringLiteral("item") + QString::number(i), items[i]);
    // Items of a longer earlier list are not removed here, but readList ignores every index from
    // count upwards.
    ini.writeInteger(section, QStringLiteral("count"), int(items.size()));
}

int defaultRowHeight(int ppi)
{
    // Multiplying first keeps the fraction until the end: 96 ppi gives 39, and 144 ppi gives 5616
    // / 96 = 58.
    return 39 * ppi / 96;
}

StartupSettings readStartupSettings(const QString& path, int ppi, int columnCount)
{
    const vt::text::IniFile ini(path);
    StartupSettings s;
    const QString pacid = QStringLiteral("pacid");
    s.icsv = ini.readInteger(pacid, "icsv", 0);
    s.f10rd = ini.readInteger(pacid, "f10rd", 1);
    s.f10ck2 = ini.readInteger(pacid, "f10ck2", 0);
    s.f10ck3 = ini.readInteger(pacid, "f10ck3", 1);
    s.f10m1 = ini.readInteger(pacid, "f10m1", 0);
    s.f20rd = ini.readInteger(pacid, "f20rd", 0);
    s.f2ck2 = ini.readInteger(pacid, "f2ck2", 0);
    s.f29ck1 = ini.readInteger(pacid, "f29ck1", 0);
    s.f1ck48 = ini.readInteger(pacid, "f1ck48", 0);
    s.tmod = ini.readInteger(pacid, "tmod", 0);
    // Sizes and day counts from the file are kept in range: a hand-edited value must neither
    // overflow what is computed from it nor make the list's rows or columns unusable.
    s.rowHeight = std::clamp(ini.readInteger("grid", "rowheight", defaultRowHeight(ppi)), 1, kMaxRowHeight);
    // Zero or a negative number of days becomes 1.
    s.keepDays = std::clamp(ini.readInteger("secm", "days", 1), 1, kMaxKeepDays);
    s.jid = ini.readInteger(pacid, "jid", 1);
    // Adds one width for each column in order, so the index matches the column; a missing key
    // reads as 0.
    for (int i = 0; i < columnCount; ++i)
        s.columnWidths << std::clamp(ini.readInteger("grid", QStringLiteral("col") + QString::number(i), 0), 0, kMaxColumnWidth);
    s.serverName = ini.readString("rname", "id", QString());
    return s;
}

void writeExitSettings(vt::text::IniFile& ini, const ExitSettings& s)
{
    const QString pacid = QStringLiteral("pacid");
    // The optional values are written only when set; otherwise the file keeps what it has.
    if (s.radiog)
        ini.writeInteger("secna", "radiog", *s.radiog);
    if (s.courierTabs)
        writeList(ini, "sec", *s.courierTabs);
    if (s.provinceLists)
        writeList(ini, "secm", *s.provinceLists);
    if (s.areaLists)
        writeList(ini, "secms", *s.areaLists);
    // This key shares its section with the province lists, whose own keys are count and the items.
    if (s.keepDays)
        ini.writeInteger("secm", "days", *s.keepDays);
    if (s.upd)
        ini.writeInteger(pacid, "upd", *s.upd);
    ini.writeInteger(pacid, "icsv", s.icsv);
    ini.writeInteger(pacid, "f10rd", s.f10rd);
    ini.writeInteger(pacid, "f10ck2", s.f10ck2);
    ini.writeInteger(pacid, "f10ck3", s.f10ck3);
    ini.writeInteger(pacid, "f10m1", s.f10m1);
    ini.writeInteger(pacid, "f2ck2", s.f2ck2);
    ini.writeInteger(pacid, "tmod", s.tmod);
    if (s.f20rd)
        ini.writeInteger(pacid, "f20rd", *s.f20rd);
    ini.writeInteger("grid", "rowheight", s.rowHeight);
    // Uses the same "col" + index keys that readStartupSettings reads back.
    for (int i = 0; i < s.columnWidths.size(); ++i)
        ini.writeInteger("grid", QStringLiteral("col") + QString::number(i), s.columnWidths[i]);
    ini.writeInteger(pacid, "jid", s.jid);
}

int readLastNotice(const QString& programFolder)
{
    // Gives 0 when no notice number has been stored.
    return vt::text::IniFile(noticePath(programFolder)).readInteger("news", "item", 0);
}

void writeLastNotice(const QString& programFolder, const QString& number)
{
    vt::text::IniFile ini(noticePath(programFolder));
    // The number is stored as the text given, while readLastNotice reads it as an integer.
    ini.writeString("news", "item", number);
}

} // namespace vt::orderlist

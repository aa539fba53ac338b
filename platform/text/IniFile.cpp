#include "platform/text/IniFile.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QMutex>
#include <QSaveFile>

namespace vt::text {

namespace {

// One read-modify-write at a time within the process.
QMutex& writeLock()
{
    static QMutex m;
    return m;
}

struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    QString raw;
    QString name;  // section or key name, trimmed
    QString value; // key value, trimmed
};

struct Content {
    QList<Line> lines;
    QString eol = QStringLiteral("\r\n");
};

Line parseLine(const QString& raw)
{
    Line l;
    l.raw = raw;
    const QString t = raw.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        const int close = t.indexOf(QLatin1Char(']'));
        l.kind = Line::Section;
        l.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return l;
    }
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return l;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return l;
    l.kind = Line::Key;
    l.name = t.left(eq).trimmed();
    l.value = t.mid(eq + 1).trimmed();
    return l;
}

Content load(const QString& path)
{
    Content c;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return c; // missing or unreadable: empty
    const QByteArray bytes = f.readAll();
    if (!bytes.contains("\r\n") && bytes.contains('\n'))
        c.eol = QStringLiteral("\n");
    QString text = fromGbk(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList raw = text.split(QLatin1Char('\n'));
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    for (const QString& r : raw)
        c.lines.append(parseLine(r));
    return c;
}

void save(const QString& path, const Content& c)
{
    QString text;
    for (const Line& l : c.lines) {
        text += l.raw;
        text += c.eol;
    }
    const QByteArray bytes = toGbk(text);
    QSaveFile f(path);
    // Settings hold passwords and keys: the file is the owner's alone, also when it replaces one
    // that others could read.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(bytes) != bytes.size() || !f.commit())
        throw IniFileError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Line range of the first section with this name: [header, end), header -1 when missing.
std::pair<int, int> findSection(const Content& c, const QString& section)
{
    int start = -1;
    for (int i = 0; i < c.lines.size(); ++i) {
        if (c.lines[i].kind != Line::Section)
            continue;
        if (start >= 0)
            return {start, i};
        if (same(c.lines[i].name, section))
            start = i;
    }
    return {start, static_cast<int>(c.lines.size())};
}

int findKey(const Content& c, const QString& section, const QString& key)
{
    const auto [start, end] = findSection(c, section);
    if (start < 0)
        return -1;
    for (int i = start + 1; i < end; ++i)
        if (c.lines[i].kind == Line::Key && same(c.lines[i].name, key))
            return i;
    return -1;
}

// A value must stay on its line.
QString oneLine(QString v)
{
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

} // namespace

IniFile::IniFile(const QString& path) : path_(path) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const Content c = load(path_);
    const int i = findKey(c, section, key);
    return i < 0 ? def : c.lines[i].value;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const QString s = readString(section, key, QString()).trimmed();
    if (s.isEmpty())
        return def;
    bool ok = false;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString hex = s.mid(2);
        if (hex.isEmpty() || hex.startsWith(QLatin1Char('+')) || hex.startsWith(QLatin1Char('-')))
            return def;
        const uint v = hex.toUInt(&ok, 16);
        return ok ? static_cast<int>(v) : def;
    }
    const int v = s.toInt(&ok, 10);
    return ok ? v : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    writeStrings(section, {{key, value}});
}

void IniFile::writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    QMutexLocker lock(&writeLock());
    Content c = load(path_);
    bool changed = false;
    for (const auto& [key, value] : values) {
        const QString line = key.trimmed() + QLatin1Char('=') + oneLine(value);
        const int k = findKey(c, section, key);
        if (k >= 0) {
            if (c.lines[k].raw == line)
                continue;
            c.lines[k] = parseLine(line);
        } else {
            const auto [start, end] = findSection(c, section);
            if (start < 0) {
                c.lines.append(parseLine(QLatin1Char('[') + section.trimmed() + QLatin1Char(']')));
                c.lines.append(parseLine(line));
            } else {
                // After the section's last non-blank line.
                int at = end;
                while (at > start + 1 && c.lines[at - 1].raw.trimmed().isEmpty())
                    --at;
                c.lines.insert(at, parseLine(line));
            }
        }
        changed = true;
    }
    if (changed)
        save(path_, c);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString& section) const
{
    return !readSection(section).isEmpty();
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return findKey(load(path_), section, key) >= 0;
}

QStringList IniFile::readSection(const QString& section) const
{
    const Content c = load(path_);
    const auto [start, end] = findSection(c, section);
    QStringList keys;
    if (start < 0)
        return keys;
    for (int i = start + 1; i < end; ++i)
        if (c.lines[i].kind == Line::Key)
            keys.append(c.lines[i].name);
    return keys;
}

QStringList IniFile::readSectionValues(const QString& section) const
{
    const Content c = load(path_);
    const auto [start, end] = findSection(c, section);
    QStringList out;
    if (start < 0)
        return out;
    for (int i = start + 1; i < end; ++i)
        if (c.lines[i].kind == Line::Key)
            out.append(c.lines[i].name + QLatin1Char('=') + c.lines[i].value);
    return out;
}

QStringList IniFile::readSections() const
{
    const Content c = load(path_);
    QStringList out;
    for (const Line& l : c.lines)
        if (l.kind == Line::Section)
            out.append(l.name);
    return out;
}

void IniFile::eraseSection(const QString& section)
{
    QMutexLocker lock(&writeLock());
    Content c = load(path_);
    bool changed = false;
    for (;;) {
        const auto [start, end] = findSection(c, section);
        if (start < 0)
            break;
        c.lines.remove(start, end - start);
        changed = true;
    }
    if (changed)
        save(path_, c);
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    QMutexLocker lock(&writeLock());
    Content c = load(path_);
    const int k = findKey(c, section, key);
    if (k < 0)
        return;
    c.lines.remove(k);
    save(path_, c);
}

} // namespace vt::text

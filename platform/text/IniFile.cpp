#include "platform/text/IniFile.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>

#include <memory>
#include <sys/stat.h>
#include <time.h>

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
    // Where the first section of each (case-folded) name starts and ends, and the line of the
    // first key of each name inside it: a lookup costs no walk through the file.
    QHash<QString, std::pair<int, int>> sections;
    QHash<QString, int> keys; // folded section + '\n' + folded key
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

QString folded(const QString& name)
{
    return name.toCaseFolded();
}

void index(Content& c)
{
    c.sections.clear();
    c.keys.clear();
    QString section;
    bool first = false; // inside the first section of its name
    for (int i = 0; i < c.lines.size(); ++i) {
        const Line& l = c.lines[i];
        if (l.kind == Line::Section) {
            if (first)
                c.sections[section].second = i;
            section = folded(l.name);
            first = !c.sections.contains(section);
            if (first)
                c.sections.insert(section, {i, int(c.lines.size())});
        } else if (l.kind == Line::Key && first) {
            c.keys.insert(section + u'\n' + folded(l.name), i); // insert keeps the first of a name
        }
    }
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
    c.lines.reserve(raw.size());
    for (const QString& r : raw)
        c.lines.append(parseLine(r));
    index(c);
    return c;
}

// What tells one version of a file from another without reading it. Every write of ours is a
// new file renamed over the old one (a new inode); another program's write changes the time
// of the change at least.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Stamp& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp stampOf(const QString& path)
{
    Stamp s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The settings files as last read, each with the stamp it had then. A file is read again only
// when its stamp changed, or when it was changed within the tick of the clock in which it was
// read (a later change in that tick could keep every part of the stamp).
struct Cached {
    Stamp stamp;
    bool trusted = false;
    std::shared_ptr<const Content> content;
};

QMutex& cacheLock()
{
    static QMutex m;
    return m;
}

QHash<QString, Cached>& cache()
{
    static QHash<QString, Cached> c;
    return c;
}

void remember(const QString& path, const Stamp& stamp, const timespec& readAt, std::shared_ptr<const Content> content)
{
    QMutexLocker lock(&cacheLock());
    QHash<QString, Cached>& files = cache();
    if (files.size() >= 64 && !files.contains(path))
        files.clear(); // a handful of settings files are in use; folders of earlier runs are not
    files.insert(path, {stamp, !stamp.exists || (before(stamp.mtime, readAt) && before(stamp.ctime, readAt)), std::move(content)});
}

timespec coarseNow()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return t;
}

// The file's content as it is on disk now.
std::shared_ptr<const Content> current(const QString& path)
{
    const timespec readAt = coarseNow();
    const Stamp stamp = stampOf(path);
    {
        QMutexLocker lock(&cacheLock());
        const auto it = cache().constFind(path);
        if (it != cache().constEnd() && it->trusted && it->stamp == stamp)
            return it->content;
    }
    auto content = std::make_shared<const Content>(load(path));
    remember(path, stamp, readAt, content);
    return content;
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

// Line range of the first section with this name: [header, end), header -1 when missing.
std::pair<int, int> findSection(const Content& c, const QString& section)
{
    return c.sections.value(folded(section), {-1, int(c.lines.size())});
}

int findKey(const Content& c, const QString& section, const QString& key)
{
    return c.keys.value(folded(section) + u'\n' + folded(key), -1);
}

// A value must stay on its line.
QString oneLine(QString v)
{
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

// Writes the changed content and keeps it as the file's current one.
void store(const QString& path, Content& c)
{
    index(c);
    const timespec writtenAt = coarseNow();
    save(path, c);
    remember(path, stampOf(path), writtenAt, std::make_shared<const Content>(std::move(c)));
}

} // namespace

QString settingsFileProblem(const QString& path, qint64 maxBytes)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("设置文件%1无法打开。").arg(name);
    if (f.size() > maxBytes)
        return QStringLiteral("设置文件%1有%2字节，超过了%3字节的上限。").arg(name).arg(f.size()).arg(maxBytes);
    const QByteArray bytes = f.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return QStringLiteral("设置文件%1超过了%2字节的上限。").arg(name).arg(maxBytes);
    QStringDecoder gbk("GB18030", QStringConverter::Flag::Stateless);
    const QString text = gbk.decode(bytes);
    if (bytes.contains('\0') || gbk.hasError())
        return QStringLiteral("设置文件%1不是文本文件。").arg(name);
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normal.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line l = parseLine(lines[i]);
        const QString t = lines[i].trimmed();
        if (l.kind == Line::Other && !t.isEmpty() && !t.startsWith(QLatin1Char(';')))
            return QStringLiteral("设置文件%1的第%2行不是设置项。").arg(name).arg(i + 1);
    }
    return {};
}

IniFile::IniFile(const QString& path) : path_(path) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const std::shared_ptr<const Content> c = current(path_);
    const int i = findKey(*c, section, key);
    return i < 0 ? def : c->lines[i].value;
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
    Content c = *current(path_);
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
        index(c);
        changed = true;
    }
    if (changed)
        store(path_, c);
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
    return findKey(*current(path_), section, key) >= 0;
}

QStringList IniFile::readSection(const QString& section) const
{
    const std::shared_ptr<const Content> c = current(path_);
    const auto [start, end] = findSection(*c, section);
    QStringList keys;
    if (start < 0)
        return keys;
    for (int i = start + 1; i < end; ++i)
        if (c->lines[i].kind == Line::Key)
            keys.append(c->lines[i].name);
    return keys;
}

QStringList IniFile::readSectionValues(const QString& section) const
{
    const std::shared_ptr<const Content> c = current(path_);
    const auto [start, end] = findSection(*c, section);
    QStringList out;
    if (start < 0)
        return out;
    for (int i = start + 1; i < end; ++i)
        if (c->lines[i].kind == Line::Key)
            out.append(c->lines[i].name + QLatin1Char('=') + c->lines[i].value);
    return out;
}

QStringList IniFile::readSections() const
{
    const std::shared_ptr<const Content> c = current(path_);
    QStringList out;
    for (const Line& l : c->lines)
        if (l.kind == Line::Section)
            out.append(l.name);
    return out;
}

void IniFile::eraseSection(const QString& section)
{
    QMutexLocker lock(&writeLock());
    Content c = *current(path_);
    bool changed = false;
    for (;;) {
        const auto [start, end] = findSection(c, section);
        if (start < 0)
            break;
        c.lines.remove(start, end - start);
        index(c);
        changed = true;
    }
    if (changed)
        store(path_, c);
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    QMutexLocker lock(&writeLock());
    Content c = *current(path_);
    const int k = findKey(c, section, key);
    if (k < 0)
        return;
    c.lines.remove(k);
    store(path_, c);
}

} // namespace vt::text

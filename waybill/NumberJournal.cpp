#include "waybill/NumberJournal.h"
#include "platform/text/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QSysInfo>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace vt::waybill {

namespace {

// After the database refused a write, the worker tries again after this pause.
constexpr auto kRetryPause = std::chrono::milliseconds(200);
// Commits come at most this often while the batch runs: each one syncs the disk, and a sync
// holds up the journal's appends on the batch's thread. The numbers are safe in the journal
// meanwhile; the end of the batch commits at once.
constexpr auto kCommitGap = std::chrono::milliseconds(100);

// A journal line: the mark "N1", the order's key, its trade number, the number it held, the
// number, the courier and the four codes, separated by tabs and ended by a newline. Values are
// UTF-8 with '%' and the control bytes (tab and newline among them) written as %XX, so a line
// splits at its tabs and each value decodes with QByteArray::fromPercentEncoding. A code the
// service did not send is an empty field; one it sent is written after a '='.
constexpr char kMark[] = "N1";
constexpr int kFields = 10;

void appendValue(QByteArray& out, QByteArray& utf8, QStringView v)
{
    QStringEncoder encode(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    utf8.resize(encode.requiredSpace(v.size()));
    const char* end = encode.appendToBuffer(utf8.data(), v);
    static const char hex[] = "0123456789ABCDEF";
    const char* plain = utf8.constData();
    for (const char* p = plain; p != end; ++p) {
        const uchar c = uchar(*p);
        if (c >= 0x20 && c != 0x7f && c != '%')
            continue;
        const char escaped[] = {'%', hex[c >> 4], hex[c & 15]};
        out.append(plain, p - plain).append(escaped, 3);
        plain = p + 1;
    }
    out.append(plain, end - plain);
}

void appendCode(QByteArray& out, QByteArray& utf8, const std::optional<QString>& v)
{
    out.append('\t');
    if (!v)
        return;
    out.append('=');
    appendValue(out, utf8, *v);
}

// The entry's line in `out`, whose buffer is kept; utf8 is scratch space.
void line(const JournalEntry& e, QByteArray& out, QByteArray& utf8)
{
    const ObtainedNumber& n = e.n;
    char id[24];
    const auto [idEnd, ec] = std::to_chars(id, id + sizeof id, e.id);
    out.resize(0);
    out.append(kMark).append('\t').append(id, idEnd - id);
    for (const QString* v : {&e.tid, &e.expected, &n.number, &n.courier}) {
        out.append('\t');
        appendValue(out, utf8, *v);
    }
    for (const std::optional<QString>* v : {&n.sortCode, &n.sortCodeId, &n.hub, &n.hubCode})
        appendCode(out, utf8, *v);
    out.append('\n');
}

std::optional<QString> text(const QJsonObject& o, const char* key)
{
    return o.contains(QLatin1String(key)) ? std::optional<QString>(o.value(QLatin1String(key)).toString()) : std::nullopt;
}

// A line as earlier versions wrote it: one JSON object.
std::optional<JournalEntry> jsonEntry(const QByteArray& l)
{
    const QJsonObject o = QJsonDocument::fromJson(l).object();
    if (o.isEmpty() || !o.contains(QLatin1String("number")))
        return std::nullopt;
    JournalEntry e;
    e.id = o.value("id").toString().toLongLong();
    e.tid = o.value("tid").toString();
    e.expected = o.value("was").toString();
    e.n = {o.value("number").toString(), o.value("courier").toString(), text(o, "sortCode"), text(o, "sortCodeId"),
           text(o, "hub"), text(o, "hubCode")};
    return e;
}

std::optional<JournalEntry> entry(const QByteArray& l)
{
    if (l.startsWith('{'))
        return jsonEntry(l);
    const QList<QByteArray> f = l.split('\t');
    if (f.size() != kFields || f[0] != kMark)
        return std::nullopt;
    auto value = [](const QByteArray& b) { return QString::fromUtf8(QByteArray::fromPercentEncoding(b)); };
    bool whole = true;
    auto code = [&](const QByteArray& b) -> std::optional<QString> {
        if (b.isEmpty())
            return std::nullopt;
        whole = whole && b.startsWith('=');
        return value(b.mid(1));
    };
    bool ok = false;
    JournalEntry e;
    e.id = f[1].toLongLong(&ok);
    e.tid = value(f[2]);
    e.expected = value(f[3]);
    e.n = {value(f[4]), value(f[5]), code(f[6]), code(f[7]), code(f[8]), code(f[9])};
    if (!ok || !whole)
        return std::nullopt;
    return e;
}

// The whole lines of a journal; a line cut short by a kill holds no whole number.
QList<JournalEntry> entriesOf(const QByteArray& bytes)
{
    QList<JournalEntry> out;
    // What follows the last newline was never finished.
    const QList<QByteArray> lines = bytes.left(bytes.lastIndexOf('\n') + 1).split('\n');
    for (const QByteArray& l : lines)
        if (const std::optional<JournalEntry> e = entry(l))
            out.append(*e);
    return out;
}

// Writes the entries in one transaction; each lands or not on its own. Throws DbError.
void writeAll(vt::db::Connection& c, NumberStore& store, const QList<JournalEntry>& entries, JournalReport& r)
{
    QList<UnstoredNumber> unstored;
    int stored = 0;
    {
        vt::db::Transaction t(c);
        for (const JournalEntry& e : entries) {
            const StoreResult s = e.shape.id == e.id ? store.storeOnShapeHeld(c, e.shape, e.expected, e.n)
                                                     : store.store(c, e.id, e.expected, e.n);
            if (s.stored())
                ++stored;
            else
                unstored.append({e, s});
        }
        t.commit();
    }
    r.stored += stored;
    r.unstored += unstored;
}

} // namespace

QString NumberJournal::journalPath(const QString& databasePath)
{
    // One journal per machine: in network mode several machines share the database's folder.
    return databasePath + QLatin1Char('.') + QSysInfo::machineHostName() + QStringLiteral(".numbers");
}

QString NumberJournal::unstoredPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("未保存的单号.txt"));
}

QString NumberJournal::describe(const UnstoredNumber& u)
{
    const QString order = u.entry.tid.isEmpty() ? QStringLiteral("（编号%1）").arg(u.entry.id) : u.entry.tid;
    if (u.result.kind == StoreResult::Taken)
        return QStringLiteral("订单%1等待期间已有单号%2（保留），本次获取的单号%3未保存")
            .arg(order, u.result.holding, u.entry.n.number);
    if (u.result.kind == StoreResult::Reshaped)
        return u.result.holding.isEmpty()
                   ? QStringLiteral("订单%1在等待期间已被拆分或合并（可能是其他电脑或下载所改），本次获取的单号%2未保存")
                         .arg(order, u.entry.n.number)
                   : QStringLiteral("订单%1在等待期间已被合并到订单%2（可能是其他电脑或下载所改），本次获取的单号%3未保存")
                         .arg(order, u.result.holding, u.entry.n.number);
    if (u.result.kind == StoreResult::Refused)
        return QStringLiteral("单号%1未能保存到订单%2").arg(u.entry.n.number, order);
    return QStringLiteral("订单%1已被删除，获取的单号%2未保存").arg(order, u.entry.n.number);
}

bool NumberJournal::keepUnstored(const QString& file, const QList<UnstoredNumber>& numbers)
{
    QStringList lines;
    for (const UnstoredNumber& u : numbers)
        lines << describe(u) + QStringLiteral("（%1）").arg(u.entry.n.courier);
    return keepLines(file, lines);
}

bool NumberJournal::keepLines(const QString& file, const QStringList& lines)
{
    if (lines.isEmpty() || file.isEmpty())
        return true;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray out;
    const QString now = vt::text::Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const QString& l : lines)
        out += (now + QLatin1Char(' ') + l + QLatin1Char('\n')).toUtf8();
    return f.write(out) == out.size() && f.flush();
}

QString NumberJournal::keepLate(const QString& file, const QString& whose, const QString& number, const QString& courier)
{
    const QString line = QStringLiteral("%1的单号%2在停止后才返回，未保存到订单").arg(whose, number);
    const bool kept = keepLines(file, {line + QStringLiteral("（%1）").arg(courier)});
    const QString where = QDir::toNativeSeparators(file);
    return line + QStringLiteral("。\n")
           + (kept ? QStringLiteral("该单号已记入“%1”。").arg(where) : QStringLiteral("该单号无法记入“%1”，请记下。").arg(where));
}

JournalReport NumberJournal::recover(vt::db::Connection& c, const QString& unstoredFile)
{
    JournalReport r;
    QFile f(journalPath(c.path()));
    if (!f.exists())
        return r;
    if (!f.open(QIODevice::ReadOnly))
        throw vt::db::DbError(QStringLiteral("单号记录无法读取。"), f.errorString());
    const QList<JournalEntry> entries = entriesOf(f.readAll());
    f.close();
    NumberStore store;
    try {
        writeAll(c, store, entries, r);
    } catch (const vt::db::DbError&) {
        store.release();
        throw;
    }
    store.release();
    // The journal goes only once the numbers it alone held are kept elsewhere.
    if (!keepUnstored(unstoredFile, r.unstored))
        throw vt::db::DbError(QStringLiteral("未保存的单号无法记入文件。"), unstoredFile);
    f.remove();
    return r;
}

NumberJournal::NumberJournal(const QString& databasePath, const QString& unstoredFile)
    : databasePath_(databasePath), unstoredFile_(unstoredFile), journal_(journalPath(databasePath))
{
    fd_ = ::open(QFile::encodeName(journal_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw vt::db::DbError(QStringLiteral("单号记录无法写入。"), qt_error_string(errno));
    worker_ = std::make_unique<std::thread>([this] { run(); });
}

NumberJournal::~NumberJournal()
{
    finish();
}

void NumberJournal::add(const JournalEntry& e)
{
    line(e, line_, utf8_);
    // One write: once it returns, the number survives the end of the process. The worker's
    // lock is not held meanwhile.
    qsizetype done = 0;
    while (done < line_.size()) {
        const ssize_t w = ::write(fd_, line_.constData() + done, size_t(line_.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            throw vt::db::DbError(QStringLiteral("单号记录无法写入。"), qt_error_string(w < 0 ? errno : ENOSPC));
        done += w;
    }
    std::lock_guard<std::mutex> g(m_);
    // The worker is woken only for the first number of a commit: waking it for each number
    // would cost the batch's thread a switch per order.
    const bool first = queue_.isEmpty();
    queue_.append(e);
    if (first)
        cv_.notify_one();
}

JournalReport NumberJournal::finish()
{
    if (finished_)
        return report_;
    finished_ = true;
    {
        std::lock_guard<std::mutex> g(m_);
        stopping_ = true;
    }
    cv_.notify_one();
    worker_->join();
    worker_.reset();
    ::close(fd_);
    fd_ = -1;
    // What the database refused stays in the journal, alone, for the next start.
    report_.pending = queue_;
    if (!keepUnstored(unstoredFile_, report_.unstored))
        report_.pending += [this] {
            QList<JournalEntry> all;
            for (const UnstoredNumber& u : report_.unstored)
                all.append(u.entry);
            return all;
        }();
    QFile file(journal_);
    if (report_.pending.isEmpty()) {
        file.remove();
    } else if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QByteArray out;
        for (const JournalEntry& e : report_.pending) {
            line(e, line_, utf8_);
            out += line_;
        }
        file.write(out);
        file.close();
    }
    return report_;
}

void NumberJournal::run()
{
    vt::db::Connection c;
    QString error;
    const bool open = c.open(databasePath_, &error);
    NumberStore store;
    bool failed = false, gaveUp = false;
    for (;;) {
        QList<JournalEntry> batch;
        bool last = false;
        {
            std::unique_lock<std::mutex> g(m_);
            if (failed)
                cv_.wait_for(g, kRetryPause, [this] { return stopping_; });
            else
                cv_.wait(g, [this] { return stopping_ || !queue_.isEmpty(); });
            // The numbers of the next tenth of a second go in with this one.
            if (!failed && !stopping_ && !queue_.isEmpty())
                cv_.wait_for(g, kCommitGap, [this] { return stopping_; });
            if (queue_.isEmpty() || gaveUp)
                break;
            batch.swap(queue_);
            last = stopping_;
        }
        // Every number that arrived meanwhile goes in with one commit.
        try {
            if (!open)
                throw vt::db::DbError(QStringLiteral("订单数据库无法打开。"), error);
            JournalReport r;
            writeAll(c, store, batch, r);
            std::unique_lock<std::mutex> g(m_);
            report_.stored += r.stored;
            report_.unstored += r.unstored;
            report_.failure.clear();
            failed = false;
        } catch (const vt::db::DbError& e) {
            // Kept in order for another attempt; once the batch has ended, for the next start.
            std::lock_guard<std::mutex> g(m_);
            queue_ = batch + queue_;
            report_.failure = e.message();
            failed = true;
            gaveUp = last;
        }
    }
    store.release();
}

} // namespace vt::waybill

/*
 * Copies the whole result of a statement into memory and serves it as rows with a cursor, typed
 * reads and edits that go back to the table by row id. open() prepares the statement, works out
 * which fields can be written and reads every row before it returns, so later reads work on memory
 * alone. Rows are appended to chunks and found through an order list; an edited row is appended
 * again and its list entry repointed. edit() or append() starts a change, setValue() collects
 * values, and post() writes them and reads the row back. Moving the cursor posts a pending change,
 * or drops an empty one. open(), post() and remove() hold the connection's mutex while they use
 * the database.
 */
#include "platform/db/Dataset.h"
#include "platform/db/DbInternal.h"
#include "platform/db/JetSql.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vt::db {

using namespace detail;

namespace {

// The type byte of a stored cell. KBig exists in storage alone: stored() hands it out as KText, so
// readers need to handle one kind of text.
enum Kind : quint8 { KNull, KInt, KReal, KText, KBig, KBlob };
// How a number in a column is to be read, taken from the column's declared type: the database
// itself delivers yes/no and date-time values as plain integers or reals.
enum ColKind : quint8 { CPlain, CBool, CDate };

// A short text's cell packs its position above these 24 bits and its length into them: position 5
// and length 3 give 5 << 24 | 3 = 83886083. That leaves 40 bits for the position.
constexpr quint64 kLenBits = 24;
constexpr quint64 kLenMask = (quint64(1) << kLenBits) - 1;
constexpr int kChunkRowsBits = 10;                 // rows are kept in chunks of 1024
constexpr quint32 kChunkRows = 1u << kChunkRowsBits;
constexpr int kBlockBits = 22;                     // text in blocks of 4 MB, never reallocated
constexpr quint64 kBlockSize = quint64(1) << kBlockBits;
// Must stay below both kLenMask and kBlockSize, since a text in a block has its length packed into
// the cell and is not split across blocks.
constexpr quint64 kSmallText = 1 << 16;            // longer texts are kept on their own

// Matches the declared type without regard to case. BIT and TIME must be the whole type, the other
// words may stand anywhere in it, so DATETIME is found through DATE.
ColKind colKindOf(const char* decl)
{
    // SQLite gives no declared type for an expression such as a sum or a function call; its values
    // are then returned as they are.
    if (!decl)
        return CPlain;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.contains("BOOL") || d == "BIT" || d.contains("YESNO") || d.contains("LOGICAL"))
        return CBool;
    if (d.contains("DATE") || d == "TIME" || d.contains("TIMESTAMP"))
        return CDate;
    return CPlain;
}

// A time of midnight is left out, so 2024-05-01 00:00:00 reads "2024-05-01". Milliseconds are not
// looked at. An invalid date gives an empty text.
QString dateText(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    const QTime t = dt.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return dt.toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One value as read: from the stored row or from a pending change.
struct Cell {
    Kind kind = KNull;
    qint64 i = 0;
    double d = 0;
    // Borrowed: points into a text block, into an entry of big, or into own. A cell from stored()
    // is good until the rows are cleared; copies of a converted cell share own's bytes, so the
    // pointer holds for them too.
    const char* p = nullptr;
    qint64 len = 0;
    QByteArray own;   // keeps converted pending text alive

    QString text() const { return QString::fromUtf8(p, len); }
};

// The rows' memory, in pieces allocated whole and freed together with the rows.
struct FreeMemory {
    // Both sources of row memory, malloc and posix_memalign, are released with free(), so one
    // deleter serves them.
    void operator()(char* p) const { std::free(p); }
};
using Memory = std::unique_ptr<char[], FreeMemory>;

constexpr size_t kSlabBits = 23; // rows of a large result are kept in 8 MB slabs
constexpr size_t kSlabSize = size_t(1) << kSlabBits;
constexpr size_t kHugePage = size_t(1) << 21;

// A slab for the rows of a large result. Fresh memory costs a page fault on its first touch of
// each 4 KB, which a virtual machine makes dear: the order list's 100,000 rows of 76 columns
// fill some 80 MB. A slab is aligned to 2 MB and asked of the kernel as huge pages (Linux,
// transparent huge pages in madvise mode): one fault per 2 MB.
Memory slab()
{
    void* p = nullptr;
    if (posix_memalign(&p, kHugePage, kSlabSize) != 0)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The result is not checked because this is advice: if the kernel declines, the slab works
    // with ordinary pages.
    madvise(p, kSlabSize, MADV_HUGEPAGE);
#endif
    return Memory(static_cast<char*>(p));
}

} // namespace

// Rows have two numbers. The physical number is the place in chunks and keys and does not change;
// the logical one is the index in order, which is what the cursor and record numbers use. Changing
// a row's text or removing a row alters order, and the old cells stay unused until clearRows().
struct Dataset::Impl {
    QString table;            // setTable
    Params params;

    // Shape of the open result.
    int ncols = 0;
    std::vector<int> resCol;  // visible field -> result column
    // Result column that holds the row id, hidden from the visible fields; -1 when the result has
    // none.
    int rkCol = -1;
    QStringList names;
    std::vector<ColKind> colKind;
    std::vector<QByteArray> origin;   // column of the base table it writes to, empty when none
    // Field name to field index, as written and in lower case. When a name occurs twice the first
    // field keeps it.
    QHash<QString, int> exact, lower;
    std::vector<int> byName;  // the first field of each name, in name order (rowOf)

    // Rows: physical storage, logical order through `order`.
    // Cells live in chunks of kChunkRows rows: a type byte and 8 bytes (number, or text
    // position << 24 | length) each. Texts go into append-only blocks, so nothing is copied
    // while the rows are read. The first chunk and the first block of texts are memory of their
    // own; a result that outgrows them takes the rest from slabs (slab()).
    struct Chunk {
        quint8* types = nullptr;
        quint64* data = nullptr;
    };
    std::vector<Chunk> chunks;
    // Row id per physical row, 0 when the result has no key column. It must grow together with
    // physRows, as post() and remove() look up the row to write here.
    std::vector<qint64> keys;
    std::vector<char*> blocks;
    std::vector<Memory> memory; // everything chunks and blocks point into
    size_t slabFree = 0;        // bytes left in the last slab
    char* slabNext = nullptr;
    quint64 arenaEnd = 0;     // next free text position (block << kBlockBits | offset)
    std::vector<QByteArray> big;
    std::vector<quint32> order;
    quint32 physRows = 0;

    // Zero-based index into order. During an insert it stays on the row that was current before,
    // so cancel() returns there.
    int cur = 0;
    bool eof = true, bof = true;

    enum State { Browse, Edit, Insert } state = Browse;
    // Pending values by field index. The map's fixed order matters: post() walks it once for the
    // column names and again for the bindings, and the two must line up.
    std::map<int, QVariant> changes;

    bool editable = false;
    QString baseTable;        // as written, may carry a schema
    QString writeTable;       // quoted for statements
    // Selects one row by row id, its only parameter, with the same columns in the same order as
    // the open statement, because readRow() uses the same column mapping for both.
    QString reread;

    // Drops rows and any pending change without writing it. chunks and blocks hold bare pointers
    // into memory, so they are emptied together with it.
    void clearRows()
    {
        chunks.clear(); blocks.clear(); keys.clear(); big.clear(); order.clear();
        memory.clear();
        slabFree = 0;
        slabNext = nullptr;
        keys.shrink_to_fit(); order.shrink_to_fit();
        arenaEnd = 0;
        physRows = 0;
        cur = 0;
        eof = bof = true;
        state = Browse;
        changes.clear();
    }

    // `bytes` of row memory: memory of its own for the first chunk and block of a result, from
    // slabs for a result that outgrows them (a piece larger than a slab gets its own).
    char* rowMemory(size_t bytes, bool large)
    {
        // Rounded up to a multiple of 64, 100 bytes becoming 128, so the next piece cut from a
        // slab starts aligned for the 8-byte cells.
        bytes = (bytes + 63) & ~size_t(63);
        if (!large || bytes > kSlabSize) {
            memory.emplace_back(static_cast<char*>(std::malloc(bytes)));
            if (!memory.back())
                throw std::bad_alloc();
            return memory.back().get();
        }
        // A piece that does not fit starts a new slab, and the rest of the old one stays unused.
        // An 8 MB slab holds two 4 MB text blocks.
        if (bytes > slabFree) {
            memory.push_back(slab());
            slabNext = memory.back().get();
            slabFree = kSlabSize;
        }
        char* p = slabNext;
        slabNext += bytes;
        slabFree -= bytes;
        return p;
    }

    void addChunk()
    {
        // At least one cell per row is reserved, because malloc(0) may return null, which
        // rowMemory() would take for exhausted memory.
        const size_t cells = size_t(kChunkRows) * size_t(qMax(ncols, 1));
        Chunk c;
        // Read before the chunk is added, so both pieces of the first chunk get memory of their
        // own. With 76 columns they take 622,592 and 77,824 bytes.
        const bool large = !chunks.empty();
        c.data = reinterpret_cast<quint64*>(rowMemory(cells * sizeof(quint64), large));
        c.types = reinterpret_cast<quint8*>(rowMemory(cells, large));
        chunks.push_back(c);
    }

    // Appends the row the statement stands on and returns its physical number. It does not touch
    // order: open() numbers the rows afterwards, and post() places the one it read back.
    quint32 readRow(sqlite3_stmt* st)
    {
        // Position inside the current chunk. Row 1024 gives 0, which means the last chunk is full,
        // or that there is none yet for row 0.
        const quint32 within = physRows & (kChunkRows - 1);
        if (within == 0)
            addChunk();
        const size_t base = size_t(within) * size_t(ncols);
        quint8* ty = chunks.back().types + base;
        quint64* da = chunks.back().data + base;
        for (int c = 0; c < ncols; ++c) {
            const int rc = resCol[c];
            // The type is asked before the value is fetched, since SQLite leaves the reported type
            // undefined once a column has been converted.
            switch (sqlite3_column_type(st, rc)) {
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(st, rc);
                ty[c] = KInt;
                std::memcpy(&da[c], &v, 8);
                break;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(st, rc);
                ty[c] = KReal;
                std::memcpy(&da[c], &v, 8);
                break;
            }
            case SQLITE_TEXT: {
                // The text is fetched before its length: sqlite3_column_bytes() then counts the
                // bytes of this UTF-8 form.
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, rc));
                const quint64 n = quint64(sqlite3_column_bytes(st, rc));
                if (n <= kSmallText) {
                    ty[c] = KText;
                    da[c] = (storeText(p, n) << kLenBits) | n;
                } else {
                    ty[c] = KBig;
                    // The cell holds the index in big instead of a position, with no length packed
                    // in; stored() takes the length from the entry.
                    da[c] = big.size();
                    big.emplace_back(p, qsizetype(n));
                }
                break;
            }
            case SQLITE_BLOB: {
                ty[c] = KBlob;
                da[c] = big.size();
                big.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, rc)), sqlite3_column_bytes(st, rc));
                break;
            }
            default:
                ty[c] = KNull;
                da[c] = 0;
                break;
            }
        }
        // Pushed for a result without a key as well, so that keys stays indexed by physical row.
        keys.push_back(rkCol >= 0 ? sqlite3_column_int64(st, rkCol) : 0);
        return physRows++;
    }

    // Copies a text of at most kSmallText bytes behind the last one and returns its position,
    // block number << 22 | offset. Blocks do not move, so positions and pointers handed out
    // earlier stay good.
    quint64 storeText(const char* p, quint64 n)
    {
        quint64 off = arenaEnd & (kBlockSize - 1);
        // A new block when the text does not fit, or when the last one was filled to its end
        // (the free position then names the block after it).
        if (blocks.empty() || (arenaEnd >> kBlockBits) != blocks.size() - 1 || off + n > kBlockSize) {
            // The tail of the block before it is left unused. At offset 4,194,300 a text of 10
            // bytes would end past 4,194,304, so it goes to offset 0 of the next block.
            blocks.push_back(rowMemory(kBlockSize, !blocks.empty()));
            arenaEnd = quint64(blocks.size() - 1) << kBlockBits;
            off = 0;
        }
        std::memcpy(blocks.back() + off, p, n);
        const quint64 at = arenaEnd;
        arenaEnd += n;
        return at;
    }

    // Reads a cell by physical row without copying its text. Row 1030 is chunk 1, row 6 in it; the
    // caller must pass a row and a field that exist.
    Cell stored(quint32 phys, int c) const
    {
        Cell r;
        const Chunk& ch = chunks[phys >> kChunkRowsBits];
        const size_t at = size_t(phys & (kChunkRows - 1)) * size_t(ncols) + size_t(c);
        r.kind = Kind(ch.types[at]);
        const quint64 v = ch.data[at];
        switch (r.kind) {
        case KInt: std::memcpy(&r.i, &v, 8); break;
        case KReal: std::memcpy(&r.d, &v, 8); break;
        case KText:
            // Undoes the packing of readRow(): the top bits are the block, the next 22 the offset,
            // the low 24 the length. 83886083 gives block 0, offset 5, length 3.
            r.p = blocks[v >> (kLenBits + kBlockBits)] + ((v >> kLenBits) & (kBlockSize - 1));
            r.len = qint64(v & kLenMask);
            break;
        case KBig:
            r.kind = KText;
            r.p = big[v].constData();
            r.len = big[v].size();
            break;
        case KBlob:
            r.p = big[v].constData();
            r.len = big[v].size();
            break;
        default: break;
        }
        return r;
    }

    // Brings a value given by the caller into the form of a stored cell, so the typed readers
    // treat pending and stored values alike. Texts and byte arrays are held in own, as the variant
    // may not outlive the call.
    static Cell fromVariant(const QVariant& v)
    {
        Cell r;
        switch (v.typeId()) {
        case QMetaType::UnknownType: case QMetaType::Nullptr:
            break;
        case QMetaType::Bool:
            r.kind = KInt; r.i = v.toBool() ? 1 : 0; break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
            r.kind = KInt; r.i = v.toLongLong(); break;
        case QMetaType::Double: case QMetaType::Float:
            r.kind = KReal; r.d = v.toDouble(); break;
        case QMetaType::QDateTime:
            // An invalid date-time leaves the cell null instead of turning into some day number.
            if (v.toDateTime().isValid()) { r.kind = KReal; r.d = toOleDate(v.toDateTime()); }
            break;
        case QMetaType::QByteArray:
            r.kind = KBlob; r.own = v.toByteArray(); r.p = r.own.constData(); r.len = r.own.size(); break;
        default:
            if (v.isNull())
                break;
            r.kind = KText; r.own = v.toString().toUtf8(); r.p = r.own.constData(); r.len = r.own.size(); break;
        }
        return r;
    }

    // Applies the column kind to numbers: in a yes/no column 1 and -1 both become true, in a date
    // column a number becomes a date-time. Text in such columns is returned as text, unconverted.
    QVariant toVariant(const Cell& x, int c) const
    {
        const ColKind ck = colKind[c];
        switch (x.kind) {
        case KInt:
            if (ck == CBool) return QVariant(x.i != 0);
            if (ck == CDate) return QVariant(fromOleDate(double(x.i)));
            return QVariant(qlonglong(x.i));
        case KReal:
            if (ck == CBool) return QVariant(x.d != 0);
            if (ck == CDate) return QVariant(fromOleDate(x.d));
            return QVariant(x.d);
        case KText: case KBig:
            return QVariant(x.text());
        case KBlob:
            return QVariant(QByteArray(x.p, x.len));
        default:
            return {};
        }
    }
};

Dataset::Dataset(Connection* conn) : d_(std::make_unique<Impl>()), conn_(conn) {}

Dataset::~Dataset() = default;

// Another connection closes the dataset, because the row ids it holds belong to the database they
// were read from. Setting the same connection again leaves the rows open.
void Dataset::setConnection(Connection* conn)
{
    if (conn != conn_)
        close();
    conn_ = conn;
}

// Parameters survive a change of statement; clearParams() removes them. The table name is emptied
// so that open() takes the path for SQL text.
void Dataset::setSql(const QString& jetSql)
{
    close();
    d_->table.clear();
    sql_ = jetSql;
}

void Dataset::setTable(const QString& table)
{
    close();
    d_->table = table;
    // open() builds its own statement from the table name; this text serves the messages that
    // quote the statement.
    sql_ = QStringLiteral("select * from ") + table;
}

// ":id" and "id" name the same parameter, while case counts. A value set again replaces the old
// one, and it takes effect at the next open() or requery().
void Dataset::setParam(const QString& name, const QVariant& value)
{
    auto bare = [](QString n) { return n.startsWith(u':') ? n.mid(1) : n; };
    for (auto& p : d_->params) {
        if (bare(p.first) == bare(name)) {
            p.second = value;
            return;
        }
    }
    d_->params.append({name, value});
}

void Dataset::clearParams() { d_->params.clear(); }

namespace {
// Splits at the first dot and quotes the table name alone: in ext1.order the schema ext1 stays as
// written. A dot in first place is taken as part of the name.
QString quotedTable(const QString& table)
{
    const int dot = table.indexOf(u'.');
    if (dot > 0)
        return table.left(dot) + u'.' + jet::quoteIdentifier(table.mid(dot + 1));
    return jet::quoteIdentifier(table);
}
QString tablePart(const QString& table)
{
    const int dot = table.indexOf(u'.');
    return dot > 0 ? table.mid(dot + 1) : table;
}
} // namespace

// Nothing is active until the last line, so a failure anywhere leaves the dataset closed. Two
// texts are prepared for: a keyed one that also selects the row id and allows writing, and a plain
// one to fall back on.
void Dataset::open()
{
    close();
    if (!conn_ || !conn_->isOpen())
        throw notOpen();
    Impl& d = *d_;
    // Held until the rows are read, so that other users of this mutex cannot replace the
    // connection's error text before it is fetched. The mutex is recursive, so a thread already
    // holding it can open a dataset.
    std::lock_guard lock(conn_->mutex_);
    sqlite3* db = conn_->handle();

    QString text;
    QString plain;
    d.editable = false;
    if (!d.table.isEmpty()) {
        const QString qt = quotedTable(d.table);
        // The row id travels as an extra first column under a name of its own, which the field
        // loop below recognises and hides.
        text = QStringLiteral("select rowid AS __rk, * from ") + qt + QStringLiteral(" order by rowid");
        plain = QStringLiteral("select * from ") + qt;
        d.editable = true;
        d.baseTable = d.table;
        d.reread = QStringLiteral("select rowid AS __rk, * from ") + qt + QStringLiteral(" where rowid=?");
    } else {
        plain = conn_->translate(sql_);
        // Decides from the translated text whether rows can be traced to one table, and if so
        // supplies the keyed statement and the one that reads a single row back.
        const jet::EditableSelect es = jet::editableSelect(plain);
        if (es.editable) {
            text = es.keyedSql;
            d.editable = true;
            d.baseTable = es.table;
            d.reread = es.rereadSql;
        } else {
            text = plain;
        }
    }

    Stmt s;
    try {
        s.prepare(db, text.toUtf8());
    } catch (const DbError&) {
        if (!d.editable)
            throw;
        // A view or a table without row ids: readable, not writable.
        d.editable = false;
        // A mistake in the statement itself fails here a second time, and this error reaches the
        // caller.
        s.prepare(db, plain.toUtf8());
    }
    // Cleared after the fallback, so that no table is left as a target for writing.
    if (!d.editable) {
        d.baseTable.clear();
        d.reread.clear();
    }
    d.writeTable = d.editable ? quotedTable(d.baseTable) : QString();
    // Binding waits until the choice between the keyed and the plain text is final, as bindings
    // belong to the prepared statement.
    bindParams(s.st, d.params);

    const int n = sqlite3_column_count(s.st);
    d.rkCol = -1;
    d.resCol.clear();
    d.names.clear();
    d.colKind.clear();
    d.origin.clear();
    d.exact.clear();
    d.lower.clear();
    // SQLite reports a column's table without its schema, so the comparison below needs the bare
    // name.
    const QString base = tablePart(d.baseTable);
    for (int c = 0; c < n; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(s.st, c));
        // Only the first such column of a keyed statement is hidden; another column of that name
        // stays an ordinary field.
        if (d.editable && d.rkCol < 0 && name == QLatin1String("__rk")) {
            d.rkCol = c;
            continue;
        }
        // From here field and result column numbers differ: with the key in column 0, field 0 is
        // column 1.
        const int f = int(d.resCol.size());
        d.resCol.push_back(c);
        d.names << name;
        d.colKind.push_back(colKindOf(sqlite3_column_decltype(s.st, c)));
        QByteArray origin;
        if (d.editable) {
            const char* t = sqlite3_column_table_name(s.st, c);
            // The real column behind an alias: for "price as p" it is price, which is what a write
            // must name. Expressions and columns of other tables get an empty origin, and
            // setValue() refuses them.
            const char* o = sqlite3_column_origin_name(s.st, c);
            if (t && o && QString::fromUtf8(t).compare(base, Qt::CaseInsensitive) == 0)
                origin = o;
        }
        d.origin.push_back(origin);
        if (!d.exact.contains(name))
            d.exact.insert(name, f);
        const QString low = name.toLower();
        if (!d.lower.contains(low))
            d.lower.insert(low, f);
    }
    // Without a row id there is nothing to address an update or delete with, so the result is
    // read-only.
    if (d.editable && d.rkCol < 0)
        d.editable = false;
    d.ncols = int(d.resCol.size());
    d.byName.clear();
    // Takes a field only if the exact lookup leads back to it, which leaves out later fields with
    // a repeated name.
    for (int f = 0; f < d.ncols; ++f)
        if (d.exact.value(d.names[f]) == f)
            d.byName.push_back(f);
    // The same ordering a map of QString keys uses; currentRow() relies on it when it adds each
    // field at the end.
    std::sort(d.byName.begin(), d.byName.end(), [&](int a, int b) { return d.names[a] < d.names[b]; });

    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
        d.readRow(s.st);
    if (rc != SQLITE_DONE) {
        // The error is copied before anything else is done with the connection, then the rows read
        // so far are dropped: a partial result is not shown.
        const DbError e = sqliteError(db);
        d.clearRows();
        throw e;
    }
    // At first logical and physical order agree; edits and removals make them differ.
    d.order.resize(d.physRows);
    for (quint32 i = 0; i < d.physRows; ++i)
        d.order[i] = i;
    // The cursor starts on the first row with bof set. An empty result has bof and eof both set.
    d.cur = 0;
    d.bof = true;
    d.eof = d.order.empty();
    active_ = true;
}

// A pending change is dropped, not written. The statement, table and parameters stay, so open()
// can run again.
void Dataset::close()
{
    d_->clearRows();
    d_->ncols = 0;
    d_->names.clear();
    d_->resCol.clear();
    d_->colKind.clear();
    d_->origin.clear();
    d_->exact.clear();
    d_->lower.clear();
    d_->byName.clear();
    active_ = false;
}

// Exchanges rows, parameters, table and statement without copying cells. Each object keeps its own
// connection, so a later post() goes through that one, and the row ids must mean the same rows
// there.
void Dataset::swapRows(Dataset& other)
{
    std::swap(d_, other.d_);
    std::swap(sql_, other.sql_);
    std::swap(active_, other.active_);
}

// Pending values are written before the rows are read anew, and a change without values is dropped
// so that no blank row is inserted.
void Dataset::requery()
{
    if (active_ && d_->state != Impl::Browse) {
        if (d_->changes.empty())
            cancel();
        else
            post();
    }
    // Remembered before open() resets the cursor. The place is kept by number, not by row: from
    // row 10 with 7 rows left it ends on row 7, and rows added ahead shift what it finds.
    const int r = recNo();
    open();
    if (r > 0 && recordCount() > 0)
        moveTo(qMin(r, recordCount()));
}

int Dataset::recordCount() const { return int(d_->order.size()); }

// Counts from 1, with 0 for no rows. A row being inserted has the number after the last one,
// though recordCount() does not include it until post().
int Dataset::recNo() const
{
    if (d_->state == Impl::Insert)
        return recordCount() + 1;
    return d_->order.empty() ? 0 : d_->cur + 1;
}

namespace {
void checkActive(bool active)
{
    if (!active)
        throw DbError(QStringLiteral("数据尚未打开。"), QStringLiteral("Dataset is not open"));
}
} // namespace

// Leaving the row writes a pending change, like a grid moving off an edited row.
#define VT_BROWSE_MODE()                                                     \
    do {                                                                     \
        if (d_->state != Impl::Browse) {                                     \
            if (d_->changes.empty()) cancel(); else post();                  \
        }                                                                    \
    } while (0)

bool Dataset::moveTo(int n)
{
    // Refused numbers leave a pending change alone: with 5 rows and an insert under way, moveTo(6)
    // returns false and the insert stays open.
    if (!active_ || n < 1 || n > recordCount())
        return false;
    VT_BROWSE_MODE();
    // Checked again because leaving the edited row may have run post(), which changes the list.
    if (n > recordCount())
        return false;
    d_->cur = n - 1;
    d_->eof = d_->bof = false;
    return true;
}

void Dataset::first()
{
    checkActive(active_);
    VT_BROWSE_MODE();
    d_->cur = 0;
    d_->bof = true;
    d_->eof = d_->order.empty();
}

// On the last row the cursor stays and eof is set, so a loop that tests eof(), reads and then
// calls next() sees each row once.
void Dataset::next()
{
    checkActive(active_);
    VT_BROWSE_MODE();
    if (d_->cur + 1 < recordCount()) {
        ++d_->cur;
        d_->bof = d_->eof = false;
    } else {
        d_->eof = true;
    }
}

void Dataset::prior()
{
    checkActive(active_);
    VT_BROWSE_MODE();
    if (d_->cur > 0) {
        --d_->cur;
        d_->bof = d_->eof = false;
    } else {
        d_->bof = true;
    }
}

// Sets eof at once although the cursor is on a row, unlike moveTo(recordCount()). currentRow()
// returns an empty map in this position, while value() and the typed readers still read the row.
void Dataset::last()
{
    checkActive(active_);
    VT_BROWSE_MODE();
    d_->cur = qMax(0, recordCount() - 1);
    d_->eof = true;
    d_->bof = d_->order.empty();
}

// A closed dataset is at both ends, so a loop over it ends without an error.
bool Dataset::eof() const { return !active_ || d_->eof; }

bool Dataset::bof() const { return !active_ || d_->bof; }

QStringList Dataset::fieldNames() const { return d_->names; }

// The exact spelling is tried first, so two fields differing only in case can both be reached; the
// lower-case lookup is the fallback. Returns -1 for an unknown name.
int Dataset::fieldIndex(const QString& name) const
{
    auto it = d_->exact.constFind(name);
    if (it != d_->exact.constEnd())
        return it.value();
    auto jt = d_->lower.constFind(name.toLower());
    return jt != d_->lower.constEnd() ? jt.value() : -1;
}

bool Dataset::hasField(const QString& name) const { return fieldIndex(name) >= 0; }

namespace {
int needField(const Dataset& ds, const QString& name)
{
    const int f = ds.fieldIndex(name);
    if (f < 0)
        throw DbError(QStringLiteral("找不到字段“%1”。").arg(name), QStringLiteral("Field not found"));
    return f;
}
} // namespace

// The current value of field f: a pending change, or the stored one.
#define VT_CELL(f)                                                                         \
    ([&]() -> Cell {                                                                       \
        if (d_->state != Impl::Browse) {                                                   \
            auto ch = d_->changes.find(f);                                                 \
            if (ch != d_->changes.end())                                                   \
                return Impl::fromVariant(ch->second);                                      \
            if (d_->state == Impl::Insert)                                                 \
                return Cell{};                                                             \
        }                                                                                  \
        if (d_->order.empty())                                                             \
            return Cell{};                                                                 \
        return d_->stored(d_->order[size_t(d_->cur)], f);                                  \
    }())

// A pending value comes back as setValue() kept it. Stored cells pass through toVariant(), which
// gives integers as 64-bit numbers and applies the column kind.
QVariant Dataset::value(const QString& field) const
{
    checkActive(active_);
    const int f = needField(*this, field);
    if (d_->state != Impl::Browse) {
        auto ch = d_->changes.find(f);
        if (ch != d_->changes.end())
            return ch->second;
    }
    return d_->toVariant(VT_CELL(f), f);
}

// Record numbers count from 1, fields from 0. It reads stored cells without moving the cursor, so
// pending changes do not show, and anything out of range gives an invalid variant instead of an
// error.
QVariant Dataset::valueAt(int recNo, int field) const
{
    if (!active_ || recNo < 1 || recNo > recordCount() || field < 0 || field >= d_->ncols)
        return {};
    return d_->toVariant(d_->stored(d_->order[size_t(recNo - 1)], field), field);
}

// A field not yet set in a new row counts as null. An empty text does not.
bool Dataset::isNull(const QString& field) const
{
    checkActive(active_);
    return VT_CELL(needField(*this, field)).kind == KNull;
}

QString Dataset::asString(const QString& field) const
{
    checkActive(active_);
    const int f = needField(*this, field);
    const Cell c = VT_CELL(f);
    const ColKind ck = d_->colKind[f];
    switch (c.kind) {
    case KInt:
        if (ck == CBool) return c.i ? QStringLiteral("True") : QStringLiteral("False");
        if (ck == CDate) return dateText(fromOleDate(double(c.i)));
        return QString::number(c.i);
    case KReal:
        if (ck == CBool) return c.d != 0 ? QStringLiteral("True") : QStringLiteral("False");
        if (ck == CDate) return dateText(fromOleDate(c.d));
        // Fifteen significant digits hide the rounding noise of binary fractions: 0.1 + 0.2 reads
        // "0.3".
        return QString::number(c.d, 'g', 15);
    case KText: case KBig:
        return c.text();
    case KBlob:
        return QString::fromUtf8(c.p, c.len);
    default:
        return {};
    }
}

qint64 Dataset::asInteger(const QString& field) const
{
    checkActive(active_);
    const Cell c = VT_CELL(needField(*this, field));
    switch (c.kind) {
    case KInt: return c.i;
    // Rounds under the current floating-point mode, by default halves to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4.
    case KReal: return qint64(std::nearbyint(c.d));
    case KText: {
        // A text is tried as a whole number first, which keeps long numbers exact, then as a
        // decimal: " 2.5 " gives 2. Text that is no number gives 0, as null does.
        const QString t = c.text().trimmed();
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok)
            return v;
        const double d = t.toDouble(&ok);
        return ok ? qint64(std::nearbyint(d)) : 0;
    }
    default: return 0;
    }
}

double Dataset::asFloat(const QString& field) const
{
    checkActive(active_);
    const Cell c = VT_CELL(needField(*this, field));
    switch (c.kind) {
    case KInt: return double(c.i);
    case KReal: return c.d;
    case KText: return c.text().trimmed().toDouble();
    default: return 0;
    }
}

bool Dataset::asBoolean(const QString& field) const
{
    checkActive(active_);
    const Cell c = VT_CELL(needField(*this, field));
    switch (c.kind) {
    case KInt: return c.i != 0;
    case KReal: return c.d != 0;
    case KText: return textToBoolean(c.text());
    default: return false;
    }
}

QDateTime Dataset::asDateTime(const QString& field) const
{
    checkActive(active_);
    const Cell c = VT_CELL(needField(*this, field));
    switch (c.kind) {
    case KInt: return fromOleDate(double(c.i));
    case KReal: return fromOleDate(c.d);
    case KText: {
        // A text that reads as a number is taken as a day count: "45000.5" is noon on 2023-03-15.
        // Other text goes to parseDateText().
        const QString t = c.text();
        bool ok = false;
        const double d = t.trimmed().toDouble(&ok);
        return ok ? fromOleDate(d) : parseDateText(t);
    }
    default: return {};
    }
}

// Calling it again while a change is open keeps the values set so far. With no rows it starts an
// insert, so the caller can set values either way.
void Dataset::edit()
{
    checkActive(active_);
    if (d_->state != Impl::Browse)
        return;
    if (!d_->editable)
        throw DbError(QStringLiteral("这些数据不能修改。"), QStringLiteral("Dataset cannot be modified: ") + sql_);
    if (d_->order.empty()) {
        append();
        return;
    }
    d_->changes.clear();
    d_->state = Impl::Edit;
}

void Dataset::append()
{
    checkActive(active_);
    if (!d_->editable)
        throw DbError(QStringLiteral("这些数据不能修改。"), QStringLiteral("Dataset cannot be modified: ") + sql_);
    // A change still open on another row is written first; if that fails, the error leaves the old
    // change in place and no insert starts.
    VT_BROWSE_MODE();
    d_->changes.clear();
    d_->state = Impl::Insert;
    // Clears eof so that currentRow() shows the new row even when the dataset was empty.
    d_->eof = d_->bof = false;
}

// Collects a value in memory; the database sees it at post(). A refused value throws before the
// map is touched, so earlier pending values remain.
void Dataset::setValue(const QString& field, const QVariant& value)
{
    checkActive(active_);
    if (d_->state == Impl::Browse)
        throw DbError(QStringLiteral("数据不在编辑状态。"), QStringLiteral("Dataset not in edit or insert mode"));
    const int f = needField(*this, field);
    if (d_->origin[size_t(f)].isEmpty())
        throw DbError(QStringLiteral("字段“%1”不能修改。").arg(field), QStringLiteral("Field cannot be modified"));
    QVariant v = value;
    // Null stays null. Text follows Qt's rule: empty, "0" and "false" in any case are false, and
    // any other text is true.
    if (d_->colKind[size_t(f)] == CBool && v.isValid() && !v.isNull()) {
        v = QVariant(v.toBool());
    } else if (d_->colKind[size_t(f)] == CDate && v.typeId() == QMetaType::QString) {
        // Date-time columns hold numbers; a date text is converted as the field would.
        bool ok = false;
        const double num = v.toString().trimmed().toDouble(&ok);
        if (ok) {
            v = QVariant(num);
        } else if (v.toString().trimmed().isEmpty()) {
            // Blank text in a date column means no date and is kept as null.
            v = QVariant();
        } else {
            const QDateTime dt = parseDateText(v.toString());
            if (!dt.isValid())
                throw DbError(QStringLiteral("“%1”不是有效的日期时间。").arg(v.toString()));
            v = QVariant(dt);
        }
    }
    d_->changes[f] = v;
}

// Writes the pending change, then replaces the cached row with what the table now holds. If the
// write fails, state and values are kept, so the caller can correct them or call cancel().
void Dataset::post()
{
    checkActive(active_);
    Impl& d = *d_;
    if (d.state == Impl::Browse)
        return;
    // An edit without values needs no statement. An insert without values goes on and creates a
    // row of defaults when post() is called directly.
    if (d.state == Impl::Edit && d.changes.empty()) {
        d.state = Impl::Browse;
        return;
    }
    // Covers the write, the two calls that ask about it and the read back. An insert by another
    // user of this mutex in between would change what sqlite3_last_insert_rowid() returns.
    std::lock_guard lock(conn_->mutex_);
    sqlite3* db = conn_->handle();
    if (!db)
        throw notOpen();
    QString sql;
    if (d.state == Impl::Edit) {
        sql = QStringLiteral("UPDATE ") + d.writeTable + QStringLiteral(" SET ");
        bool firstCol = true;
        // For values in fields 2 and 5 of row id 7 the text has three marks: two in SET and one in
        // WHERE. The bindings below fill them as 1, 2 and 3, the last being 7.
        for (const auto& ch : d.changes) {
            if (!firstCol)
                sql += u',';
            firstCol = false;
            sql += jet::quoteIdentifier(QString::fromUtf8(d.origin[size_t(ch.first)])) + QStringLiteral("=?");
        }
        sql += QStringLiteral(" WHERE rowid=?");
    } else if (d.changes.empty()) {
        // SQL has no INSERT with an empty column list, hence the separate form.
        sql = QStringLiteral("INSERT INTO ") + d.writeTable + QStringLiteral(" DEFAULT VALUES");
    } else {
        QString cols, marks;
        for (const auto& ch : d.changes) {
            if (!cols.isEmpty()) {
                cols += u',';
                marks += u',';
            }
            cols += jet::quoteIdentifier(QString::fromUtf8(d.origin[size_t(ch.first)]));
            marks += u'?';
        }
        sql = QStringLiteral("INSERT INTO ") + d.writeTable + QStringLiteral(" (") + cols + QStringLiteral(") VALUES (")
            + marks + u')';
    }
    qint64 key = 0;
    {
        Stmt s;
        s.prepare(db, sql.toUtf8());
        int i = 1;
        for (const auto& ch : d.changes)
            bindValue(s.st, i++, ch.second);
        if (d.state == Impl::Edit) {
            // From cursor to physical row to row id. After the loop i is the number of the mark in
            // WHERE.
            key = d.keys[d.order[size_t(d.cur)]];
            sqlite3_bind_int64(s.st, i, key);
        }
        if (sqlite3_step(s.st) != SQLITE_DONE)
            fail(db);
        // An update that finds no row is a success to SQLite, so a row deleted meanwhile shows
        // only in this count, which must be read before another statement changes it.
        if (d.state == Impl::Edit && sqlite3_changes(db) == 0)
            throw DbError(QStringLiteral("要修改的记录已不存在。"), QStringLiteral("The row to update no longer exists"));
        if (d.state == Impl::Insert)
            key = sqlite3_last_insert_rowid(db);
    }
    // Read the row back so that defaults, row ids and conversions show.
    Stmt r;
    r.prepare(db, d.reread.toUtf8());
    sqlite3_bind_int64(r.st, 1, key);
    const int rc = sqlite3_step(r.st);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            fail(db);
        throw DbError(QStringLiteral("写入的记录无法读回。"), QStringLiteral("The written row cannot be read back"));
    }
    // Stored as a new physical row, since the texts may have grown and blocks are append-only.
    const quint32 phys = d.readRow(r.st);
    if (d.state == Impl::Edit) {
        // The list now points to the new cells; the old ones stay unused until the rows are
        // cleared.
        d.order[size_t(d.cur)] = phys;
    } else {
        // A new row goes to the end of the list whatever the statement's sort order; requery()
        // puts it in its place.
        d.order.push_back(phys);
        d.cur = int(d.order.size()) - 1;
    }
    d.state = Impl::Browse;
    d.changes.clear();
    d.eof = d.bof = false;
}

// Touches memory alone. The cursor was not moved by edit() or append(), so it is still on the
// earlier row.
void Dataset::cancel()
{
    d_->state = Impl::Browse;
    d_->changes.clear();
}

void Dataset::remove()
{
    checkActive(active_);
    Impl& d = *d_;
    // A row not yet written is just dropped; the stored row under the cursor is not deleted.
    if (d.state == Impl::Insert) {
        cancel();
        return;
    }
    // Values pending on the row are discarded first, as writing them just before the delete would
    // serve nothing.
    cancel();
    if (!d.editable)
        throw DbError(QStringLiteral("这些数据不能修改。"), QStringLiteral("Dataset cannot be modified: ") + sql_);
    if (d.order.empty())
        throw DbError(QStringLiteral("没有可删除的记录。"), QStringLiteral("Cannot delete from an empty dataset"));
    {
        std::lock_guard lock(conn_->mutex_);
        sqlite3* db = conn_->handle();
        Stmt s;
        s.prepare(db, (QStringLiteral("DELETE FROM ") + d.writeTable + QStringLiteral(" WHERE rowid=?")).toUtf8());
        sqlite3_bind_int64(s.st, 1, d.keys[d.order[size_t(d.cur)]]);
        // The count of deleted rows is not looked at: a row already gone from the table passes and
        // leaves the list as well.
        if (sqlite3_step(s.st) != SQLITE_DONE)
            fail(db);
    }
    // Only the list entry goes. The cursor's index then names the following row, or, after the
    // last of 3 rows (index 2), is set back to 1.
    d.order.erase(d.order.begin() + d.cur);
    if (d.cur >= int(d.order.size()))
        d.cur = qMax(0, int(d.order.size()) - 1);
    d.eof = d.bof = d.order.empty();
}

bool Dataset::editing() const { return d_->state != Impl::Browse; }

// Lays values over the current row in memory without any statement, for a caller that has changed
// the table by other means. Fields that setValue() refuses are accepted, and date texts are stored
// as text. If a field is named twice, the later value wins.
void Dataset::refreshRow(const Params& values)
{
    checkActive(active_);
    Impl& d = *d_;
    if (d.state != Impl::Browse)
        throw DbError(QStringLiteral("数据正在编辑。"), QStringLiteral("Dataset is being edited"));
    if (d.order.empty())
        throw DbError(QStringLiteral("没有当前记录。"), QStringLiteral("No current row"));
    // All names are looked up and values converted before the row is built, so an unknown field
    // throws with the row unchanged.
    std::vector<std::pair<int, Cell>> cells;
    for (const auto& v : values)
        cells.emplace_back(needField(*this, v.first), Impl::fromVariant(v.second));
    // A new physical row: the old cells (texts stay where they are), the new values over them.
    const quint32 old = d.order[size_t(d.cur)];
    const quint32 within = d.physRows & (kChunkRows - 1);
    if (within == 0)
        d.addChunk();
    // Taken after addChunk(), which may move the chunk list and would leave an earlier reference
    // dangling.
    const Impl::Chunk& from = d.chunks[old >> kChunkRowsBits];
    const size_t src = size_t(old & (kChunkRows - 1)) * size_t(d.ncols);
    quint8* ty = d.chunks.back().types + size_t(within) * size_t(d.ncols);
    quint64* da = d.chunks.back().data + size_t(within) * size_t(d.ncols);
    // Text cells are positions or indexes, so old and new row share the same bytes.
    std::memcpy(ty, from.types + src, size_t(d.ncols));
    std::memcpy(da, from.data + src, size_t(d.ncols) * 8);
    for (const auto& [c, x] : cells) {
        switch (x.kind) {
        case KInt: ty[c] = KInt; std::memcpy(&da[c], &x.i, 8); break;
        case KReal: ty[c] = KReal; std::memcpy(&da[c], &x.d, 8); break;
        case KText:
            if (quint64(x.len) <= kSmallText) {
                ty[c] = KText;
                da[c] = (d.storeText(x.p, quint64(x.len)) << kLenBits) | quint64(x.len);
            } else {
                ty[c] = KBig;
                da[c] = d.big.size();
                d.big.emplace_back(x.p, qsizetype(x.len));
            }
            break;
        case KBlob:
            ty[c] = KBlob;
            da[c] = d.big.size();
            d.big.emplace_back(x.p, qsizetype(x.len));
            break;
        default: ty[c] = KNull; da[c] = 0; break;
        }
    }
    // The copy keeps its row id, so a later post() or remove() still reaches the same table row.
    d.keys.push_back(d.keys[old]);
    d.order[size_t(d.cur)] = d.physRows++;
}

// Sets one number, or null, in many rows of memory; the table is not written. Dates and booleans
// count as numbers here, while a text is refused even if it reads as one.
void Dataset::refreshColumn(const QString& field, const QVariant& value, const QVector<int>& recNos)
{
    checkActive(active_);
    Impl& d = *d_;
    if (d.state != Impl::Browse)
        throw DbError(QStringLiteral("数据正在编辑。"), QStringLiteral("Dataset is being edited"));
    const int c = needField(*this, field);
    const Cell x = Impl::fromVariant(value);
    quint64 bits = 0;
    if (x.kind == KInt)
        std::memcpy(&bits, &x.i, 8);
    else if (x.kind == KReal)
        std::memcpy(&bits, &x.d, 8);
    else if (x.kind != KNull)
        throw DbError(QStringLiteral("只能直接写入数字。"), QStringLiteral("Not a number"));
    // A number takes no text: the cell is overwritten where it stands.
    for (const int r : recNos) {
        // Record numbers outside the list are skipped without an error.
        if (r < 1 || r > recordCount())
            continue;
        const quint32 phys = d.order[size_t(r - 1)];
        Impl::Chunk& ch = d.chunks[phys >> kChunkRowsBits];
        // With 76 columns, physical row 1030 and field 2, this is 6 * 76 + 2 = cell 458 of chunk
        // 1.
        const size_t at = size_t(phys & (kChunkRows - 1)) * size_t(d.ncols) + size_t(c);
        ch.types[at] = x.kind;
        ch.data[at] = bits;
    }
}

// Gives the row with pending values in place of stored ones. In a row being inserted, fields not
// set yet are present with invalid variants.
QVariantMap Dataset::currentRow() const
{
    if (!active_ || eof())
        return QVariantMap();
    // Fields go in by name order, each at the end of the map: no search per field. The map is
    // built bare and handed over whole, without the shared map's checks on every insert.
    std::map<QString, QVariant> r;
    const bool edited = d_->state != Impl::Browse;
    for (const int f : d_->byName) {
        const auto ch = edited ? d_->changes.find(f) : d_->changes.end();
        if (ch != d_->changes.end())
            r.emplace_hint(r.end(), d_->names[f], ch->second);
        else
            r.emplace_hint(r.end(), d_->names[f], d_->toVariant(VT_CELL(f), f));
    }
    return QVariantMap(std::move(r));
}

QVariantMap rowOf(const Dataset& q)
{
    return q.currentRow();
}

bool Dataset::locate(const QString& field, const QVariant& value)
{
    return locate(QStringList{field}, QVariantList{value});
}

// Searches from the first row on and moves to the first one where every field matches. Without a
// match the cursor stays, but a change that was pending has been written or dropped by then.
bool Dataset::locate(const QStringList& fields, const QVariantList& values)
{
    checkActive(active_);
    if (fields.size() != values.size() || fields.isEmpty())
        throw DbError(QStringLiteral("查找条件有误。"), QStringLiteral("locate: fields and values differ in number"));
    VT_BROWSE_MODE();
    struct Needle {
        int f;
        bool null;
        QByteArray text;
        bool hasNum;
        double num;
        bool isInt;
        qint64 i;
    };
    std::vector<Needle> needles;
    for (int k = 0; k < fields.size(); ++k) {
        const QVariant& v = values[k];
        // A null value matches null cells and nothing else.
        Needle n{needField(*this, fields[k]), !v.isValid() || v.isNull(), {}, false, 0, false, 0};
        if (!n.null) {
            switch (v.typeId()) {
            case QMetaType::QDateTime:
                n.hasNum = true;
                n.num = toOleDate(v.toDateTime());
                n.text = dateText(v.toDateTime()).toUtf8();
                break;
            case QMetaType::Bool:
                n.hasNum = n.isInt = true;
                n.i = v.toBool() ? 1 : 0;
                n.num = double(n.i);
                n.text = QByteArray::number(n.i);
                break;
            default: {
                // The value is kept as text and, where it reads as one, as a number, since the
                // type of a cell may differ from row to row: "12" finds both the integer 12 and
                // the text "12".
                n.text = v.toString().toUtf8();
                bool ok = false;
                n.i = v.toLongLong(&ok);
                if (ok) {
                    n.hasNum = n.isInt = true;
                    n.num = double(n.i);
                } else {
                    n.num = v.toDouble(&ok);
                    n.hasNum = ok;
                }
                break;
            }
            }
        }
        needles.push_back(std::move(n));
    }
    const Impl& d = *d_;
    for (size_t r = 0; r < d.order.size(); ++r) {
        bool all = true;
        for (const Needle& n : needles) {
            const Cell c = d.stored(d.order[r], n.f);
            bool hit = false;
            switch (c.kind) {
            case KNull: hit = n.null; break;
            case KInt:
                // Whole numbers are compared as integers, because a double cannot tell neighbours
                // apart beyond 2^53.
                hit = !n.null && n.hasNum && (n.isInt ? c.i == n.i : double(c.i) == n.num);
                // A yes/no column also takes the words asString() returns: "True" finds a nonzero
                // cell, "False" a zero one.
                if (!hit && !n.null && d.colKind[size_t(n.f)] == CBool && !n.hasNum)
                    hit = QVariant(n.text).toBool() == (c.i != 0);
                break;
            case KReal:
                // Date columns compare what oleToMs() makes of both numbers, not the raw doubles.
                if (!n.null && n.hasNum)
                    hit = d.colKind[size_t(n.f)] == CDate ? oleToMs(c.d) == oleToMs(n.num) : c.d == n.num;
                break;
            case KText: case KBig: case KBlob:
                // Text must agree byte for byte, so case counts. The zero-length test keeps
                // memcmp() away from empty buffers.
                hit = !n.null && c.len == n.text.size() && (c.len == 0 || std::memcmp(c.p, n.text.constData(), size_t(c.len)) == 0);
                break;
            }
            if (!hit) {
                all = false;
                break;
            }
        }
        if (all) {
            d_->cur = int(r);
            d_->eof = d_->bof = false;
            return true;
        }
    }
    return false;
}

// While open, names the table that edits go to, and is empty for a read-only result. While closed,
// it is the name given to setTable().
QString Dataset::baseTable() const
{
    if (active_)
        return d_->editable ? d_->baseTable : QString();
    return d_->table;
}

} // namespace vt::db

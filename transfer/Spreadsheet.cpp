#include "transfer/Spreadsheet.h"

#include "platform/text/ByteOrderMark.h"
#include "platform/text/Gbk.h"
#include "transfer/FixedFormat.h"
#include "transfer/ImportText.h"
#include "transfer/PlatformReport.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <QTextTable>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <freexl.h>
#include <zip.h>

#include <memory>

namespace vt::transfer {

namespace {

using ZipArchive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// One entry of the archive (found by name regardless of case) read as a stream: the XML reader
// takes it a block at a time and no copy of the entry is held. The stream ends early, with the
// reason kept, past kMaxSheetXmlBytes, at a text between two tags longer than any field could be
// even written as character references (before the reader makes a string of it), or at a tag
// longer than any a sheet writer makes.
class ZipEntry : public QIODevice {
public:
    ZipEntry(zip_t* zip, const QString& name)
    {
        const QByteArray n = name.toUtf8();
        const zip_int64_t index = zip_name_locate(zip, n.constData(), ZIP_FL_NOCASE);
        if (index >= 0)
            file_ = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (file_)
            open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~ZipEntry() override
    {
        if (file_)
            zip_fclose(file_);
    }
    bool found() const { return file_ != nullptr; }
    bool isSequential() const override { return true; }
    enum class Stop { None, Failed, Text, Tag, Bytes };
    Stop stop() const { return stop_; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (stop_ != Stop::None || !file_)
            return -1;
        const zip_int64_t got = zip_fread(file_, data, zip_uint64_t(max));
        if (got < 0) {
            stop_ = Stop::Failed;
            return -1;
        }
        read_ += got;
        if (read_ > kMaxSheetXmlBytes) {
            stop_ = Stop::Bytes;
            return -1;
        }
        for (zip_int64_t i = 0; i < got; ++i) {
            const char c = data[i];
            if (c == '<' || c == '>') {
                inTag_ = c == '<';
                run_ = 0;
            } else if (++run_ > (inTag_ ? kMaxTagBytes : kMaxTextBytes)) {
                stop_ = inTag_ ? Stop::Tag : Stop::Text;
                return -1;
            }
        }
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Far past a field, so a text no cell shows (a long shared string) is read and passed over;
    // the cells' own rule refuses one that a cell shows.
    static constexpr qint64 kMaxTextBytes = kMaxSheetTextRunBytes;
    static constexpr qint64 kMaxTagBytes = kMaxSheetTagBytes;
    zip_file_t* file_ = nullptr;
    qint64 read_ = 0;
    qint64 run_ = 0;
    bool inTag_ = false;
    Stop stop_ = Stop::None;
};

// Text of the <t> elements inside the current element (rich text runs joined). Past the
// longest field a text import takes, only that is told (*tooLong) and the text is not kept.
QString innerText(QXmlStreamReader& x, bool* tooLong)
{
    QString text;
    *tooLong = false;
    int depth = 1;
    while (!x.atEnd() && depth > 0) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("t")) {
                const QString run = x.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!*tooLong && text.size() + run.size() > kMaxFieldChars) {
                    *tooLong = true;
                    text.clear();
                }
                if (!*tooLong)
                    text += run;
            } else {
                ++depth;
            }
        } else if (x.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// The text of the current element read as QString::toInt reads it, without making a string of
// it when it comes as one piece (a shared-string cell's index, the most common value of a sheet).
int elementInt(QXmlStreamReader& x)
{
    x.readNext();
    if (x.isEndElement())
        return 0;
    QVarLengthArray<char16_t, 32> first;
    if (x.isCharacters()) {
        const QStringView t = x.text();
        first.append(t.utf16(), t.size());
        x.readNext();
        if (x.isEndElement())
            return QStringView(first.constData(), first.size()).toInt();
    }
    // Several pieces (references, comments): taken whole, as readElementText takes them.
    QString text = QStringView(first.constData(), first.size()).toString();
    for (; !x.atEnd() && !x.isEndElement(); x.readNext()) {
        if (x.isCharacters() || x.isEntityReference())
            text += x.text();
        else if (x.isStartElement())
            x.raiseError(QStringLiteral("Expected character data."));
    }
    return text.toInt();
}

} // namespace

QString sheetTextLimitMessage()
{
    return QStringLiteral("表格中有一项超过%1个字，真实的订单不会有这么长的内容，文件可能已损坏，没有订单被导入！")
        .arg(kMaxFieldChars);
}

namespace {

// A cell value that general format shows as it is written: a plain decimal of at most 15
// significant digits, without superfluous zeros, that needs no exponent.
bool showsAsWritten(QStringView v)
{
    qsizetype i = v.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = i;
    while (i < v.size() && v[i] >= u'0' && v[i] <= u'9')
        ++i;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && v[intStart] == u'0'))
        return false;
    qsizetype fracDigits = 0;
    if (i < v.size()) {
        if (v[i] != u'.')
            return false;
        const qsizetype fracStart = ++i;
        while (i < v.size() && v[i] >= u'0' && v[i] <= u'9')
            ++i;
        fracDigits = i - fracStart;
        if (i != v.size() || fracDigits == 0 || v[i - 1] == u'0')
            return false;
        if (v[intStart] == u'0' && v[fracStart] == u'0') // small values may need an exponent
            return false;
    }
    if (intDigits == 1 && v[intStart] == u'0' && fracDigits == 0 && intStart == 1) // "-0"
        return false;
    return intDigits + fracDigits <= 15;
}

// Built-in and custom number formats that show dates.
bool isDateFormat(int id, const QString& code)
{
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    QString plain;
    bool quoted = false, bracket = false;
    for (QChar c : code) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'[')
            bracket = true;
        else if (c == u']')
            bracket = false;
        else if (!quoted && !bracket)
            plain += c.toLower();
    }
    return plain.contains(u'y') || plain.contains(u'd');
}

QString dateText(double serial)
{
    return QDate(1899, 12, 30).addDays(qint64(std::floor(serial))).toString(QStringLiteral("yyyy-MM-dd"));
}

qint64 columnIndex(QStringView ref)
{
    qint64 c = 0;
    for (QChar ch : ref) {
        if (ch < u'A' || ch > u'Z')
            break;
        c = c * 26 + (ch.unicode() - u'A' + 1);
        if (c > kMaxSheetColumns * 26LL)
            return kMaxSheetColumns * 26LL; // far past the bound; the cell is refused
    }
    return c - 1;
}

// Collects the cells of a sheet, refusing it at the first cell past a bound (refusal()).
class SheetBuilder {
public:
    explicit SheetBuilder(SheetRows* rows) : rows_(rows) {}
    bool put(qint64 r, qint64 c, const QString& text)
    {
        if (r < 0 || c < 0)
            return true;
        if (r >= kMaxSheetRows || c >= kMaxSheetColumns || ++cells_ > kMaxSheetCells) {
            refusal_ = sheetLimitMessage();
            return false;
        }
        if (text.size() > kMaxFieldChars)
            return tooLong(r);
        if (text.isEmpty())
            return true;
        while (rows_->size() <= r)
            rows_->append(SheetRow());
        // Cells mostly come in column order: the end of the row is where they go.
        SheetRow& row = (*rows_)[qsizetype(r)];
        row.insert(row.cend(), int(c), text);
        return true;
    }
    // A cell of row r holds more than a field may.
    bool tooLong(qint64 r)
    {
        refusal_ = fieldLimitMessage(int(r + 1));
        return false;
    }
    const QString& refusal() const { return refusal_; }

private:
    SheetRows* rows_;
    qint64 cells_ = 0;
    QString refusal_;
};

bool refuse(SheetRows* rows, QString* error, const QString& message)
{
    rows->clear();
    *error = message;
    return false;
}

bool refuseOverLimit(SheetRows* rows, QString* error)
{
    return refuse(rows, error, sheetLimitMessage());
}

// The grid an HTML table lays out, from its tags alone: rows, widest row and covered cells,
// spans included. Counted before the table is handed to the layout, which allocates the grid.
bool htmlTableWithinBounds(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<\\s*(tr|td|th)\\b([^>]*)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression span(QStringLiteral("\\b(colspan|rowspan)\\s*=\\s*[\"']?\\s*([0-9]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    qint64 rows = 0, width = 0, widest = 0, cells = 0, reach = 0;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedView(1).compare(QLatin1String("tr"), Qt::CaseInsensitive) == 0) {
            ++rows;
            width = 0;
            if (rows > kMaxSheetRows)
                return false;
            continue;
        }
        qint64 cols = 1, down = 1;
        auto a = span.globalMatch(m.capturedView(2));
        while (a.hasNext()) {
            const QRegularExpressionMatch s = a.next();
            const qint64 n = std::max<qint64>(1, s.capturedView(2).left(9).toLongLong());
            (s.capturedView(1).compare(QLatin1String("colspan"), Qt::CaseInsensitive) == 0 ? cols : down) = n;
        }
        width += cols;
        widest = std::max(widest, width);
        reach = std::max(reach, std::max<qint64>(rows, 1) - 1 + down);
        cells += cols * down;
        if (widest > kMaxSheetColumns || reach > kMaxSheetRows || cells > kMaxSheetCells
            || std::max(rows, reach) * widest > kMaxSheetCells)
            return false;
    }
    return true;
}

} // namespace

QString sheetLimitMessage()
{
    return QStringLiteral("表格超出了可导入的范围（最多%1行、%2列、%3个单元格，合并的单元格按其覆盖的行列计算），无法导入！")
        .arg(kMaxSheetRows)
        .arg(kMaxSheetColumns)
        .arg(kMaxSheetCells);
}

QString sheetTagLimitMessage()
{
    return QStringLiteral("表格文件中有一个标记超过%1KB，表格软件不会写出这样的文件，文件可能已损坏，没有订单被导入！")
        .arg(kMaxSheetTagBytes / 1024);
}

QString sheetXmlLimitMessage()
{
    return QStringLiteral("表格文件中的一个部分解压后超过%1MB，超出了可导入的范围，无法导入！").arg(kMaxSheetXmlBytes / (1024 * 1024));
}

QString fileSizeLimitMessage()
{
    return QStringLiteral("文件超过%1MB，超出了可导入的大小，无法导入！").arg(kMaxImportFileBytes / (1024 * 1024));
}

QStringList rowTexts(const SheetRow& row)
{
    QStringList out;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        while (out.size() < it.key())
            out.append(QString());
        out.append(it.value());
    }
    return out;
}

bool readHtmlTable(const QByteArray& bytes, SheetRows* rows, QString* error)
{
    rows->clear();
    QString html;
    if (!decodeImportText(bytes, &html, error))
        return false;
    if (!htmlTableWithinBounds(html))
        return refuseOverLimit(rows, error);
    QTextDocument doc;
    doc.setHtml(html);
    SheetBuilder sheet(rows);
    for (QTextFrame::iterator it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        auto* table = qobject_cast<QTextTable*>(it.currentFrame());
        if (!table)
            continue;
        if (table->rows() > kMaxSheetRows || table->columns() > kMaxSheetColumns
            || qint64(table->rows()) * table->columns() > kMaxSheetCells)
            return refuseOverLimit(rows, error);
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() == r && cell.column() == c) {
                    QTextCursor a = cell.firstCursorPosition(), b = cell.lastCursorPosition();
                    a.setPosition(b.position(), QTextCursor::KeepAnchor);
                    if (!sheet.put(r, c, a.selectedText().trimmed()))
                        return refuse(rows, error, sheet.refusal());
                }
            }
        return true;
    }
    *error = QStringLiteral("网页文件中没有表格！");
    return false;
}

SheetKind sniffSheet(const QByteArray& head)
{
    if (head.startsWith("PK\x03\x04"))
        return SheetKind::Xlsx;
    if (head.startsWith("\xD0\xCF\x11\xE0"))
        return SheetKind::Xls;
    const QByteArray lower = head.left(1024).toLower();
    if (lower.contains("<table") || lower.contains("<html"))
        return SheetKind::Html;
    return SheetKind::Csv;
}

QString generalNumberText(double v)
{
    if (!std::isfinite(v))
        return QString::number(v);
    const double rounded = QString::number(v, 'g', 15).toDouble();
    if (std::fabs(rounded) < 1e15 && rounded == std::floor(rounded))
        return QString::number(qint64(rounded));
    QString s = QString::number(rounded, 'g', 15);
    if (s.contains(u'e') && std::fabs(rounded) < 1e21)
        s = QString::number(rounded, 'f', 0);
    return s;
}

bool readXlsx(const QString& path, SheetRows* rows, QString* error)
{
    rows->clear();
    const QString broken = QStringLiteral("表格文件已损坏或不完整，无法读取！");
    int zipError = 0;
    ZipArchive archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &zipError), &zip_discard);
    if (!archive) {
        *error = broken;
        return false;
    }
    zip_t* zip = archive.get();
    // Why a part's stream ended early, as the refusal says it; empty when it did not.
    const auto stopped = [&](const ZipEntry& e) {
        switch (e.stop()) {
        case ZipEntry::Stop::None: return QString();
        case ZipEntry::Stop::Failed: return broken;
        case ZipEntry::Stop::Text: return sheetTextLimitMessage();
        case ZipEntry::Stop::Tag: return sheetTagLimitMessage();
        case ZipEntry::Stop::Bytes: return sheetXmlLimitMessage();
        }
        return broken;
    };
    // The first sheet of the workbook, through the workbook's relations.
    QString sheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
    QString firstId;
    if (ZipEntry e(zip, QStringLiteral("xl/workbook.xml")); e.found()) {
        QXmlStreamReader x(&e);
        while (!x.atEnd() && firstId.isEmpty())
            if (x.readNextStartElement() && x.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        firstId = a.value().toString();
    }
    if (ZipEntry e(zip, QStringLiteral("xl/_rels/workbook.xml.rels")); !firstId.isEmpty() && e.found()) {
        QXmlStreamReader x(&e);
        while (!x.atEnd())
            if (x.readNextStartElement() && x.name() == QLatin1String("Relationship")
                && x.attributes().value(QLatin1String("Id")) == firstId) {
                QString target = x.attributes().value(QLatin1String("Target")).toString();
                sheetPath = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                break;
            }
    }
    // Shared strings longer than a field are kept as their index alone: a cell showing one
    // refuses the sheet with its row. No sheet shows more texts than it has cells: past that
    // many the strings are not kept, and a cell showing one refuses the sheet.
    QStringList shared;
    QSet<qsizetype> longShared;
    qsizetype sharedCount = 0;
    if (ZipEntry e(zip, QStringLiteral("xl/sharedStrings.xml")); e.found()) {
        QXmlStreamReader x(&e);
        bool tooLong = false;
        while (!x.atEnd())
            if (x.readNextStartElement() && x.name() == QLatin1String("si")) {
                const QString text = innerText(x, &tooLong);
                if (sharedCount < kMaxSheetCells) {
                    shared << text;
                    if (tooLong)
                        longShared.insert(sharedCount);
                }
                ++sharedCount;
            }
        if (const QString why = stopped(e); !why.isEmpty())
            return refuse(rows, error, why);
    }
    // Number formats of the cell styles: which styles show dates. A workbook holds at most
    // 65,536 of either; more are not kept.
    constexpr qsizetype kMaxStyles = 65536;
    QList<bool> dateStyle;
    if (ZipEntry e(zip, QStringLiteral("xl/styles.xml")); e.found()) {
        QHash<int, QString> codes;
        QXmlStreamReader x(&e);
        bool inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("numFmt") && codes.size() < kMaxStyles)
                codes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                             x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
                inXfs = true;
            else if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
                inXfs = false;
            else if (inXfs && x.isStartElement() && x.name() == QLatin1String("xf") && dateStyle.size() < kMaxStyles) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                dateStyle << isDateFormat(id, codes.value(id));
            }
        }
    }
    ZipEntry sheetEntry(zip, sheetPath);
    if (!sheetEntry.found()) {
        *error = broken;
        return false;
    }
    QXmlStreamReader x(&sheetEntry);
    QHash<qint64, QString> dateTexts;
    SheetBuilder sheet(rows);
    qint64 rowIndex = -1;
    qint64 nextColumn = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("row")) {
            const qint64 r = x.attributes().value(QLatin1String("r")).toLongLong();
            rowIndex = r > 0 ? r - 1 : rowIndex + 1;
            nextColumn = 0;
            if (rowIndex >= kMaxSheetRows)
                return refuseOverLimit(rows, error);
            continue;
        }
        if (x.name() != QLatin1String("c"))
            continue;
        // Attributes are looked up by Latin-1 names: a name given as char* would be made into a
        // QString for every cell. What they say is taken before reading on: a copy of the
        // reader's attributes held across a read makes the reader copy them for the next element.
        enum class Type { Number, Shared, Inline, Text, Bool } type = Type::Number;
        int style = 0;
        qint64 col = -1;
        {
            const QXmlStreamAttributes at = x.attributes();
            const QStringView t = at.value(QLatin1String("t"));
            if (t == QLatin1String("s"))
                type = Type::Shared;
            else if (t == QLatin1String("inlineStr"))
                type = Type::Inline;
            else if (t == QLatin1String("str") || t == QLatin1String("e"))
                type = Type::Text;
            else if (t == QLatin1String("b"))
                type = Type::Bool;
            style = at.value(QLatin1String("s")).toInt();
            const QStringView ref = at.value(QLatin1String("r"));
            col = ref.isEmpty() ? -1 : columnIndex(ref);
        }
        QString value, inline_;
        int sharedIndex = 0;
        bool tooLong = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("v") && type == Type::Shared)
                sharedIndex = elementInt(x);
            else if (x.isStartElement() && x.name() == QLatin1String("v"))
                value = x.readElementText();
            else if (x.isStartElement() && x.name() == QLatin1String("is"))
                inline_ = innerText(x, &tooLong);
            else if (x.isEndElement() && x.name() == QLatin1String("c"))
                break;
        }
        if (col < 0)
            col = nextColumn;
        nextColumn = col + 1;
        QString text;
        if (type == Type::Shared) {
            const int index = sharedIndex;
            if (!longShared.isEmpty() && longShared.contains(index)) {
                sheet.tooLong(rowIndex);
                return refuse(rows, error, sheet.refusal());
            }
            if (index >= shared.size() && index < sharedCount)
                return refuseOverLimit(rows, error);
            text = shared.value(index);
        } else if (type == Type::Inline) {
            if (tooLong) {
                sheet.tooLong(rowIndex);
                return refuse(rows, error, sheet.refusal());
            }
            text = inline_;
        } else if (type == Type::Text)
            text = value;
        else if (type == Type::Bool)
            text = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        else if (!value.isEmpty()) {
            if (!dateStyle.value(style) && showsAsWritten(value)) {
                text = value;
            } else {
                bool ok = false;
                const double d = value.toDouble(&ok);
                if (!ok)
                    text = value;
                else if (!dateStyle.value(style))
                    text = generalNumberText(d);
                else {
                    // Dates repeat down a column: each day's text is made once.
                    const qint64 day = qint64(std::floor(d));
                    auto known = dateTexts.constFind(day);
                    if (known == dateTexts.constEnd())
                        known = dateTexts.insert(day, dateText(d));
                    text = *known;
                }
            }
        }
        if (!sheet.put(rowIndex, col, text))
            return refuse(rows, error, sheet.refusal());
    }
    if (const QString why = stopped(sheetEntry); !why.isEmpty())
        return refuse(rows, error, why);
    if (x.hasError()) {
        rows->clear();
        *error = broken;
        return false;
    }
    return true;
}

bool readXls(const QString& path, SheetRows* rows, QString* error)
{
    rows->clear();
    const void* h = nullptr;
    const QString broken = QStringLiteral("表格文件已损坏或不完整，无法读取！");
    if (freexl_open(QFile::encodeName(path).constData(), &h) != FREEXL_OK) {
        if (h)
            freexl_close(h);
        *error = broken;
        return false;
    }
    unsigned int nRows = 0;
    unsigned short nCols = 0;
    bool ok = freexl_select_active_worksheet(h, 0) == FREEXL_OK
        && freexl_worksheet_dimensions(h, &nRows, &nCols) == FREEXL_OK;
    if (ok && (nRows > unsigned(kMaxSheetRows) || nCols > kMaxSheetColumns || qint64(nRows) * nCols > kMaxSheetCells)) {
        freexl_close(h);
        return refuseOverLimit(rows, error);
    }
    SheetBuilder sheet(rows);
    for (unsigned int r = 0; ok && r < nRows; ++r)
        for (unsigned short c = 0; ok && c < nCols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                ok = false;
                break;
            }
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = generalNumberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: text = QString::fromUtf8(v.value.text_value); break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: text = QString::fromUtf8(v.value.text_value).left(10); break;
            case FREEXL_CELL_TIME: text = QString::fromUtf8(v.value.text_value); break;
            default: break;
            }
            if (!sheet.put(r, c, text)) {
                freexl_close(h);
                return refuse(rows, error, sheet.refusal());
            }
        }
    freexl_close(h);
    if (!ok) {
        rows->clear();
        *error = broken;
    }
    return ok;
}

bool readSpreadsheet(const QString& path, SheetRows* rows, QString* error)
{
    rows->clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Excel表格文件打开失败,请输入正确的文件名或关闭已打开的Excel！");
        return false;
    }
    if (f.size() > kMaxImportFileBytes) {
        *error = fileSizeLimitMessage();
        return false;
    }
    const QByteArray head = f.read(1024);
    if (head.isEmpty()) {
        *error = QStringLiteral("表格文件是空的！");
        return false;
    }
    switch (sniffSheet(head)) {
    case SheetKind::Xlsx:
        return readXlsx(path, rows, error);
    case SheetKind::Xls:
        return readXls(path, rows, error);
    case SheetKind::Html:
        f.seek(0);
        return readHtmlTable(f.readAll(), rows, error);
    case SheetKind::Csv:
        break;
    }
    f.seek(0);
    const QByteArray raw = f.readAll();
    // A zero byte is no character of a text file: refused as the platform reports' reader does,
    // told with the lines wholly before it.
    if (const qsizetype zero = vt::text::byteOrderMark(raw).utf16() ? -1 : raw.indexOf('\0'); zero >= 0) {
        *error = zeroByteMessage(QFileInfo(path).fileName(), int(raw.first(zero).count('\n')));
        return false;
    }
    QByteArray bytes;
    if (!decodeImportBytes(raw, &bytes, error))
        return false;
    QList<CsvRecord> records;
    if (!readCsv(bytes, &records, error))
        return false;
    SheetBuilder sheet(rows);
    for (const CsvRecord& r : records) {
        for (qsizetype c = 0; c < r.fields.size(); ++c)
            if (!sheet.put(r.line - 1, c, r.fields[c]))
                return refuse(rows, error, sheet.refusal());
        // A record of empty fields still counts as a row.
        if (!sheet.put(r.line - 1, 0, QString()))
            return refuse(rows, error, sheet.refusal());
        while (rows->size() < r.line)
            rows->append(SheetRow());
    }
    return true;
}

} // namespace vt::transfer

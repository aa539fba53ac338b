/*
 * Reads report templates from JSON and writes them back. loadFromData checks the format name and
 * version, then reads page setup, page objects and bands through small typed readers, which throw
 * a LoadError naming the place of the first bad value; loadFromData turns it into its error text.
 * toData goes the other way and leaves out many values that equal the reader's defaults, so the
 * defaults on both sides must agree. load and save add the file handling, and readPictureFile
 * fetches a picture together with its raw bytes.
 */
#include "platform/report/ReportTemplate.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace vt::report {

namespace {

// Checked on the file before reading and again on the bytes, since loadFromData can also be called
// directly.
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
// Counts page objects and band objects together.
constexpr int kMaxObjects = 5000;
constexpr int kMaxBands = 100;
constexpr int kMaxText = 64 * 1024;
constexpr double kMaxLength = 5000; // mm
constexpr double kMaxPageLength = 1000; // mm; larger pages cannot be painted at printer resolution
constexpr int kMaxImagePixels = 40 * 1000 * 1000;
const char kFormatName[] = "vantrel-report";

// Thrown by fail() and caught in loadFromData. The readers below must run inside that try block,
// or the exception would leave the loader.
struct LoadError {
    QString text;
};

// noreturn lets enumValue end on this call without a return value.
[[noreturn]] void fail(const QString& what) { throw LoadError{what}; }

// A missing or null key gives def, which is not checked against the range; the bounds themselves
// are allowed. A value of another type is an error and is not converted.
double number(const QJsonObject& o, const char* key, double def, double lo, double hi, const QString& where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return def;
    if (!v.isDouble())
        fail(QStringLiteral("%1: \"%2\" is not a number").arg(where, QLatin1String(key)));
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < lo || d > hi)
        fail(QStringLiteral("%1: \"%2\" is out of range").arg(where, QLatin1String(key)));
    return d;
}

QString string(const QJsonObject& o, const char* key, const QString& def, const QString& where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return def;
    if (!v.isString())
        fail(QStringLiteral("%1: \"%2\" is not a text").arg(where, QLatin1String(key)));
    const QString s = v.toString();
    // Counts UTF-16 units, so a character outside the basic plane counts twice.
    if (s.size() > kMaxText)
        fail(QStringLiteral("%1: \"%2\" is too long").arg(where, QLatin1String(key)));
    return s;
}

bool boolean(const QJsonObject& o, const char* key, bool def, const QString& where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return def;
    if (!v.isBool())
        fail(QStringLiteral("%1: \"%2\" is not true or false").arg(where, QLatin1String(key)));
    return v.toBool();
}

// Three outcomes: a missing key gives the default, null gives an invalid colour meaning none, and
// a text must be a valid colour starting with #. Names such as "red" are refused although QColor
// knows them.
QColor color(const QJsonObject& o, const char* key, const QColor& def, const QString& where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Null is left out of this test, unlike in the other readers, because here it has a meaning of
    // its own.
    if (v.isUndefined())
        return def;
    if (v.isNull())
        return QColor();
    const QString s = string(o, key, QString(), where);
    QColor c(s);
    if (!c.isValid() || !s.startsWith(u'#'))
        fail(QStringLiteral("%1: \"%2\" is not a colour").arg(where, QLatin1String(key)));
    return c;
}

// Counterpart of color(): an invalid colour becomes null and is read back as invalid.
QJsonValue colorValue(const QColor& c) { return c.isValid() ? QJsonValue(c.name(QColor::HexRgb)) : QJsonValue(); }

// No bytes mean no picture and give a null image; bytes that cannot be decoded are an error.
QImage decodeImage(const QByteArray& data, const QString& where)
{
    if (data.isEmpty())
        return QImage();
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // Asks for the size before decoding, so an oversized picture is refused before memory is taken
    // for its pixels: 8000 x 5000 passes, 8000 x 5001 does not.
    const QSize sz = reader.size();
    if (!sz.isValid() || qint64(sz.width()) * sz.height() > kMaxImagePixels)
        fail(QStringLiteral("%1: the picture is damaged or too large").arg(where));
    // The header may be sound while the pixel data is not, hence a second check after reading.
    QImage img = reader.read();
    if (img.isNull())
        fail(QStringLiteral("%1: the picture cannot be read").arg(where));
    return img;
}

QByteArray imageBytes(const QJsonObject& o, const char* key, const QString& where)
{
    const QString s = string(o, key, QString(), where);
    if (s.isEmpty())
        return QByteArray();
    // With this option a stray character is an error; by default Qt would skip it and return
    // damaged bytes.
    auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        fail(QStringLiteral("%1: \"%2\" is not Base64").arg(where, QLatin1String(key)));
    return *r;
}

template <typename E>
E enumValue(const QJsonObject& o, const char* key, E def, const QList<QPair<QString, E>>& names, const QString& where)
{
    // An empty text counts as missing. Names must match exactly, case included, so "Text" is an
    // unknown type.
    const QString s = string(o, key, QString(), where);
    if (s.isEmpty())
        return def;
    for (const auto& n : names)
        if (n.first == s)
            return n.second;
    fail(QStringLiteral("%1: unknown %2 \"%3\"").arg(where, QLatin1String(key), s));
}

// These tables are used both ways, by enumValue for reading and enumName for writing. The names
// are part of the file format: renaming one makes existing files fail to load. A new enum value
// needs an entry here, or enumName writes the first name of the table for it.
const QList<QPair<QString, ObjectType>> kTypes = {{"text", ObjectType::Text},
                                                    {"picture", ObjectType::Picture},
                                                    {"barcode", ObjectType::Barcode},
                                                    {"line", ObjectType::Line},
                                                    {"rect", ObjectType::Rect}};
const QList<QPair<QString, HAlign>> kHAligns = {{"left", HAlign::Left}, {"center", HAlign::Center}, {"right", HAlign::Right}};
const QList<QPair<QString, VAlign>> kVAligns = {{"top", VAlign::Top}, {"middle", VAlign::Middle}, {"bottom", VAlign::Bottom}};
const QList<QPair<QString, Symbology>> kSymbologies = {{"code128", Symbology::Code128}, {"qrcode", Symbology::QrCode}};
const QList<QPair<QString, BandType>> kBandTypes = {{"pageHeader", BandType::PageHeader},
                                                      {"reportTitle", BandType::ReportTitle},
                                                      {"masterData", BandType::MasterData},
                                                      {"detailData", BandType::DetailData},
                                                      {"summary", BandType::Summary},
                                                      {"pageFooter", BandType::PageFooter}};

template <typename E>
QString enumName(E v, const QList<QPair<QString, E>>& names)
{
    for (const auto& n : names)
        if (n.second == v)
            return n.first;
    // Fallback for a value without an entry; the table must not be empty.
    return names.first().first;
}

// Builds one object from its JSON value. Missing keys take defaults, and the first bad value ends
// the whole load through fail(). Fields are read whatever the type is, so a line with a bad
// "symbology" is refused too.
ReportObject readObject(const QJsonValue& value, const QString& where)
{
    if (!value.isObject())
        fail(where + QStringLiteral(": not an object"));
    const QJsonObject o = value.toObject();
    ReportObject r;
    r.type = enumValue(o, "type", ObjectType::Text, kTypes, where);
    r.name = string(o, "name", QString(), where);
    // From here on errors carry the name as well as the position, as in: band 2 object 3 "total".
    const QString at = r.name.isEmpty() ? where : where + QStringLiteral(" \"") + r.name + u'"';
    r.x = number(o, "x", 0, -kMaxLength, kMaxLength, at);
    r.y = number(o, "y", 0, -kMaxLength, kMaxLength, at);
    // Negative sizes load. When rendering, lines keep them, while other objects with a width of 0
    // or less are left out.
    r.w = number(o, "w", 20, -kMaxLength, kMaxLength, at);
    r.h = number(o, "h", 5, -kMaxLength, kMaxLength, at);
    r.text = string(o, "text", QString(), at);
    const QJsonValue fv = o.value(QLatin1String("font"));
    // Without a font object the family, size and other settings stay as ReportObject sets them up.
    if (fv.isObject()) {
        const QJsonObject f = fv.toObject();
        r.font.family = string(f, "family", r.font.family, at);
        r.font.size = number(f, "size", r.font.size, 1, 500, at);
        r.font.bold = boolean(f, "bold", false, at);
        r.font.italic = boolean(f, "italic", false, at);
        r.font.FontScaleWidth = number(f, "scaleWidth", 0, 0, 500, at);
        r.font.color = color(f, "color", Qt::black, at);
    } else if (!fv.isUndefined() && !fv.isNull()) {
        fail(at + QStringLiteral(": \"font\" is not an object"));
    }
    r.align = enumValue(o, "align", HAlign::Left, kHAligns, at);
    r.valign = enumValue(o, "valign", VAlign::Top, kVAligns, at);
    r.wrap = boolean(o, "wrap", true, at);
    r.stretch = boolean(o, "stretch", false, at);
    r.LineSpacing = number(o, "lineSpacing", 0, -100, 100, at);
    r.rotation = int(number(o, "rotation", 0, 0, 270, at));
    // The range alone would let 45 through; the remainder leaves 0, 90, 180 and 270.
    if (r.rotation % 90 != 0)
        fail(at + QStringLiteral(": rotation must be 0, 90, 180 or 270"));
    r.frameSides = int(number(o, "frame", 0, 0, 15, at));
    r.frameWidth = number(o, "frameWidth", 0.2, 0, 50, at);
    r.frameColor = color(o, "frameColor", Qt::black, at);
    r.FillColor = color(o, "fill", QColor(), at);
    // The encoded bytes are kept beside the decoded picture, so that writing gives back the
    // original data without encoding it again.
    r.imageData = imageBytes(o, "image", at);
    r.image = decodeImage(r.imageData, at);
    r.keepAspect = boolean(o, "keepAspect", true, at);
    r.symbology = enumValue(o, "symbology", Symbology::Code128, kSymbologies, at);
    r.showText = boolean(o, "showText", true, at);
    r.printable = boolean(o, "printable", true, at);
    return r;
}

// Leaves out settings that equal the defaults of readObject, which keeps files short. A default
// changed there has to be changed here too, or files written before the change would be read with
// another value.
QJsonObject writeObject(const ReportObject& r)
{
    QJsonObject o;
    o["type"] = enumName(r.type, kTypes);
    if (!r.name.isEmpty()) o["name"] = r.name;
    o["x"] = r.x; o["y"] = r.y; o["w"] = r.w; o["h"] = r.h;
    if (!r.text.isEmpty()) o["text"] = r.text;
    // Font, alignment and the other text settings are written for texts and for barcodes that show
    // their text. For other objects they are dropped and come back as defaults.
    if (r.type == ObjectType::Text || (r.type == ObjectType::Barcode && r.showText)) {
        QJsonObject f;
        f["family"] = r.font.family;
        f["size"] = r.font.size;
        if (r.font.bold) f["bold"] = true;
        if (r.font.italic) f["italic"] = true;
        if (r.font.FontScaleWidth > 0) f["scaleWidth"] = r.font.FontScaleWidth;
        // An invalid colour also differs from black and is written as null, which color() tells
        // apart from a missing key.
        if (r.font.color != QColor(Qt::black)) f["color"] = colorValue(r.font.color);
        o["font"] = f;
        if (r.align != HAlign::Left) o["align"] = enumName(r.align, kHAligns);
        if (r.valign != VAlign::Top) o["valign"] = enumName(r.valign, kVAligns);
        if (!r.wrap) o["wrap"] = false;
        if (r.stretch) o["stretch"] = true;
        if (r.LineSpacing != 0) o["lineSpacing"] = r.LineSpacing;
        if (r.rotation) o["rotation"] = r.rotation;
    }
    if (r.frameSides) o["frame"] = r.frameSides;
    if (r.frameWidth != 0.2) o["frameWidth"] = r.frameWidth;
    if (r.frameColor != QColor(Qt::black)) o["frameColor"] = colorValue(r.frameColor);
    // Here the default is no colour at all, so leaving the key out already says it.
    if (r.FillColor.isValid()) o["fill"] = colorValue(r.FillColor);
    if (r.type == ObjectType::Picture) {
        if (!r.imageData.isEmpty()) o["image"] = QString::fromLatin1(r.imageData.toBase64());
        if (!r.keepAspect) o["keepAspect"] = false;
    }
    if (r.type == ObjectType::Barcode) {
        o["symbology"] = enumName(r.symbology, kSymbologies);
        if (!r.showText) o["showText"] = false;
    }
    if (!r.printable) o["printable"] = false;
    return o;
}

// Reads the "objects" list of the page or of a band; a missing list is an empty one. count runs on
// from call to call, which makes the limit one for the template and not one per band.
QList<ReportObject> readObjects(const QJsonObject& o, const QString& where, int* count)
{
    QList<ReportObject> out;
    const QJsonValue v = o.value(QLatin1String("objects"));
    if (v.isUndefined() || v.isNull())
        return out;
    if (!v.isArray())
        fail(where + QStringLiteral(": \"objects\" is not a list"));
    const QJsonArray a = v.toArray();
    for (int i = 0; i < a.size(); ++i) {
        // Counted before the test, so object 5000 is accepted and object 5001 refused.
        if (++*count > kMaxObjects)
            fail(QStringLiteral("too many objects"));
        // Positions in messages start at 1.
        out << readObject(a[i], QStringLiteral("%1 object %2").arg(where).arg(i + 1));
    }
    return out;
}

// Keeps the list order, which is the order in which render adds the items to a page.
QJsonArray writeObjects(const QList<ReportObject>& list)
{
    QJsonArray a;
    for (const ReportObject& r : list)
        a.append(writeObject(r));
    return a;
}

} // namespace

// Searches the page objects first, then the bands in order, and gives the first match or null. The
// pointer leads into the template's own lists and is lost when objects or bands are added or
// removed.
ReportObject* ReportTemplate::find(const QString& name)
{
    for (ReportObject& o : objects)
        if (o.name == name) return &o;
    for (Band& b : bands)
        for (ReportObject& o : b.objects)
            if (o.name == name) return &o;
    return nullptr;
}

const ReportObject* ReportTemplate::find(const QString& name) const
{
    return const_cast<ReportTemplate*>(this)->find(name);
}

// Lists objects in the order find() searches them. The pointers allow changes in place and hold
// until one of the lists changes.
QList<ReportObject*> ReportTemplate::allObjects()
{
    QList<ReportObject*> out;
    for (ReportObject& o : objects) out << &o;
    for (Band& b : bands)
        for (ReportObject& o : b.objects) out << &o;
    return out;
}

// The messages name the path, and the reason from loadFromData goes in brackets behind it. After a
// false the template is as it was before the call.
bool ReportTemplate::load(const QString& path, QString* error)
{
    QFile f(path);
    // Tested apart from the open, so that a missing file and an unreadable one get different
    // messages.
    if (!f.exists()) {
        if (error) *error = QStringLiteral("模板文件不存在：%1").arg(path);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("模板文件无法读取：%1").arg(path);
        return false;
    }
    if (f.size() > kMaxFileBytes) {
        if (error) *error = QStringLiteral("模板文件过大：%1").arg(path);
        return false;
    }
    // One byte past the size seen, so a file that grew meanwhile is still caught.
    const QByteArray data = f.read(qMin<qint64>(f.size(), kMaxFileBytes) + 1);
    // Collected separately, as the caller's error may be null and the reason is wrapped in a
    // longer message.
    QString why;
    if (!loadFromData(data, &why)) {
        if (error) *error = QStringLiteral("模板文件已损坏：%1（%2）").arg(path, why);
        return false;
    }
    return true;
}

bool ReportTemplate::loadFromData(const QByteArray& data, QString* error)
{
    if (data.size() > kMaxFileBytes) {
        if (error) *error = QStringLiteral("file too large");
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &pe);
    // A parse error is reported with its byte position; well-formed JSON whose root is a list has
    // none to report.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError
                         ? QStringLiteral("not a template file (%1 at byte %2)").arg(pe.errorString()).arg(pe.offset)
                         : QStringLiteral("not a template file");
        return false;
    }
    try {
        const QJsonObject root = doc.object();
        // A missing or non-text "format" reads as an empty text and is refused as well.
        if (root.value(QLatin1String("format")).toString() != QLatin1String(kFormatName))
            fail(QStringLiteral("not a template file"));
        const double version = number(root, "version", 0, 1, 1e9, QStringLiteral("file"));
        // Files up to the current format version are read; a higher one may hold things this
        // reader does not know.
        if (version > kFormatVersion)
            fail(QStringLiteral("made by a newer version (format %1)").arg(version));
        // Filled apart from *this and moved over as the last step, so an error halfway through
        // leaves the present template whole.
        ReportTemplate t;
        t.title = string(root, "title", QString(), QStringLiteral("file"));
        const QJsonValue pv = root.value(QLatin1String("page"));
        if (!pv.isObject())
            fail(QStringLiteral("page setup missing"));
        const QJsonObject p = pv.toObject();
        const QString pg = QStringLiteral("page");
        // A page without measures is 210 x 297 mm, A4 upright.
        t.page.width = number(p, "width", 210, 1, kMaxPageLength, pg);
        t.page.height = number(p, "height", 297, 1, kMaxPageLength, pg);
        t.page.landscape = boolean(p, "landscape", false, pg);
        t.page.marginLeft = number(p, "marginLeft", 0, 0, kMaxLength, pg);
        t.page.marginTop = number(p, "marginTop", 0, 0, kMaxLength, pg);
        t.page.marginRight = number(p, "marginRight", 0, 0, kMaxLength, pg);
        t.page.marginBottom = number(p, "marginBottom", 0, 0, kMaxLength, pg);
        t.page.backgroundData = imageBytes(p, "background", pg);
        t.page.background = decodeImage(t.page.backgroundData, pg);
        t.page.printBackground = boolean(p, "printBackground", false, pg);
        // Shared by the page objects and the bands below.
        int count = 0;
        t.objects = readObjects(root, QStringLiteral("page"), &count);
        const QJsonValue bv = root.value(QLatin1String("bands"));
        // Bands are optional: a template may consist of page objects alone.
        if (!bv.isUndefined() && !bv.isNull()) {
            if (!bv.isArray())
                fail(QStringLiteral("\"bands\" is not a list"));
            const QJsonArray ba = bv.toArray();
            if (ba.size() > kMaxBands)
                fail(QStringLiteral("too many bands"));
            for (int i = 0; i < ba.size(); ++i) {
                const QString where = QStringLiteral("band %1").arg(i + 1);
                if (!ba[i].isObject())
                    fail(where + QStringLiteral(": not an object"));
                const QJsonObject bo = ba[i].toObject();
                Band b;
                b.type = enumValue(bo, "type", BandType::MasterData, kBandTypes, where);
                // A height of 0 is allowed; such a band takes room on the page when one of its
                // texts stretches.
                b.height = number(bo, "height", 10, 0, kMaxLength, where);
                b.dataSet = string(bo, "dataSet", QString(), where);
                b.objects = readObjects(bo, where, &count);
                t.bands << b;
            }
        }
        *this = std::move(t);
        return true;
    } catch (const LoadError& e) {
        if (error) *error = e.text;
        return false;
    }
}

// Writes the current format version, whatever version the template was loaded from. Margins and
// sizes are written even when they equal the defaults.
QByteArray ReportTemplate::toData() const
{
    QJsonObject root;
    root["format"] = QLatin1String(kFormatName);
    root["version"] = kFormatVersion;
    if (!title.isEmpty()) root["title"] = title;
    QJsonObject p;
    p["width"] = page.width;
    p["height"] = page.height;
    if (page.landscape) p["landscape"] = true;
    p["marginLeft"] = page.marginLeft;
    p["marginTop"] = page.marginTop;
    p["marginRight"] = page.marginRight;
    p["marginBottom"] = page.marginBottom;
    QByteArray bg = page.backgroundData;
    // The original bytes are preferred. A background that exists just as a decoded image is
    // encoded as PNG here, into a local copy, so the template itself stays unchanged.
    if (bg.isEmpty() && !page.background.isNull()) {
        QBuffer buf(&bg);
        buf.open(QIODevice::WriteOnly);
        page.background.save(&buf, "PNG");
    }
    if (!bg.isEmpty()) p["background"] = QString::fromLatin1(bg.toBase64());
    if (page.printBackground) p["printBackground"] = true;
    root["page"] = p;
    QList<ReportObject> objs = objects;
    root["objects"] = writeObjects(objs);
    QJsonArray ba;
    for (const Band& b : bands) {
        QJsonObject bo;
        bo["type"] = enumName(b.type, kBandTypes);
        bo["height"] = b.height;
        if (!b.dataSet.isEmpty()) bo["dataSet"] = b.dataSet;
        bo["objects"] = writeObjects(b.objects);
        ba.append(bo);
    }
    // Left out when empty, which loadFromData reads as no bands.
    if (!ba.isEmpty()) root["bands"] = ba;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ReportTemplate::save(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and puts it in place of the target in commit(). If
    // opening, writing or committing fails, the earlier template stays on disk.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(toData()) < 0 || !f.commit()) {
        if (error) *error = QStringLiteral("模板文件无法保存：%1").arg(path);
        return false;
    }
    return true;
}

// Gives the raw bytes together with the decoded picture, the same pair an object keeps as
// imageData and image. Both outputs are set on success alone, and both pointers must be valid.
bool readPictureFile(const QString& path, qint64 maxBytes, QByteArray* data, QImage* image)
{
    QFile f(path);
    // A missing file has size 0 and passes the first test; the open then fails.
    if (f.size() > maxBytes || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize sz = reader.size();
    // The same pixel limit as in decodeImage, so a picture refused there for its dimensions is
    // refused here too, with false instead of an exception.
    if (!sz.isValid() || qint64(sz.width()) * sz.height() > kMaxImagePixels)
        return false;
    const QImage img = reader.read();
    if (img.isNull())
        return false;
    *data = bytes;
    *image = img;
    return true;
}

} // namespace vt::report

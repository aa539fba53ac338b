#pragma once
// The report template: a page of real size with absolutely placed objects and bands.
// All lengths are millimetres from the paper edge (page objects) or from the band's top.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace vt::report {

enum class ObjectType { Text, Picture, Barcode, Line, Rect };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
enum class Symbology { Code128, QrCode };

struct FontStyle {
    QString family = QStringLiteral("WenQuanYi Micro Hei");
    double size = 10;          // points
    bool bold = false;
    bool italic = false;
    double FontScaleWidth = 0; // average character width in points; 0 keeps the font's own width
    QColor color = Qt::black;  // invalid: text not drawn
};

// Frame sides.
enum FrameSide { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct ReportObject {
    ObjectType type = ObjectType::Text;
    QString name;
    double x = 0, y = 0, w = 20, h = 5;
    // Text: literal text with [expression] parts. Barcode: its data (same syntax).
    // Picture: an expression giving a file path (used when no image is embedded).
    QString text;
    FontStyle font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = true;
    bool stretch = false;       // grows its band to fit the text
    double LineSpacing = 0;     // extra points between lines (may be negative)
    int rotation = 0;           // 0, 90, 180, 270
    int frameSides = 0;
    double frameWidth = 0.2;    // mm; also the pen of lines
    QColor frameColor = Qt::black;
    QColor FillColor;           // invalid: no fill
    // Picture
    QByteArray imageData;       // embedded PNG/JPEG bytes
    QImage image;               // decoded, or set at run time (takes precedence)
    bool keepAspect = true;
    // Barcode
    Symbology symbology = Symbology::Code128;
    bool showText = true;
    bool printable = true;      // false: shown in designer and preview, never printed
};

enum class BandType { PageHeader, ReportTitle, MasterData, DetailData, Summary, PageFooter };

struct Band {
    BandType type = BandType::MasterData;
    double height = 10;
    QString dataSet;            // data bands: the data set walked
    QList<ReportObject> objects;
};

struct PageSetup {
    double width = 210, height = 297;   // mm, as drawn (orientation already applied)
    bool landscape = false;             // what the printer is told
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    QByteArray backgroundData;          // picture of a pre-printed form
    QImage background;
    bool printBackground = false;       // false: designer and preview only
};

class ReportTemplate {
public:
    static constexpr int kFormatVersion = 1;

    QString title;
    PageSetup page;
    QList<ReportObject> objects;        // absolute, on every page
    QList<Band> bands;

    // Named objects anywhere in the template (page objects first, then bands in order).
    ReportObject* find(const QString& name);
    const ReportObject* find(const QString& name) const;
    QList<ReportObject*> allObjects();

    // The versioned file (JSON). load() never throws; a damaged or hostile file gives false and
    // a message naming the problem, and leaves *this unchanged.
    bool load(const QString& path, QString* error);
    bool loadFromData(const QByteArray& data, QString* error);
    bool save(const QString& path, QString* error) const;
    QByteArray toData() const;
};

// Reads a picture file for a template: at most maxBytes and the pixel limit templates allow.
// Gives false (and leaves the outputs alone) when the file is missing, too large or unreadable.
bool readPictureFile(const QString& path, qint64 maxBytes, QByteArray* data, QImage* image);

} // namespace vt::report

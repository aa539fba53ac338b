/*
 * Reads and writes print settings in the INI file rm.dba in the program folder. Printer, offsets
 * and watermark live in the section the caller names; the gateway secret and the printer list have
 * fixed sections. Offsets are stored as whole ten-thousandths of a centimetre, and two functions
 * here convert between that and the typed text.
 */
#include "printlib/PrintSettings.h"
#include "platform/os/Os.h"
#include "platform/text/IniFile.h"

#include <QRegularExpression>

namespace vt::printlib {

QString rmDbaPath() { return vt::os::programFolder() + QStringLiteral("rm.dba"); }

QByteArray gatewayAppSecret()
{
    vt::text::IniFile ini(rmDbaPath());
    return ini.readString(QStringLiteral("gateway"), QStringLiteral("appsecret"),
                          QString::fromLatin1(kDefaultGatewayAppSecret))
        .toLatin1();
}

// Refused text returns 0, just as a typed "0" does, so only ok tells them apart; ok may be null.
int offsetTextToStored(const QString& centimetres, bool* ok)
{
    // A comma (also the full-width one) is taken as the decimal mark, as sellers often type it.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)([0-9]*)(?:[.,，]([0-9]*))?\\s*$"));
    const QRegularExpressionMatch m = number.match(centimetres);
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    // The pattern lets both digit groups be empty, so a lone "-" or "." matches and is refused
    // here, while "5." and ".5" pass. Five whole digits keep the result at 999999999 or less,
    // which fits an int.
    const bool read = m.hasMatch() && !(whole.isEmpty() && fraction.isEmpty()) && whole.size() <= 5;
    if (ok)
        *ok = read;
    if (!read)
        return 0;
    // further digits are dropped (truncation toward zero)
    const qint64 v = whole.toLongLong() * 10000 + fraction.left(4).leftJustified(4, u'0').toLongLong();
    // The sign is applied last because the whole part of "-0.2" is just 0: 0 * 10000 + 2000
    // becomes -2000. "1,5" gives 15000 and "0.12345" gives 1234.
    return int(m.captured(1) == QLatin1String("-") ? -v : v);
}

QString offsetRefusedMessage(const QString& text)
{
    return QStringLiteral("打印偏移“%1”不是有效的数字，请输入以厘米为单位的数字（最多五位整数），例如 0.15、-0.2 或 1,5。")
        .arg(text);
}

// Rounds to two decimals: 1500 shows as "0.15" and 1234 as "0.12", which reads back as 1200.
QString storedOffsetToText(int stored) { return QString::number(stored / 10000.0, 'f', 2); }

TemplateSettings readTemplateSettings(const QString& section, const QString& printerDefault)
{
    vt::text::IniFile ini(rmDbaPath());
    TemplateSettings s;
    s.printerName = ini.readString(section, QStringLiteral("PrinterName"), printerDefault);
    s.offsetTop = ini.readInteger(section, QStringLiteral("mmPrintOffsetTop"), 0);
    s.offsetLeft = ini.readInteger(section, QStringLiteral("mmPrintOffsetLeft"), 0);
    s.watermarkDepth = ini.readInteger(section, QStringLiteral("clrno"), 3);
    s.watermarkStyle = ini.readInteger(section, QStringLiteral("clrbz"), 0);
    return s;
}

void writePrinterAndOffsets(const QString& section, const QString& printer, int top, int left)
{
    vt::text::IniFile ini(rmDbaPath());
    ini.writeString(section, QStringLiteral("PrinterName"), printer);
    ini.writeInteger(section, QStringLiteral("mmPrintOffsetTop"), top);
    ini.writeInteger(section, QStringLiteral("mmPrintOffsetLeft"), left);
}

void writeWatermark(const QString& section, int depth, int style)
{
    vt::text::IniFile ini(rmDbaPath());
    ini.writeInteger(section, QStringLiteral("clrno"), depth);
    ini.writeInteger(section, QStringLiteral("clrbz"), style);
}

// Writes clrbz alone, for a change of style that leaves the depth in clrno untouched.
void writeWatermarkStyle(const QString& section, int style)
{
    vt::text::IniFile ini(rmDbaPath());
    ini.writeInteger(section, QStringLiteral("clrbz"), style);
}

QStringList printerList()
{
    vt::text::IniFile ini(rmDbaPath());
    const QString item = ini.readString(QStringLiteral("printer"), QStringLiteral("item"));
    QStringList out;
    // Empty pieces are skipped, so "A,,B," gives A and B, and an empty value gives an empty list.
    // Names are not trimmed.
    for (const QString& n : item.split(u','))
        if (!n.isEmpty())
            out << n;
    return out;
}

// The name comes from the "use" key in rm.dba, not from asking the operating system.
QString systemDefaultPrinter(const QString& def)
{
    vt::text::IniFile ini(rmDbaPath());
    return ini.readString(QStringLiteral("printer"), QStringLiteral("use"), def);
}

} // namespace vt::printlib

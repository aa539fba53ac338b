#include "printlib/PrintSettings.h"
#include "platform/os/Os.h"
#include "platform/text/IniFile.h"

namespace vt::printlib {

QString rmDbaPath() { return vt::os::programFolder() + QStringLiteral("rm.dba"); }

QByteArray gatewayAppSecret()
{
    vt::text::IniFile ini(rmDbaPath());
    return ini.readString(QStringLiteral("gateway"), QStringLiteral("appsecret"),
                          QString::fromLatin1(kDefaultGatewayAppSecret))
        .toLatin1();
}

int offsetTextToStored(const QString& centimetres)
{
    QString t = centimetres.trimmed();
    bool negative = false;
    if (t.startsWith(u'-')) { negative = true; t = t.mid(1); }
    else if (t.startsWith(u'+')) t = t.mid(1);
    const int dot = t.indexOf(u'.');
    const QString whole = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    if (whole.isEmpty() && frac.isEmpty())
        return 0;
    for (QChar c : whole + frac)
        if (!c.isDigit() || c.unicode() > '9')
            return 0;
    frac = (frac + QStringLiteral("0000")).left(4); // further digits are dropped (truncation)
    const qint64 v = (whole.isEmpty() ? 0 : whole.toLongLong()) * 10000 + frac.toLongLong();
    if (v > 100000000)
        return 0;
    return int(negative ? -v : v);
}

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
    for (const QString& n : item.split(u','))
        if (!n.isEmpty())
            out << n;
    return out;
}

QString systemDefaultPrinter(const QString& def)
{
    vt::text::IniFile ini(rmDbaPath());
    return ini.readString(QStringLiteral("printer"), QStringLiteral("use"), def);
}

} // namespace vt::printlib

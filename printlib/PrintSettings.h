#pragma once
// rm.dba: per-template print settings (printer, offsets, watermark), the printer list,
// and the gateway app secret.
#include <QString>
#include <QStringList>

namespace vt::printlib {

// Default value of the setting [gateway] appsecret in rm.dba (the maker's gateway account secret).
inline constexpr const char kDefaultGatewayAppSecret[] = "Vt7q2XkP9mR4sLw8Nc3Hb6Jd1Fg5Ze0Y";

inline constexpr const char kDefaultPrinterName[] = "默认打印机";

QString rmDbaPath();
// The gateway app secret: [gateway] appsecret of rm.dba, default kDefaultGatewayAppSecret.
QByteArray gatewayAppSecret();

// Offsets: shown in centimetres with two decimals, stored as the whole part of cm x 10000.
// The conversion works on the decimal text, so "0.57" gives 5700 exactly; "." and "," both serve
// as the decimal mark ("1,5" is 1.5). Text that is no number (at most five whole digits) gives 0
// with ok false.
int offsetTextToStored(const QString& centimetres, bool* ok = nullptr);
// What the seller reads for an offset that is not a number.
QString offsetRefusedMessage(const QString& text);
QString storedOffsetToText(int stored);

struct TemplateSettings {
    QString printerName;
    int offsetTop = 0;   // thousandths of a millimetre
    int offsetLeft = 0;
    int watermarkDepth = 3;  // clrno
    int watermarkStyle = 0;  // clrbz
};

// Reads a template's section; printerDefault is the default of PrinterName for this reader.
TemplateSettings readTemplateSettings(const QString& section, const QString& printerDefault = kDefaultPrinterName);
void writePrinterAndOffsets(const QString& section, const QString& printer, int top, int left);
void writeWatermark(const QString& section, int depth, int style);
void writeWatermarkStyle(const QString& section, int style);

// Section [printer]: item (names joined by ",") and use (the system default printer).
QStringList printerList();
QString systemDefaultPrinter(const QString& def);

} // namespace vt::printlib

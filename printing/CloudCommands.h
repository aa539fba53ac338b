#pragma once
// Texts exchanged with the logistics platform's cloud-print component: the print command, the
// printer-settings commands and the parts of its replies that are read. Commands are compact
// JSON with their keys in a fixed order and every text value JSON-escaped; replies are read by
// key search at fixed distances in their GBK text.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt::printing {

// The order row's fields that a print command carries.
struct CloudOrder {
    QString province, city, district, town, detail;   // 省 城市 区 town 详细地址
    QString mobile, name, phone;                      // 手机 姓名 固话
    QString consolidationName, consolidationCode;     // 集包地 集包地编码
    QString sortationName, routeCode;                 // 目的地 目的地编码
    QString sendName, sendPhone;                      // sendname sendphone
    double cod = 0;                                   // 代收金额
    QString contents, buyerNick, sellerMemo, buyerMessage; // 内件信息 昵称 卖家备注 买家留言
};

// The shop row's sender block.
struct CloudSender {
    QString address, mobile, name, phone;  // 地址 手机 姓名 固话
};

struct CloudPrintJob {
    QString taskId;
    QString printer;             // empty: preview
    QStringList numbers;         // one document per number, in order
    CloudOrder order;
    CloudSender shop;
    QString cloudHost;           // host of the template addresses
    QString standardTemplateId;  // the template row's did
    QString customAreaId;
};

// The print command as UTF-8 bytes.
QByteArray printCommand(const CloudPrintJob& job);
QByteArray getPrinterConfigCommand(const QString& printer);

// setPrinterConfig in its three forms. Offsets are in millimetres (the dialog's cm x 10).
enum class PrinterConfigForm { Full, WithoutLogo, LogoOnly };
QByteArray setPrinterConfigCommand(PrinterConfigForm form, const QString& printer, bool logo,
                                   double horizontalMm, double verticalMm);

// A number in general format with "." as decimal separator (15, 1.5, -3).
QString generalNumber(double v);
// The document numbers of an order: with fewer than two parcels the number text as it is,
// otherwise its pieces between single blanks.
QStringList documentNumbers(const QString& numberText, int parcels);

// What a printer-settings reply says.
struct PrinterConfigReply {
    bool failed = false;
    int logoCount = 0;             // how many of needBottomLogo / needTopLogo read true
    QString horizontal, vertical;  // offset texts as sent by the component (millimetres)
};
PrinterConfigReply readPrinterConfigReply(const QByteArray& gbk);
bool isRenderedNotice(const QByteArray& gbk);
// The picture address of a preview reply; empty when there is none.
QByteArray previewPicture(const QByteArray& gbk);
// The task id a notice names, empty when it names none, and the document ids it reports.
QByteArray noticeTaskId(const QByteArray& gbk);
QList<QByteArray> noticeDocumentIds(const QByteArray& gbk);

} // namespace vt::printing

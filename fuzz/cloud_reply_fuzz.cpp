// Cloud-print component replies: every reader over arbitrary bytes; and a print command built
// from the same bytes as text must stay one JSON document that carries the text unchanged.
#include "printing/CloudCommands.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <cstdint>
#include <cstdlib>

using namespace vt::printing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    const PrinterConfigReply r = readPrinterConfigReply(reply);
    if (r.logoCount < 0 || r.logoCount > 2)
        abort();
    (void)isRenderedNotice(reply);
    const QByteArray picture = previewPicture(reply);
    if (!picture.isEmpty() && !picture.endsWith(".jpg"))
        abort();
    (void)noticeTaskId(reply);
    (void)noticeDocumentIds(reply);

    const QString text = QString::fromUtf8(reply);
    CloudPrintJob job;
    job.taskId = text;
    job.printer = text;
    job.numbers = documentNumbers(text, 2);
    job.order.name = text;
    job.order.contents = text;
    const QJsonDocument doc = QJsonDocument::fromJson(printCommand(job));
    if (!doc.isObject())
        abort();
    const QJsonObject task = doc.object().value(QStringLiteral("task")).toObject();
    if (task.value(QStringLiteral("printer")).toString() != text
        || task.value(QStringLiteral("documents")).toArray().size() != job.numbers.size())
        abort();
    if (!QJsonDocument::fromJson(setPrinterConfigCommand(PrinterConfigForm::Full, text, true, 1.5, -3)).isObject())
        abort();
    return 0;
}

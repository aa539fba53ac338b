// Waybill service replies: the relay/gateway and e-order readers (single order and parcels), the failure messages and the
// area-service mark, on arbitrary bytes. A number, when found, must be a plausible one; a refusal
// for coming too often is read from a 429 or from a failed reply's message, and its reason is short.
#include "ewaybill/Refusals.h"
#include "ewaybill/Replies.h"
#include "ewaybill/SortCodes.h"
#include "platform/text/Gbk.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

using namespace vt::ewaybill;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Row order = {{"省", "新疆维吾尔自治区"}, {"城市", "乌鲁木齐市"}, {"区", "天山区"}, {"详细地址", "一路"}};
    const ReplyFields a = parseRelayGatewayReply(bytes);
    if (a.number && !plausibleNumber(*a.number))
        std::abort();
    const QByteArray cleaned = cleanEOrderReply(bytes);
    for (const char* carrier : {"ZTO", "YTO", "UC", "EMS"})
        for (Builder b : {Builder::Program, Builder::Library}) {
            const ReplyFields e = parseEOrderReply(cleaned, order, QString::fromLatin1(carrier), int(size % 20), b);
            if (e.number && !plausibleNumber(*e.number))
                std::abort();
        }
    // The several-parcels readers and the destination code of a sorting text.
    const ReplyFields pr = parseParcelRelayGatewayReply(bytes);
    if (pr.number && !plausibleNumber(*pr.number))
        std::abort();
    for (const char* carrier : {"ZTO", "UC"}) {
        const ReplyFields pe = parseParcelEOrderReply(cleaned, QString::fromLatin1(carrier));
        if (pe.number && !plausibleNumber(*pe.number))
            std::abort();
    }
    const QString text = vt::text::fromGbk(bytes);
    (void)destinationCode(text);
    (void)failureReaction(order, text);
    (void)libraryFailureMessage(text, size % 2 == 0);
    const AreaMark area = areaServiceMark(bytes, QStringLiteral("ZTO"));
    if (area.kind == AreaMark::Mark && (area.mark.isEmpty() || vt::text::gbkLength(area.mark) > kAreaMarkBytes))
        std::abort();
    for (int status : {429, 503}) {
        const QString reason = rateRefusalReason(status, bytes);
        if ((status == 429 && reason.isEmpty()) || reason.size() > 100)
            std::abort();
    }
    return 0;
}

// Replies of the commands on a number already obtained: cancel, update and the two
// reachability questions, on arbitrary bytes. Whatever the bytes, a tid read from a reach reply
// reads back the same when quoted again.
#include "ewaybill/Maintenance.h"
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
    const QString text = vt::text::fromGbk(bytes);
    (void)cancelConfirmed(text);
    // An empty reply never confirms anything.
    if (text.isEmpty() && (!updateRefused(text, false) || !updateRefused(text, true)))
        std::abort();
    (void)updateRefused(text, size % 2 == 0);
    (void)updateReplyColumns(bytes);
    // A list read back is one the reader would read again the same (quotes doubled inside).
    if (const auto tids = unreachableTids(text)) {
        QStringList quoted;
        for (QString t : *tids)
            quoted << u'\'' + t.replace(QLatin1Char('\''), QStringLiteral("''")) + u'\'';
        const auto again = unreachableTids(quoted.join(QLatin1Char(',')));
        if (!again || *again != *tids)
            std::abort();
    }
    for (const ReachRecord& r : reachRecords(text))
        (void)r.carrierId.size();
    return 0;
}

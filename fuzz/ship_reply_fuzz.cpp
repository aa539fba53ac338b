// The ship reply's failed orders: the names split from arbitrary bytes and matched against a
// group of orders. A failed order is always one of the group's.
#include "waybill/ShipOrders.h"
#include "platform/text/Gbk.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

using namespace vt::waybill;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString reply = vt::text::fromGbk(bytes);
    const QStringList names = failedNames(reply);
    for (const QString& n : names)
        if (n.isEmpty() || n != n.trimmed() || n.contains(QLatin1Char(',')))
            std::abort();

    ShipGroup g;
    for (const char* tid : {"1001", "1002", "1003"}) {
        ShipOrder o;
        o.tid = QString::fromLatin1(tid);
        o.entries << QStringLiteral("ZTO,75123,") + o.tid + QStringLiteral(",;");
        o.entryOrderIds << o.tid + QStringLiteral("1");
        g.orders << o;
    }
    for (const QString& tid : failedOrders(g, names))
        if (tid != QStringLiteral("1001") && tid != QStringLiteral("1002") && tid != QStringLiteral("1003"))
            std::abort();
    const QString quoted = quotedTidList(reply);
    if (!quoted.startsWith(QLatin1Char('\'')) || !quoted.endsWith(QLatin1Char('\'')))
        std::abort();
    return 0;
}

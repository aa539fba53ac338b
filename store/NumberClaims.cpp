/*
 * Keeps machines that share one database from asking a number for the same order at once. claim()
 * tries a single conditional insert into numbering and, when that marks nothing, reads the order
 * and the mark to say why. release() and releaseAll() delete marks under this machine's name
 * alone. The constructor ensures the table first, as the other calls rely on it.
 */
#include "store/NumberClaims.h"

#include "store/Schema.h"
#include <QSysInfo>

namespace vt::store {

QString NumberClaims::thisMachine()
{
    const QString host = QSysInfo::machineHostName();
    // Names must differ between machines: claim() treats a mark under the same name as its own and
    // overwrites it.
    return host.isEmpty() ? QString::fromLatin1(QSysInfo::machineUniqueId()) : host;
}

NumberClaims::NumberClaims(vt::db::Connection& c, const QString& machine) : c_(c), machine_(machine)
{
    vt::store::ensureNumberingTable(c_);
}

ClaimResult NumberClaims::claim(qint64 orderId, const QString& expected, const QDateTime& now)
{
    // With t = 1000, another machine's mark blocks when its since is 701 to 1300; 700 has expired
    // and 1301 is ignored.
    const qint64 t = now.toSecsSinceEpoch();
    // A mark dated far ahead (a clock set wrong) counts as live no longer than one dated now.
    const int marked = c_.execNative(
        QStringLiteral("INSERT OR REPLACE INTO numbering (id,machine,since) SELECT s.id,:m,:now FROM shou s "
                       "WHERE s.id=:id AND trim(coalesce(s.\"快递单号\",''))=:expected AND NOT EXISTS (SELECT 1 FROM "
                       "numbering n WHERE n.id=:id AND n.machine<>:m AND n.since>:cutoff AND n.since<=:ahead)"),
        {{QStringLiteral(":id"), orderId},
         {QStringLiteral(":m"), machine_},
         {QStringLiteral(":now"), t},
         {QStringLiteral(":expected"), expected.trimmed()},
         {QStringLiteral(":cutoff"), t - kLifeSeconds},
         {QStringLiteral(":ahead"), t + kLifeSeconds}});
    ClaimResult r;
    if (marked > 0)
        return r;
    const QVariant number = c_.scalar(QStringLiteral("select trim(coalesce(快递单号,'')) from shou where id=:id"),
                                      {{QStringLiteral(":id"), orderId}});
    // coalesce turns a NULL number into empty text, so an invalid value means there is no row.
    if (!number.isValid()) {
        r.kind = ClaimResult::Gone;
        return r;
    }
    if (number.toString() != expected.trimmed()) {
        r.kind = ClaimResult::Numbered;
        r.number = number.toString();
        return r;
    }
    r.kind = ClaimResult::Busy;
    // The mark can disappear between the insert and these reads; the result is then still Busy,
    // with an empty machine and no valid time.
    r.machine = c_.scalar(QStringLiteral("select machine from numbering where id=:id"), {{QStringLiteral(":id"), orderId}})
                    .toString();
    const QVariant since =
        c_.scalar(QStringLiteral("select since from numbering where id=:id"), {{QStringLiteral(":id"), orderId}});
    if (since.isValid())
        r.since = QDateTime::fromSecsSinceEpoch(since.toLongLong()).toLocalTime();
    return r;
}

void NumberClaims::release(qint64 orderId) noexcept
{
    // An exception leaving a noexcept method would end the program, so it stops here.
    try {
        c_.execNative(QStringLiteral("DELETE FROM numbering WHERE id=:id AND machine=:m"),
                      {{QStringLiteral(":id"), orderId}, {QStringLiteral(":m"), machine_}});
    } catch (const std::exception&) {
    }
}

void NumberClaims::releaseAll() noexcept
{
    try {
        c_.execNative(QStringLiteral("DELETE FROM numbering WHERE machine=:m"), {{QStringLiteral(":m"), machine_}});
    } catch (const std::exception&) {
    }
}

QString NumberClaims::busyText(const QString& tid, const ClaimResult& r)
{
    const QString who = r.since.isValid()
                            ? QStringLiteral("%1，%2起").arg(r.machine, r.since.toString(QStringLiteral("HH:mm:ss")))
                            : r.machine;
    return QStringLiteral("订单%1正由其他电脑（%2）获取单号").arg(tid, who);
}

} // namespace vt::store

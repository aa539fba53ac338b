#pragma once
// Orders being asked for a waybill number, marked in the shared order database (table
// `numbering`: which machine asks, since when). Machines sharing order.dba in network mode
// mark an order in the one statement that checks it still holds the number it held and no other
// machine's live mark, so two machines never ask the same order at once; the other machine
// passes over it. A mark lives kLifeSeconds: one left by a machine that died expires then.
#include "platform/db/Database.h"
#include "platform/text/Clock.h"
#include <QDateTime>
#include <QString>

namespace vt::store {

struct ClaimResult {
    enum Kind { Claimed, Gone, Numbered, Busy };
    Kind kind = Claimed;
    QString number;   // Numbered: the number the order holds now
    QString machine;  // Busy: the machine asking
    QDateTime since;  // Busy: since when (local time)
    bool claimed() const { return kind == Claimed; }
};

class NumberClaims {
public:
    // Longer than any request for one number with its retry, shorter than a seller's patience.
    static constexpr qint64 kLifeSeconds = 300;
    // This machine's name on the network (its host name).
    static QString thisMachine();

    // Creates the table when the file lacks it. Throws DbError.
    NumberClaims(vt::db::Connection& c, const QString& machine);

    // Marks the order as asked by this machine while it holds `expected` as its number (empty:
    // none) and no other machine's mark younger than kLifeSeconds; a mark of this machine's own
    // is renewed. Otherwise says why not. Throws DbError.
    ClaimResult claim(qint64 orderId, const QString& expected, const QDateTime& now = vt::text::Clock::nowUtc());
    // Removes this machine's mark of the order, or every mark of this machine. Failures are
    // left to the marks' expiry.
    void release(qint64 orderId) noexcept;
    void releaseAll() noexcept;

    // "订单T1正由其他电脑（PC-2，10:01:02起）获取单号": for the seller.
    static QString busyText(const QString& tid, const ClaimResult& r);

private:
    vt::db::Connection& c_;
    QString machine_;
};

} // namespace vt::store

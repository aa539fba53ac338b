/*
 * Turns a relay reply about the shop's goods into rows of jxc_citem. readGoodsReply parses the
 * text and walks the JSON into a list that holds each id once; storeGoods then writes that list in
 * one transaction. The modi column links a refresh to the later query: storeGoods clears it for
 * the kind and sets it on the rows it writes, and goodsListSql selects only rows that have it set.
 * The same kind number picks the endpoint, the filter and the stored type.
 */
#include "orderlist/GoodsList.h"
#include "orderlist/Relay.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/Gbk.h"

#include <json/json.h>
#include <QHash>
#include <cmath>

namespace vt::orderlist {

QString goodsEndpoint(int kind)
{
    return kind == OffShelf ? QStringLiteral("itemin.jsp") : QStringLiteral("itemon.jsp");
}

QString goodsListSql(int kind)
{
    // type<>1 lets hand-added rows (type 2) appear with the on-sale ones, and the descending order
    // puts them first.
    return QStringLiteral("select id,zid,品名,简称,modi,type,modified from jxc_citem where %1 and modi=1 order by type desc")
        .arg(kind == OffShelf ? QStringLiteral("type=1") : QStringLiteral("type<>1"));
}

namespace {

QString text(const Json::Value& v, bool utf8)
{
    const std::string s = v.asString();
    return utf8 ? QString::fromUtf8(s.data(), qsizetype(s.size()))
                : vt::text::fromGbk(QByteArray(s.data(), qsizetype(s.size())));
}

// An item id as plain decimal digits: integers exactly, text as sent (trimmed), other numbers
// without exponent or decimals.
QString idText(const Json::Value& v)
{
    // Integers are tested before doubles because a double holds only 53 bits exactly:
    // 9007199254740993 would come out as 9007199254740992.
    if (v.isUInt64())
        return QString::number(v.asUInt64());
    if (v.isInt64())
        return QString::number(v.asInt64());
    if (v.isString())
        return QString::fromStdString(v.asString()).trimmed();
    if (v.isDouble() && std::isfinite(v.asDouble()))
        return QString::number(v.asDouble(), 'f', 0);
    return QString();
}

// Objects are searched member by member, but an array is read as a list of items and not searched
// deeper. `at` maps an id to its index in `out`, which stays valid because `out` only grows.
void walk(const Json::Value& v, bool utf8, QList<GoodsEntry>& out, QHash<QString, qsizetype>& at)
{
    if (v.isObject()) {
        for (const std::string& name : v.getMemberNames())
            walk(v[name], utf8, out, at);
        return;
    }
    if (!v.isArray())
        return;
    QString id;
    QString title;
    for (const Json::Value& e : v) {
        if (!e.isObject())
            continue;
        if (e.isMember("num_iid"))
            id = idText(e["num_iid"]);
        if (e.isMember("title") && (e["title"].isString() || e["title"].isNumeric()))
            title = text(e["title"], utf8);
        // An element without an id of its own names no item.
        if (!e.isMember("num_iid") || id.isEmpty())
            continue;
        if (const auto it = at.constFind(id); it != at.constEnd()) {
            out[*it].title = title;
        } else {
            at.insert(id, out.size());
            out.append({id, title});
        }
    }
}

} // namespace

GoodsReply readGoodsReply(const QString& reply)
{
    GoodsReply r;
    // Tested before parsing, so a plain-text refusal ends as Other, where the caller looks for
    // one, and not as Malformed.
    if (!reply.contains(QStringLiteral("num_iid")))
        return r;
    Json::Value root;
    if (!vt::orderlist::parsePage(reply, root, &r.wasUtf8)) {
        r.kind = GoodsReply::Malformed;
        return r;
    }
    r.kind = GoodsReply::Items;
    QHash<QString, qsizetype> at;
    walk(root, r.wasUtf8, r.items, at);
    return r;
}

void storeGoods(vt::db::Connection& c, int kind, const QList<GoodsEntry>& items, const QDateTime& when)
{
    c.begin();
    try {
        // Must come before the loop, which sets modi again on the items still listed. With an
        // empty `items` the whole kind leaves the list.
        c.exec(QStringLiteral("update jxc_citem set modi=0 where type=:k"), {{":k", kind}});
        vt::db::Statement find(c, QStringLiteral("select id,简称 from jxc_citem where zid=:z order by id"));
        vt::db::Statement update(c, QStringLiteral(
            "update jxc_citem set 品名=:t,简称=:s,type=:k,modified=:m,modi=1 where id=:id"));
        vt::db::Statement insert(c, QStringLiteral(
            "insert into jxc_citem (zid,品名,简称,type,modified,modi) values (:z,:t,:t,:k,:m,1)"));
        for (const GoodsEntry& e : items) {
            find.bind(":z", e.zid);
            const bool found = find.next();
            const qint64 id = found ? find.asInteger(0) : 0;
            const QString shortName = found ? find.asString(1) : QString();
            find.reset();
            if (!found) {
                // A new row has no short name yet, so :t fills both name columns.
                insert.bind(":z", e.zid);
                insert.bind(":t", e.title);
                insert.bind(":k", kind);
                insert.bind(":m", when);
                insert.exec();
                continue;
            }
            update.bind(":t", e.title);
            // A short name the user has set survives the refresh.
            update.bind(":s", shortName.isEmpty() ? e.title : shortName);
            update.bind(":k", kind);
            update.bind(":m", when);
            update.bind(":id", id);
            update.exec();
        }
        c.commit();
    } catch (...) {
        // Also brings back the modi marks cleared at the start.
        c.rollback();
        throw;
    }
}

} // namespace vt::orderlist

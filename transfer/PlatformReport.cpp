#include "transfer/PlatformReport.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"

#include <QHash>
#include <QVariant>
#include <map>

namespace vt::transfer {

namespace {

const QByteArray& orderHeader()
{
    static const QByteArray h = vt::text::toGbk(QStringLiteral("\"订单编号\",\"买家会员名\""));
    return h;
}
const QByteArray& itemHeader()
{
    static const QByteArray h = vt::text::toGbk(QStringLiteral("\"订单编号\",\"标题\""));
    return h;
}
const QByteArray& editedOrderHeader()
{
    static const QByteArray h = vt::text::toGbk(QStringLiteral("订单编号,买家会员名"));
    return h;
}
const QByteArray& editedItemHeader()
{
    static const QByteArray h = vt::text::toGbk(QStringLiteral("订单编号,标题"));
    return h;
}

QString nullToEmpty(const QString& s)
{
    return s == QLatin1String("null") ? QString() : s;
}

QString replaceFirst(QString s, const QString& what, const QString& with)
{
    const int i = s.indexOf(what);
    if (i >= 0)
        s.replace(i, what.size(), with);
    return s;
}

// Trimmed: every leading and trailing character of code 32 or below removed.
QString trimmed(const QString& s)
{
    int b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Splits off the text before the first blank; the rest is the text after it.
QString takePiece(QString& rest)
{
    const int i = rest.indexOf(u' ');
    if (i < 0)
        return {};
    const QString piece = rest.left(i);
    rest = rest.mid(i + 1);
    return piece;
}

bool checkFieldCount(const CsvRecord& r, qsizetype header, qsizetype needed, QString* error)
{
    if (r.fields.size() != header || r.fields.size() < needed) {
        *error = QStringLiteral("第%1行有%2列，与表头的%3列不符，文件不完整或已被修改！")
                     .arg(r.line).arg(r.fields.size()).arg(header);
        return false;
    }
    return true;
}

} // namespace

bool readCsv(const QByteArray& gbk, QList<CsvRecord>* records, QString* error)
{
    // Quote, comma, CR and LF never occur inside a GBK or GB18030 character, so the bytes are
    // split as they stand and each field is decoded on its own.
    records->clear();
    const qsizetype n = gbk.size();
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        CsvRecord rec;
        rec.line = line;
        QList<QByteArray> raw;
        bool endOfRecord = false;
        while (!endOfRecord) {
            QByteArray field;
            qsizetype start = i;
            if (i + 1 < n && gbk[i] == '=' && gbk[i + 1] == '"')
                ++i;
            if (i < n && gbk[i] == '"') {
                const int openLine = line;
                ++i;
                for (;;) {
                    if (i >= n) {
                        *error = QStringLiteral("文件在第%1行的引号内结束，文件不完整！").arg(openLine);
                        return false;
                    }
                    const char c = gbk[i];
                    if (c == '"') {
                        if (i + 1 < n && gbk[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == '\n')
                        ++line;
                    field += c;
                    ++i;
                }
                // Text after the closing quote belongs to the field as it stands.
                while (i < n && gbk[i] != ',' && gbk[i] != '\n' && gbk[i] != '\r')
                    field += gbk[i++];
            } else {
                i = start;
                while (i < n && gbk[i] != ',' && gbk[i] != '\n' && gbk[i] != '\r')
                    field += gbk[i++];
            }
            raw << field;
            if (i >= n) {
                endOfRecord = true;
            } else if (gbk[i] == ',') {
                ++i;
            } else {
                if (gbk[i] == '\r')
                    ++i;
                if (i < n && gbk[i] == '\n')
                    ++i;
                ++line;
                endOfRecord = true;
            }
        }
        if (raw.size() == 1 && raw.first().isEmpty())
            continue;
        for (const QByteArray& f : raw)
            rec.fields << vt::text::fromGbk(f);
        records->append(rec);
    }
    return true;
}

ReportKind reportKind(const QByteArray& text)
{
    if (text.startsWith(orderHeader()))
        return ReportKind::OrderReport;
    if (text.startsWith(itemHeader()))
        return ReportKind::ItemReport;
    if (text.startsWith(editedOrderHeader()))
        return ReportKind::EditedOrderReport;
    if (text.startsWith(editedItemHeader()))
        return ReportKind::EditedItemReport;
    return ReportKind::Other;
}

QString checkPlatformReports(QByteArray& orderText, QByteArray& itemText, const QString& orderName,
                             const QString& itemName)
{
    const QString notOrder = orderName + QStringLiteral("不是一个订单报表文件！");
    if (orderText.size() < 6)
        return QStringLiteral("订单报表文件打开失败,请输入正确的文件名或关闭已打开的Excel！");
    const ReportKind first = reportKind(orderText);
    if (first == ReportKind::EditedOrderReport)
        return orderName + QStringLiteral("是淘宝订单不允许编辑，请导出后直接导入或选其它订单导入！");
    if (first != ReportKind::OrderReport && first != ReportKind::ItemReport)
        return notOrder;
    if (itemText.size() < 6) {
        if (!itemName.isEmpty())
            return QStringLiteral("宝贝报表文件打开失败,请输入正确的文件名或关闭已打开的Excel！");
        return first == ReportKind::ItemReport ? notOrder : QString();
    }
    const ReportKind second = reportKind(itemText);
    if (second == ReportKind::ItemReport)
        return first == ReportKind::ItemReport ? notOrder : QString();
    if (second == ReportKind::OrderReport && first == ReportKind::ItemReport) {
        std::swap(orderText, itemText);
        return {};
    }
    if (second == ReportKind::EditedItemReport)
        return itemName + QStringLiteral("是淘宝订单不允许编辑，请导出后直接导入！");
    return itemName + QStringLiteral("不是一个宝贝报表文件！");
}

AddressParts splitAddress(const QString& address)
{
    AddressParts a;
    a.full = address;
    QString rest = address;
    a.province = takePiece(rest);
    a.city = takePiece(rest);
    a.district = takePiece(rest);
    a.street = rest;
    for (const QString& mark : {QStringLiteral("街道"), QStringLiteral("镇"), QStringLiteral("乡")}) {
        const int i = rest.indexOf(mark);
        if (i >= 0) {
            a.town = rest.left(i + mark.size());
            break;
        }
    }
    return a;
}

AddressParts splitReplacementAddress(const QString& address)
{
    AddressParts a;
    a.full = replaceFirst(address, QStringLiteral("   "), QString());
    QString rest = a.full;
    a.province = takePiece(rest);
    a.city = takePiece(rest);
    a.district = takePiece(rest);
    const int blank = rest.indexOf(u' ');
    a.town = blank < 0 ? QString() : rest.left(blank);
    a.street = replaceFirst(rest, QStringLiteral(" "), QString());
    return a;
}

QString reportStatus(const QString& status)
{
    if (status == QStringLiteral("买家已付款，等待卖家发货") || status == QStringLiteral("卖家部分发货"))
        return QStringLiteral("等待发货");
    if (status == QStringLiteral("卖家已发货，等待买家确认"))
        return QStringLiteral("已发货");
    if (status == QStringLiteral("等待买家付款"))
        return QStringLiteral("待付款");
    return replaceFirst(status, QStringLiteral("交易"), QStringLiteral("已"));
}

QString itemKey(const QString& orderNo, int k)
{
    const qsizetype len = orderNo.size();
    if (len < 5 || len - 4 > 18)
        return {};
    const QString prefix = orderNo.left(len - 4);
    qint64 v = 0;
    for (QChar c : prefix) {
        if (c < u'0' || c > u'9')
            return {};
        v = v * 10 + (c.unicode() - u'0');
    }
    return QString::number(v + k) + orderNo.right(4);
}

bool readOrderReport(const QByteArray& gbk, QList<OrderRecord>* records, QString* error)
{
    records->clear();
    QList<CsvRecord> csv;
    if (!readCsv(gbk, &csv, error))
        return false;
    if (csv.isEmpty()) {
        *error = QStringLiteral("订单报表文件是空的！");
        return false;
    }
    const QStringList& header = csv.first().fields;
    // Reports of some versions carry two more columns after the buyer's payment account; the
    // freight column then stands two places further on.
    const QString freightTitle = QStringLiteral("买家应付邮费");
    const int shift = (header.size() > 6 && header[6] == freightTitle && header[4] != freightTitle) ? 2 : 0;
    for (qsizetype r = 1; r < csv.size(); ++r) {
        const CsvRecord& rec = csv[r];
        if (!checkFieldCount(rec, header.size(), 39 + shift, error))
            return false;
        auto at = [&](int pos) -> QString {
            const int idx = (pos >= 4 ? pos + shift : pos) - 1;
            return idx < rec.fields.size() ? rec.fields[idx] : QString();
        };
        OrderRecord o;
        o.line = rec.line;
        o.tid = at(1);
        if (o.tid.isEmpty()) {
            *error = QStringLiteral("第%1行没有订单编号！").arg(rec.line);
            return false;
        }
        o.nick = at(2);
        o.freight = at(5);
        o.total = at(7);
        o.statu = reportStatus(at(11));
        o.message = nullToEmpty(at(12));
        o.name = at(13);
        o.address = splitAddress(at(14));
        o.landline = nullToEmpty(replaceFirst(at(16), QStringLiteral("'"), QString()));
        o.mobile = nullToEmpty(replaceFirst(at(17), QStringLiteral("'"), QString()));
        o.phone = trimmed(o.mobile + u' ' + o.landline);
        o.created = at(18);
        o.payTime = at(19).isEmpty() ? o.created : at(19);
        o.title = at(20);
        if (const int comma = o.title.indexOf(QStringLiteral("，")); comma >= 0)
            o.title = o.title.left(comma);
        bool ok = false;
        o.itemCount = trimmed(at(21)).toInt(&ok, 10);
        if (!ok) {
            *error = QStringLiteral("第%1行的宝贝种类“%2”不是整数！").arg(rec.line).arg(at(21));
            return false;
        }
        if (o.itemCount < 1)
            o.itemCount = 1;
        if (o.itemCount > 1 && itemKey(o.tid, 1).isEmpty()) {
            *error = QStringLiteral("第%1行的订单编号“%2”不是平台的订单编号！").arg(rec.line).arg(o.tid);
            return false;
        }
        o.logisticsNo = replaceFirst(at(22), QStringLiteral("No:"), QString());
        o.carrier = vt::text::gbkLeft(nullToEmpty(at(23)), 4);
        o.sellerNote = at(24) == QStringLiteral("'null") ? QString() : at(24);
        o.quantity = at(25);
        o.shop = at(27);
        o.invoice = at(31);
        o.tradeFrom = at(32).isEmpty() ? QStringLiteral("pc") : QStringLiteral("wap");
        QString props = at(39);
        if (const int bar = props.indexOf(u'|'); bar >= 0)
            props = props.mid(bar + 1);
        o.props = nullToEmpty(props);
        const QString replacement = at(40);
        if (!replacement.isEmpty() && replacement != QStringLiteral("null"))
            o.address = splitReplacementAddress(replacement);
        if (o.address.street.isEmpty())
            o.address.street = o.address.town.isEmpty() ? QStringLiteral("　") : o.address.town;
        records->append(o);
    }
    return true;
}

bool readItemReport(const QByteArray& gbk, QList<ItemRecord>* records, QString* error)
{
    records->clear();
    QList<CsvRecord> csv;
    if (!readCsv(gbk, &csv, error))
        return false;
    if (csv.isEmpty()) {
        *error = QStringLiteral("宝贝报表文件是空的！");
        return false;
    }
    const qsizetype header = csv.first().fields.size();
    for (qsizetype r = 1; r < csv.size(); ++r) {
        const CsvRecord& rec = csv[r];
        if (!checkFieldCount(rec, header, 9, error))
            return false;
        ItemRecord it;
        it.line = rec.line;
        it.tid = rec.fields[0];
        it.price = rec.fields[2];
        it.quantity = rec.fields[3];
        it.code = nullToEmpty(rec.fields[4]);
        QString joined = rec.fields[5] + u' ' + rec.fields[6];
        QString props = trimmed(joined.replace(QStringLiteral("null"), QString()));
        it.props = props.replace(QStringLiteral("："), QStringLiteral(":"));
        it.closed = rec.fields[8] == QStringLiteral("交易关闭");
        records->append(it);
    }
    return true;
}

namespace {

using Values = QList<QPair<QString, QVariant>>;

// Prepared statements by their column lists, for the few shapes the rows take.
class RowWriter {
public:
    explicit RowWriter(vt::db::Connection& c) : c_(c) {}

    void insert(const Values& v)
    {
        QStringList cols, params;
        for (qsizetype i = 0; i < v.size(); ++i) {
            cols << v[i].first;
            params << QStringLiteral("?%1").arg(i + 1);
        }
        run(QStringLiteral("insert into shou (%1) values (%2)").arg(cols.join(u','), params.join(u',')), v, {});
    }

    void update(qint64 id, const Values& v)
    {
        QStringList sets;
        for (qsizetype i = 0; i < v.size(); ++i)
            sets << QStringLiteral("%1=?%2").arg(v[i].first).arg(i + 1);
        run(QStringLiteral("update shou set %1 where id=?%2").arg(sets.join(u',')).arg(v.size() + 1), v, id);
    }

private:
    void run(const QString& sql, const Values& v, const QVariant& id)
    {
        auto it = cache_.find(sql);
        if (it == cache_.end())
            it = cache_.emplace(sql, vt::db::Statement(c_, sql, vt::db::Statement::Dialect::Native)).first;
        vt::db::Statement& st = it->second;
        for (qsizetype i = 0; i < v.size(); ++i)
            st.bind(int(i + 1), v[i].second);
        if (id.isValid())
            st.bind(int(v.size() + 1), id.toLongLong());
        st.exec();
    }

    vt::db::Connection& c_;
    std::map<QString, vt::db::Statement> cache_;
};

QVariant timeValue(const QString& text)
{
    QDateTime t = vt::text::parseDateTimeText(text);
    for (const char* f : {"yyyy/M/d H:mm:ss", "yyyy/M/d H:mm", "yyyy-M-d H:mm"}) {
        if (t.isValid())
            break;
        t = QDateTime::fromString(text, QString::fromLatin1(f));
    }
    return t.isValid() ? QVariant(t) : QVariant();
}

} // namespace

ReportStoreResult storePlatformReports(vt::db::Connection& conn, const QList<OrderRecord>& orders,
                                       const QList<ItemRecord>& items, const ReportStoreOptions& options)
{
    using vt::db::Statement;
    ReportStoreResult result;
    vt::db::Transaction tx(conn);
    RowWriter writer(conn);
    Statement byOid(conn, QStringLiteral("select id,tid,订单号,ordercount from shou where oid=?1 order by id limit 1"),
                    Statement::Dialect::Native);
    Statement byTid(conn, QStringLiteral("select id,odlb,ordercount,tid,订单号 from shou where 订单号=?1 order by id limit 1"),
                    Statement::Dialect::Native);
    Statement rowById(conn, QStringLiteral("select id,ordercount,tid,订单号,规格 from shou where id=?1"),
                      Statement::Dialect::Native);
    const auto progress = [&](const QString& prefix, int n) {
        if (options.progress && !options.progress(prefix + QString::number(n))) {
            result.stopped = true;
            return false;
        }
        return true;
    };

    int count = 0;
    for (const OrderRecord& o : orders) {
        if (!progress(QStringLiteral("已导入订单数量："), ++count))
            return result;
        QString title = o.title;
        if (options.shortName) {
            const QString s = options.shortName(title);
            if (!s.isEmpty())
                title = s;
        }
        const bool printed = o.statu != QStringLiteral("等待发货") && o.statu != QStringLiteral("待付款");
        const bool done = o.statu == QStringLiteral("已成功") || o.statu == QStringLiteral("已发货");
        const QVariant printime = printed ? timeValue(o.created) : QVariant();
        for (int k = 1; k <= o.itemCount; ++k) {
            const QString oid = o.itemCount > 1 ? itemKey(o.tid, k) : o.tid;
            byOid.bind(1, oid);
            qint64 id = 0;
            bool merged = false;
            if (byOid.next()) {
                id = byOid.asInteger(0);
                merged = byOid.asString(1) != byOid.asString(2) || byOid.asInteger(3) > 1;
            }
            byOid.reset();

            // What every row takes, merged or not.
            Values v = {{QStringLiteral("statu"), o.statu}};
            if (printed)
                v << qMakePair(QStringLiteral("printime"), printime);
            if (done)
                v << qMakePair(QStringLiteral("outb"), QVariant(1));
            if (!o.logisticsNo.isEmpty() || id == 0)
                v << qMakePair(QStringLiteral("快递单号"), QVariant(o.logisticsNo));
            if (!o.carrier.isEmpty() || id == 0)
                v << qMakePair(QStringLiteral("快递"), QVariant(o.carrier));
            if (k == 1)
                v << qMakePair(QStringLiteral("卖家备注"), QVariant(o.sellerNote));
            if (merged) {
                writer.update(id, v);
                continue;
            }
            v << Values{{QStringLiteral("oid"), oid}, {QStringLiteral("订单号"), o.tid}, {QStringLiteral("tid"), o.tid},
                        {QStringLiteral("gid"), 0}, {QStringLiteral("orderno"), k}, {QStringLiteral("ordercount"), 1},
                        {QStringLiteral("channel"), options.channel}, {QStringLiteral("昵称"), o.nick},
                        {QStringLiteral("buyer_nick"), o.nick}, {QStringLiteral("姓名"), o.name},
                        {QStringLiteral("name"), o.name}, {QStringLiteral("地址"), o.address.full},
                        {QStringLiteral("省"), o.address.province}, {QStringLiteral("城市"), o.address.city},
                        {QStringLiteral("区"), o.address.district}, {QStringLiteral("town"), o.address.town},
                        {QStringLiteral("详细地址"), o.address.street}, {QStringLiteral("固话"), o.landline},
                        {QStringLiteral("手机"), o.mobile}, {QStringLiteral("电话"), o.phone},
                        {QStringLiteral("creatime"), o.created}, {QStringLiteral("pay_time"), o.payTime},
                        {QStringLiteral("paytime"), o.payTime}, {QStringLiteral("品名"), title},
                        {QStringLiteral("内件信息"), QStringLiteral("-")}, {QStringLiteral("店铺"), o.shop},
                        {QStringLiteral("invoice_name"), o.invoice}, {QStringLiteral("trade_from"), o.tradeFrom},
                        {QStringLiteral("规格"), o.props}, {QStringLiteral("properties"), o.props}};
            if (o.itemCount > 1)
                v << qMakePair(QStringLiteral("odlb"), QVariant(1));
            if (k == 1) {
                v << Values{{QStringLiteral("运费"), o.freight}, {QStringLiteral("付款总额"), o.total},
                            {QStringLiteral("买家留言"), o.message}, {QStringLiteral("总数量"), o.quantity},
                            {QStringLiteral("数量"), o.quantity}};
                if (!o.message.isEmpty())
                    v << qMakePair(QStringLiteral("message"), QVariant(true));
            }
            if (id)
                writer.update(id, v);
            else
                writer.insert(v);
        }
        ++result.ordersStored;
        result.lastPayTime = o.payTime;
    }

    count = 0;
    QString lastTid;
    int index = 0;
    for (const ItemRecord& it : items) {
        if (!progress(QStringLiteral("已导入宝贝数量："), ++count))
            return result;
        index = it.tid == lastTid ? index + 1 : 1;
        lastTid = it.tid;
        byTid.bind(1, it.tid);
        if (!byTid.next()) {
            byTid.reset();
            ++result.itemsSkipped;
            continue;
        }
        qint64 id = byTid.asInteger(0);
        const bool several = byTid.asInteger(1) == 1;
        byTid.reset();
        if (several) {
            byOid.bind(1, itemKey(it.tid, index));
            id = byOid.next() ? byOid.asInteger(0) : 0;
            byOid.reset();
            if (!id) {
                ++result.itemsSkipped;
                continue;
            }
        }
        rowById.bind(1, id);
        rowById.next();
        const bool merged = rowById.asString(2) != rowById.asString(3) || rowById.asInteger(1) > 1;
        QString props = rowById.asString(4);
        rowById.reset();
        Values v = {{QStringLiteral("单价"), it.price}, {QStringLiteral("商家编码"), it.code}};
        if (!merged)
            v << Values{{QStringLiteral("数量"), it.quantity}, {QStringLiteral("总数量"), it.quantity}};
        const bool assign = props.isEmpty();
        if (assign)
            props = it.props;
        for (const QString& w : options.propsFilterWords)
            if (!w.isEmpty())
                props.remove(w);
        v << qMakePair(QStringLiteral("规格"), QVariant(props));
        if (assign)
            v << qMakePair(QStringLiteral("properties"), QVariant(props));
        if (it.closed)
            v << qMakePair(QStringLiteral("退款"), QVariant(QStringLiteral("已退款")));
        writer.update(id, v);
        ++result.itemsApplied;
    }
    tx.commit();
    return result;
}

} // namespace vt::transfer

/*
 * Gathers what the order-details window shows from the order query, which holds one row for each
 * order line. readOrderDetails moves the query to the order's head row, reads the buyer and money
 * fields there, then collects the rows with the same tid and turns each into a line, with
 * pictureFile finding or fetching its picture. The query's own position is the working cursor, so
 * a call moves it. The remaining functions prepare the messenger status request and read its
 * answer.
 */
#include "orderlist/OrderDetails.h"
#include "orderlist/OrderList.h"
#include "orderlist/PictureCache.h"
#include "platform/db/Dataset.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

namespace vt::orderlist {

namespace {

const char kShippedStatusHost[] = "http://amos.im.alisoft.com";

// The picture file of a line: fetched when missing; empty when there is no usable picture.
QString pictureFile(const QString& pic, const QString& folder, const PictureFetcher& fetch)
{
    const QString name = PictureCache::fileName(pic);
    // Joined to the folder, these names would mean a directory and not a picture file.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QString();
    const QString path = folder + name;
    // A file already in the folder is used without a fetch. With no fetcher, as fm7show calls it,
    // a missing picture simply stays blank.
    if (!QFileInfo(path).isFile()) {
        if (!fetch)
            return QString();
        // Starts true because a fetcher only reports failure, by setting it false.
        bool ok = true;
        const QByteArray body = fetch(PictureCache::fetchUrl(pic), &ok);
        if (!ok)
            return QString();
        QDir().mkpath(folder);
        // QSaveFile puts the file in place only at commit, so a broken write leaves no partial
        // picture that the isFile test would later accept.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
            return QString();
    }
    // A file the picture loader cannot read shows as a blank picture.
    return QImageReader(path).canRead() ? path : QString();
}

} // namespace

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

OrderDetails readOrderDetails(vt::db::Dataset& q, int gridRecNo, qint64 gridGid, const QString& gridTid,
                              const QString& pictureFolder, const PictureFetcher& fetch)
{
    OrderDetails d;
    if (!q.active() || q.isEmpty())
        return d;
    q.moveTo(gridRecNo);
    // When no head is found the query stays on the grid's row and the details start there.
    if (gridGid > 1) {
        // A further line of a merged order: its head by the one rule, wherever the sort listed it.
        if (const int head = OrderList::headRow(q, gridRecNo); head > 0)
            q.moveTo(head);
    } else if (q.recNo() == q.recordCount()) {
        // If the column is missing or no row matches, the query stays on the last row.
        const int field = q.fieldIndex(QStringLiteral("订单号"));
        for (int r = 1; field >= 0 && r <= q.recordCount(); ++r) {
            if (q.valueAt(r, field).toString() == gridTid) {
                q.moveTo(r);
                break;
            }
        }
    }

    auto s = [&](const char* f) { return q.asString(QString::fromUtf8(f)); };
    d.Edit1 = s("订单号");
    d.Edit2 = s("creatime");
    d.Edit3 = s("paytime");
    d.Edit12 = s("退款");
    d.Edit4 = s("昵称");
    d.Edit10 = s("买家留言");
    d.Edit5 = s("姓名");
    d.Edit6 = s("省");
    d.Edit7 = s("城市");
    d.Edit8 = s("区");
    d.Edit11 = s("town");
    d.Edit13 = s("手机");
    d.Edit14 = s("固话");
    d.Edit9 = s("详细地址");
    // Town has its own field, so a copy at the start of the address is cut: town "AB" and address
    // "AB12" leave "12".
    if (!d.Edit11.isEmpty() && d.Edit9.startsWith(d.Edit11))
        d.Edit9 = d.Edit9.mid(d.Edit11.size());
    d.ComboBox1 = s("卖家备注");
    d.flag = int(q.asInteger(QStringLiteral("旗帜")));

    double goods = 0;
    const double paid = q.asFloat(QStringLiteral("付款总额"));
    const double postage = q.asFloat(QStringLiteral("运费"));
    const double other = q.asFloat(QStringLiteral("其它"));
    const QString tid = s("tid");

    // The lines that follow while tid stays the same, then the further lines of the order the
    // sort listed elsewhere.
    QList<int> rows;
    // The head fields are read by now; from here the cursor moves down the rows.
    const int first = q.recNo();
    while (!q.eof() && s("tid") == tid) {
        rows.append(q.recNo());
        q.next();
    }
    const int gidField = q.fieldIndex(QStringLiteral("gid")), tidField = q.fieldIndex(QStringLiteral("tid"));
    // Skips the block already collected: with first = 4 and three rows, rows 4 to 6 are passed
    // over, so no line is listed twice.
    for (int r = 1; gidField >= 0 && tidField >= 0 && r <= q.recordCount(); ++r)
        if ((r < first || r >= first + rows.size()) && OrderList::isFurtherLine(q.valueAt(r, gidField))
            && q.valueAt(r, tidField).toString() == tid)
            rows.append(r);
    // Reads by row number without moving the query, which therefore stays just after the block.
    auto at = [&](int r, const char* f) { return q.valueAt(r, q.fieldIndex(QString::fromUtf8(f))); };
    for (const int r : rows) {
        OrderDetailsLine line;
        const double price = at(r, "单价").toDouble();
        const double qty = at(r, "数量").toDouble();
        const qint64 wholeQty = at(r, "数量").toLongLong();
        line.item = at(r, "品名").toString();
        line.sku = at(r, "规格").toString();
        line.price = money(price);
        line.quantity = QString::number(wholeQty);
        line.amount = money(double(wholeQty) * price);
        line.picture = at(r, "pic").toString();
        line.pictureFile = pictureFile(line.picture, pictureFolder, fetch);
        // A refunded line is still listed, but stays out of the goods total, and its refund text
        // replaces the one from the head, so the last refunded line decides Edit12.
        const QString refund = at(r, "退款").toString();
        if (refund.isEmpty()) {
            goods += price * qty;
        } else {
            d.Edit12 = refund;
            line.refunded = true;
        }
        d.lines.append(line);
    }

    d.summary[0] = QStringLiteral("应付：") + money(goods);
    // The discount is what remains after payment: goods 100, postage 10, other 0 and paid 95 give
    // 100 - 95 + 10 + 0 = 15.00.
    d.summary[1] = QStringLiteral("优惠：") + money(goods - paid + postage + other);
    d.summary[2] = QStringLiteral("运费：") + money(postage);
    d.summary[3] = QStringLiteral("其它：") + money(other);
    d.summary[4] = QStringLiteral("实收：") + money(paid);
    return d;
}

QByteArray onlineRequestBody(const QString& buyerId)
{
    return QByteArrayLiteral("beginnum=0&site=cntaobao&uids=") + vt::text::toGbk(buyerId);
}

bool onlineReply(const QByteArray& reply)
{
    return reply.contains('1');
}

QString onlineStatusUrl(const QString& programFolder)
{
    const vt::text::IniFile ini(programFolder + QStringLiteral("vsxut.dba"));
    QString host = ini.readString(QStringLiteral("messenger"), QStringLiteral("host")).trimmed();
    if (host.isEmpty())
        host = QString::fromLatin1(kShippedStatusHost);
    // The path added below begins with a slash, so slashes at the end of the configured host would
    // double it.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("/muliuserstatus.aw");
}

} // namespace vt::orderlist

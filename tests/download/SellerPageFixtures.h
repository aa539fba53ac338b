/*
 * Builds the text of two seller pages, a sold-items list and an order detail page, from plain
 * structs that a test fills in. The builders only join strings and keep no state, so a test
 * changes one field and builds again. Null and empty strings differ here: a null optional field
 * drops its marker from the page, while an empty one leaves the marker with nothing in it. The
 * script data is a run of markers and not well-formed JSON, so it suits a reader that searches
 * text, not a parser.
 */
#pragma once
// Small synthetic seller pages built from the markers the page reader looks for.
#include <QString>
#include <QStringList>

namespace vt::test {

struct ListOrder {
    QString id;
    int flag = 0;
    QStringList codes; // one per line; a null string gives an itemInfo without a value
};

// The sold-items list: the head with "已卖出", padding past 30,000 bytes, then the data.
inline QString soldListPage(const QList<ListOrder>& orders, const QString& total, bool totalFirst = false)
{
    QString data;
    // A null total leaves the totalNumber marker out altogether, which differs from a total of
    // "0".
    const QString totalPart = total.isNull() ? QString() : QStringLiteral("\\\"page\\\":{\\\"totalNumber\\\":%1,\\\"x\\\":1}").arg(total);
    if (totalFirst)
        data += totalPart + QStringLiteral(",");
    for (const ListOrder& o : orders) {
        // The flag stands before the id and the codes after it, so a search for an order's flag
        // must look backwards from its number or read the two in step.
        data += QStringLiteral("{\\\"flag\\\":%1},\\\"id\\\":\\\"%2\\\",\\\"subOrders\\\":[").arg(o.flag).arg(o.id);
        for (const QString& c : o.codes) {
            if (c.isNull())
                data += QStringLiteral("{\\\"itemInfo\\\":{\\\"title\\\":\\\"t\\\"}},");
            else
                data += QStringLiteral("{\\\"itemInfo\\\":{\\\"title\\\":\\\"t\\\"},\\\"value\\\":\\\"%1\\\"},").arg(c);
        }
        data += QStringLiteral("]");
    }
    if (!totalFirst)
        data += QStringLiteral(",") + totalPart;
    // Both values go in through one arg call, so a "%1" inside the order data is not taken for a
    // place marker.
    return QStringLiteral("<html><head><title>已卖出的宝贝</title></head><body><div class=\"tb-beacon-aplus\">已卖出的宝贝</div>"
                          "<div>%1</div><script>var data='%2';</script></body></html>")
        .arg(QString(30000, QLatin1Char('x')), data);
}

struct DetailLine {
    QString oid, price, quantity, status, refund, amount;
    QStringList sku;
    QString pic = QStringLiteral("\\/\\/img.example\\/a.jpg_sum.jpg");
};

struct DetailOrder {
    QString memo, message, nick = QStringLiteral("买家甲"), postage = QStringLiteral("12.50");
    QString created = QStringLiteral("2024-03-01 10:00:00"), paid = QStringLiteral("2024-03-01 10:05:00");
    QString title = QStringLiteral("夏季T恤");
    QString address = QStringLiteral("张三，86-13800000000，0571-88888888，浙江省 杭州市 西湖区 文三路 1号，310000");
    QList<DetailLine> lines;
};

inline QString detailPage(const DetailOrder& o)
{
    QString h = QStringLiteral("<html><head></head><body>");
    if (!o.memo.isNull())
        h += QStringLiteral("<div><span data-reactid=\".0.$1.0.$1.$1\">%1</span></div>").arg(o.memo);
    if (!o.message.isNull())
        h += QStringLiteral("<dl><dt>留言：</dt><dd><span class=\"m\">%1</span></dd></dl>").arg(o.message);
    h += QStringLiteral("<dl><dt>昵称：</dt><dd><a href=\"#\">%1</a></dd></dl>").arg(o.nick);
    h += QStringLiteral("<p><span>(快递:%1</span></p>").arg(o.postage);
    h += QStringLiteral("<dl><dt>创建时间:</dt><dd>%1</dd></dl>").arg(o.created);
    if (!o.paid.isNull())
        h += QStringLiteral("<dl><dt>付款时间:</dt><dd>%1</dd></dl>").arg(o.paid);
    QString script;
    for (int i = 0; i < o.lines.size(); ++i) {
        const DetailLine& l = o.lines[i];
        // Only the first line carries the order's title; the later ones say 其它, which shows up if
        // a reader takes the wrong block.
        h += QStringLiteral("<div class=\"宝贝详情\"><a data_id=\"%1\">%2</a></div>").arg(i).arg(i == 0 ? o.title : QStringLiteral("其它"));
        // The status cell is written even when the status is empty, so the nth cell still belongs
        // to the nth line.
        h += QStringLiteral("<table><tr><td data-reactid=\".1.2.$0.$0\">%1</td></tr></table>").arg(l.status);
        for (const QString& s : l.sku)
            h += QStringLiteral("<p class=\"sku-mod__name\"><i a=\"1\"><i a=\"2\"><i a=\"3\">%1</i></i></i></p>").arg(s);
        script += QStringLiteral("{\\\"priceInfo\\\":[=%1\\\"],\\\"quantity\\\":[=%2\\\"],\\\"x\\\":[],\\\"id\\\":%3,")
                      .arg(l.price, l.quantity, l.oid);
        // The refund text sits between its own line's id and picture, with plain quotes where the
        // neighbouring markers have escaped ones.
        if (!l.refund.isNull())
            script += QStringLiteral("\"text\":\"%1\",").arg(l.refund);
        script += QStringLiteral("\\\"pic\\\":\\\"%1\\\"},").arg(l.pic);
    }
    // The page shows one amount for the whole order: the first line's. An amount set on a later
    // line never reaches the page.
    const QString amount = o.lines.isEmpty() ? QString() : o.lines.first().amount;
    h += QStringLiteral("<div><span>实收款</span><strong class=\"p\">%1</strong></div>").arg(amount);
    h += QStringLiteral("<dl><dt>收货地址：</dt><dd><span class=\"a\"><span class=\"b\">%1</span></span></dd></dl>").arg(o.address);
    h += QStringLiteral("<script>var d='%1';var payInfo=1;</script></body></html>").arg(script);
    return h;
}

} // namespace vt::test

/*
 * Turns page text into order data by moving from one fixed marker to the next, with no HTML or
 * JSON parser. The text is first converted to GBK, because the skip lengths count bytes and a
 * Chinese character takes two. readSoldList collects order numbers, flags and the merchant codes
 * that takeCode later hands out; readOrderPage fills a SellerOrder and calls statusEffect and
 * splitAddress for each line. A missing marker mostly gives an empty or shifted value instead of
 * an error; in a detail page only an unreadable postage stops the reading.
 */
#include "download/SellerPages.h"

#include "platform/text/Gbk.h"

namespace vt::download {

namespace {

// A working text moved through by searching fixed markers (GBK bytes, 1-based positions).
struct Cursor {
    // What is left to search. skip cuts from its front, so passed text can be reached again only
    // through a copy made earlier.
    QByteArray s;

    // 1-based position of the first occurrence, 0 when absent.
    qsizetype pos(const QByteArray& m) const { return s.indexOf(m) + 1; }
    // The remainder starting n bytes after the marker's first byte (a missing marker counts 0).
    Cursor& skip(const QByteArray& m, qsizetype n)
    {
        // In x">red< the marker "> is at position 2, so skip with n = 2 gives from = 3 and leaves
        // red<. If the marker is absent, n - 1 bytes are dropped from the front instead.
        const qsizetype from = pos(m) + n - 1;
        s = from >= s.size() ? QByteArray() : s.mid(qMax<qsizetype>(from, 0));
        return *this;
    }
    // The bytes before the first t; empty when t is missing.
    QByteArray upTo(const QByteArray& t) const
    {
        const qsizetype i = s.indexOf(t);
        return i < 0 ? QByteArray() : s.left(i);
    }
    QString text(const QByteArray& t) const { return vt::text::fromGbk(upTo(t)); }
};

QByteArray gbk(const char16_t* text)
{
    return vt::text::toGbk(QString::fromUtf16(text));
}

// A number as the column converts it; false when the text holds none.
bool number(const QString& text, double* value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok); // C locale, whatever the desktop's
    if (ok && value)
        *value = v;
    return ok;
}

QString dropPrefix86(QString s)
{
    if (s.startsWith(QLatin1String("86-")))
        s.remove(0, 3);
    return s;
}

} // namespace

QString SoldListSnapshot::takeCode()
{
    // Lines past the codes held get none; the index still moves so later orders stay aligned.
    const QString code = nextCode >= 0 && nextCode < merchantCodes.size() ? merchantCodes[nextCode] : QString();
    ++nextCode;
    return code;
}

QString pageFormatChangedText()
{
    return QStringLiteral("因网页格式变动无法获取订单信息，请在基础设置中获取授权使用接口下载订单！");
}

QString noNetworkText()
{
    return QStringLiteral("无法连接网络，请检查网络是否已连接，然后点“开始下载”重新读取。");
}

QString pageReadTimeoutText()
{
    return QStringLiteral("网页读取超时（电脑繁忙或网络较慢），已停止读取订单，请点“开始下载”重新读取。");
}

SoldListSnapshot readSoldList(const QString& pageText)
{
    SoldListSnapshot snap;
    // The first 29999 bytes are not searched. A page no longer than that leaves an empty text and
    // so an empty snapshot.
    Cursor work{vt::text::toGbk(pageText).mid(29999)};
    const QByteArray totalMarker = "\"totalNumber";
    const qsizetype tp = work.pos(totalMarker);
    if (tp > 0) {
        snap.hasTotal = true;
        // Reads from a copy, so work still starts where the search for orders has to begin. The 15
        // bytes are the marker's 12 and 3 more.
        snap.total = Cursor(work).skip(totalMarker, 15).text(",");
    }
    const qsizetype limit = tp > 0 ? tp : work.s.size();
    const QByteArray orderMarker = "},\\\"id\\\"";
    for (;;) {
        const qsizetype q = work.pos(orderMarker);
        if (q == 0)
            break;
        // Entries past the model's 15 orders are not read.
        if (snap.orderNumbers.size() >= SoldListSnapshot::MaxOrders)
            break;
        // The flag digit stands directly before the marker: q counts from 1, so the marker begins
        // at index q - 1 and the digit is at q - 2. Anything but a digit counts as flag 0.
        const char flag = q >= 2 ? work.s.at(q - 2) : '\0';
        snap.sellerFlags << (flag >= '0' && flag <= '9' ? flag - '0' : 0);
        Cursor order{work.s.mid(q + 10)}; // flag position + 12, 1-based
        snap.orderNumbers << order.text("\\");
        const qsizetype next = order.s.indexOf(orderMarker);
        // Cut at the next order's marker, so the codes of the following order are not collected
        // here.
        Cursor section{order.s.left(next >= 0 ? qMin(next, limit) : limit)};
        while (section.pos("itemInfo") > 0) {
            section.skip("itemInfo", 10);
            // When no value follows in the section an empty code is still added. Dropping it would
            // shift the later codes onto the wrong order lines.
            QString code;
            if (section.pos("\"value") > 0)
                code = section.skip("\"value", 11).text("\\");
            if (snap.merchantCodes.size() < SoldListSnapshot::MaxCodes)
                snap.merchantCodes << code;
        }
        // Continues behind this order's marker, so the next search finds the following order.
        work = order;
    }
    return snap;
}

AddressParts splitAddress(const QString& text)
{
    AddressParts a;
    const QString comma = QStringLiteral("，");
    QString rest = text;
    // The part before the next comma (all of it when there is none) and the text after it.
    auto take = [&]() {
        const qsizetype i = rest.indexOf(comma);
        const QString part = i < 0 ? rest : rest.left(i);
        rest = i < 0 ? QString() : rest.mid(i + 1);
        return part;
    };
    a.name = take();
    const QString first = dropPrefix86(take());
    a.phone = first;
    const qsizetype i = rest.indexOf(comma);
    const QString next = i < 0 ? rest : rest.left(i);
    // A third field that starts with 8 or 0, or has fewer than two characters, is taken as the
    // landline; otherwise it stays in rest as the address. "86-139" followed by "0571-8" gives
    // mobile 139, landline 0571-8 and phone "0571-8 139".
    if (next.startsWith(QLatin1Char('8')) || next.startsWith(QLatin1Char('0')) || next.size() < 2) {
        take();
        a.mobile = first;
        a.landline = dropPrefix86(next);
        a.phone = a.landline + QLatin1Char(' ') + a.mobile;
    } else if (first.startsWith(QLatin1Char('1'))) {
        a.mobile = first;
    } else {
        a.landline = first;
    }
    // Ends at the next full-width comma; text behind it is not kept.
    a.address = take();
    const QStringList words = a.address.split(QLatin1Char(' '));
    auto word = [&](int n) { return n < words.size() ? words[n] : QString(); };
    a.province = word(0);
    a.city = word(1);
    a.district = word(2);
    static const QStringList townWords = {QStringLiteral("镇"), QStringLiteral("街道"), QStringLiteral("乡"),
                                          QStringLiteral("农场")};
    bool town = false;
    for (const QString& w : townWords)
        town = town || a.district.contains(w);
    // A third word naming a town-level unit means the address has no district: 某省 某市 某镇 某路 gives
    // town 某镇, detail 某路 and an empty district. Otherwise the fourth word is the town and the
    // fifth the detail. Words beyond the detail remain only in address.
    if (town) {
        a.town = a.district;
        a.district.clear();
        a.detail = word(3);
    } else {
        a.town = word(3);
        a.detail = word(4);
    }
    return a;
}

StatusEffect statusEffect(const QString& statusText, const QString& refundText)
{
    StatusEffect e;
    auto statu = [&](const char16_t* s) {
        e.setStatu = true;
        e.statu = QString::fromUtf16(s);
    };
    auto refund = [&](const QString& r) {
        e.setRefund = true;
        e.refund = r;
    };
    if (statusText == QStringLiteral("未发货")) {
        statu(u"等待发货");
    } else if (statusText == QStringLiteral("已确认收货")) {
        statu(u"已成功");
        e.setOutb = true;
        e.outb = 2;
    } else if (statusText == QStringLiteral("退款中")) {
        statu(u"等待发货");
        refund(QStringLiteral("已申请"));
    } else if (statusText == QStringLiteral("未确认收货")) {
        statu(u"已发货");
    } else if (statusText == QStringLiteral("未付款")) {
        statu(u"待付款");
    } else if (statusText == QStringLiteral("已取消")) {
        statu(u"已关闭");
    } else if (statusText.isEmpty()) {
        // Without a status text the refund text decides. 退款关闭 sets the refund to an empty string,
        // which clears a stored one, while an unlisted text leaves the stored value alone.
        statu(u"等待发货");
        if (refundText == QStringLiteral("退款中"))
            refund(QStringLiteral("已申请"));
        else if (refundText == QStringLiteral("退款成功"))
            refund(QStringLiteral("已退款"));
        else if (refundText == QStringLiteral("退款关闭"))
            refund(QString());
    }
    // Tested by exclusion, so an empty status or one not listed above also sets printime, even
    // where statu stays unset.
    e.setPrintime = statusText != QStringLiteral("未发货") && statusText != QStringLiteral("未付款")
        && statusText != QStringLiteral("已取消");
    return e;
}

SellerOrder readOrderPage(const QString& pageText)
{
    SellerOrder o;
    Cursor p{vt::text::toGbk(pageText)};
    const QByteArray nickMarker = gbk(u">昵称");
    // Memo and message are looked for only up to the nick. Without the nick marker just 9 bytes
    // remain and neither is found.
    Cursor head{p.s.left(qMax<qsizetype>(p.pos(nickMarker) + 9, 0))};
    p.skip(nickMarker, 9);
    o.nick = p.skip("\">", 2).text("<");

    const QByteArray memoMarker = "$1.0.$1.$1\">";
    if (head.pos(memoMarker) > 0) {
        o.hasMemo = true;
        o.memo = head.skip(memoMarker, 12).text("<");
    }
    const QByteArray messageMarker = gbk(u"留言：");
    if (head.pos(messageMarker) > 0) {
        o.hasMessage = true;
        o.message = head.skip(messageMarker, 5).skip("\">", 2).text("<");
    }
    // The postage search moves p forward; this copy lets the search for the times start again
    // right after the nick.
    const Cursor orderPart = p;
    if (!number(p.skip(">(", 2).skip(":", 1).text("<"), &o.postage))
        return o;
    o.postageOk = true;
    p = orderPart;

    // Skipping one byte past ">20" drops only the bracket, so the time keeps its leading 20.
    o.created = p.skip(gbk(u">创建"), 9).skip(">20", 1).text("<");
    p.skip(gbk(u">付款"), 9);
    // An order with no payment time takes its creation time as paid.
    o.paid = p.pos(">20") > 0 ? p.skip(">20", 1).text("<") : o.created;

    const QByteArray itemMarker = gbk(u"宝贝详情\"");
    o.title = p.skip(itemMarker, 9).skip("_id", 1).skip(">", 1).text("<");

    // items is the displayed part with status cells and sku names; data, up to payInfo, holds
    // prices, quantities, oids and pictures. Either is empty when its end marker is missing.
    Cursor items{p.s.left(p.pos(gbk(u"收款<")))};
    const QByteArray data = p.s.left(p.pos("payInfo"));
    p.s = data;
    const QByteArray lineMarker = "],\\\"id\\\"";
    const QByteArray skuMarker = "sku-mod__name";
    for (;;) {
        SellerOrderLine line;
        line.price = p.skip("priceInfo", 14).text("\\");
        line.quantity = p.skip("\"quantity", 14).text("\\");
        line.oid = p.skip(lineMarker, 9).text(",");

        // Read from a copy, so only the sku search below moves items forward to the next line.
        const QString statusText = Cursor(items).skip("2.$0.$0\">", 9).text("<");
        QString refundText;
        if (statusText.isEmpty())
            refundText = p.skip("text", 7).text("\"");
        line.status = statusEffect(statusText, refundText);

        if (items.pos(skuMarker) > 0) {
            // The value is the text behind the fourth "> after the marker, up to the next tag.
            auto skuValue = [&]() {
                items.skip(skuMarker, 13);
                for (int i = 0; i < 4; ++i)
                    items.skip("\">", 2);
                return items.text("<");
            };
            line.hasSku = true;
            line.sku = skuValue();
            for (;;) {
                const qsizetype ns = items.pos(skuMarker);
                const qsizetype ni = items.pos(itemMarker);
                // Further names belong to this line until the next item begins: with an item
                // marker at 300 and a name at 500, the line is complete.
                if (ns == 0 || (ni > 0 && ni < ns))
                    break;
                line.sku += skuValue();
            }
        }

        QByteArray pic = p.skip("\"pic\\\"", 9).upTo("\\\"");
        // Eight trailing bytes are cut and the escaping backslashes removed. A text of eight bytes
        // or fewer becomes empty, leaving just "http:".
        pic.chop(8);
        pic.replace("\\", "");
        line.pic = QStringLiteral("http:") + vt::text::fromGbk(pic);

        // Decided before p is set back to data, where the marker of a line already read would be
        // found again.
        const bool more = p.pos(lineMarker) > 0;
        const Cursor rest = p;
        // Amount and address are searched from the start of data, so each line of the order gets
        // the same ones.
        p.s = data;
        line.amount = p.skip(gbk(u"收款<"), 5).skip("<strong", 7).skip("\">", 2).text("<");
        line.amountOk = number(line.amount, nullptr);
        line.address = splitAddress(p.skip(gbk(u">收货地址"), 9).skip("\">", 2).skip("\">", 2).text("<"));
        o.lines << line;
        // The model holds at most as many lines as merchant codes.
        if (!more || o.lines.size() >= SoldListSnapshot::MaxCodes)
            break;
        // Returns to the place behind this line's picture, where the next line's price is
        // searched.
        p = rest;
    }
    return o;
}

} // namespace vt::download

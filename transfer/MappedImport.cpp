/*
 * Turns the rows of a sheet, whose columns the caller has matched to field names, into orders, one
 * per row down to the first blank row. Each row becomes a map of trimmed fields that is then
 * completed: phones, name and address absent from a row come from an earlier one through a shared
 * state, and the address is cut into province, city, district, town and street. The cutting works
 * on GBK bytes, so its positions and limits count bytes, two for a common Chinese character. It
 * goes from the largest area to the smallest, each step searching what the one before left, so the
 * order matters.
 */
#include "transfer/MappedImport.h"

#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trim.h"

#include <QHash>

namespace vt::transfer {

namespace {

// Length of the GBK character starting at b[i].
int charLength(const QByteArray& b, qsizetype i)
{
    // A lead byte is 0x81 or above; a digit as second byte marks a four-byte GB18030 character. A
    // sequence cut at the end counts as shorter, so the walk still moves on by at least one byte.
    const auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x81 || i + 1 >= b.size())
        return 1;
    const auto c2 = static_cast<unsigned char>(b[i + 1]);
    return (c2 >= 0x30 && c2 <= 0x39 && i + 3 < b.size()) ? 4 : 2;
}

// 1-based byte position of the first occurrence of word that starts on a character, 0 if none.
int pos(const QByteArray& text, const char* utf8)
{
    // Stepping by whole characters keeps a match from starting on the second byte of one character
    // and running into the next, which a plain byte search could report.
    const QByteArray w = vt::text::toGbk(QString::fromUtf8(utf8));
    for (qsizetype i = 0; i + w.size() <= text.size(); i += charLength(text, i))
        if (text.mid(i, w.size()) == w)
            return int(i + 1);
    return 0;
}

bool contains(const QByteArray& text, const char* utf8)
{
    return pos(text, utf8) > 0;
}

QString text(const QByteArray& b)
{
    return vt::text::fromGbk(b);
}

QString trimmedText(const QString& s)
{
    return text(vt::text::trimControls(vt::text::toGbk(s)));
}

} // namespace

MappedAddress splitMappedAddress(const QString& address, const std::function<QString(const QString&)>& provinceOf)
{
    MappedAddress a;
    QByteArray w = vt::text::toGbk(address);
    // p is the 1-based position just past the word found: with p = 7, head is the first six bytes
    // and rest starts at the seventh. With p = 0, head is empty and rest is all of w. Both hold w
    // by reference and so follow each cut.
    auto head = [&w](int p) { return p > 0 ? w.left(p - 1) : QByteArray(); };
    auto rest = [&w](int p) { return p > 0 ? w.mid(p - 1) : w; };

    // Province.
    int p = pos(w, "省") + 2;
    // pos gives 0 on a miss, so a sum equal to the word's own length means not found; the searches
    // below test for misses the same way. The limit of 10 passes over a 省 that stands further on
    // in the address: 黑龙江省 gives 7 + 2 = 9.
    if (p == 2 || p > 10)
        p = pos(w, "自治区") + 6;
    if (p == 6) {
        p = pos(w, "北京") + 4;
        for (const char* n : {"天津", "上海", "重庆"})
            if (p == 4 || p > 8)
                p = pos(w, n) + 4;
        if (p == 4 || p > 8)
            p = pos(w, " ");
    }
    QByteArray province;
    // 西藏自治区 gives 5 + 6 = 11 and is taken, while 内蒙古自治区 gives 13, which leaves province empty for
    // the branch after the city search to fill.
    if (p != 0 && p <= 12) {
        province = head(p);
        // 北京市朝阳区 gives p = 5: province becomes 北京市 and w stays whole, so the city search finds 北京市
        // again and cuts it there.
        if (p <= 5)
            province += vt::text::toGbk(QStringLiteral("市"));
        else
            w = rest(p);
    }
    a.province = text(province);
    w = vt::text::trimControls(w);

    // City.
    bool noCity = false;
    p = pos(w, "自治州") + 6;
    if (p == 6)
        p = pos(w, "市") + 2;
    if (p == 2 || contains(head(p), "盟"))
        p = pos(w, "盟") + 2;
    // The 市 found may belong to a smaller place further on. In 阿克苏地区库车市 the text up to 市 holds 地区,
    // so the city ends there, as 阿克苏地区.
    if (p == 2 || contains(head(p), "地区") || contains(head(p), "县"))
        p = pos(w, "地区") + 4;
    if (p == 4)
        p = pos(w, "县") + 2;
    if (p == 2) {
        p = pos(w, " ") + 1;
        if (p == 1)
            noCity = true;
    }
    QByteArray city = vt::text::trimControls(head(p));
    // With no province recognised, the first two characters stand for it, or three for the two
    // names that are longer; skip is the position just past them.
    if (province.isEmpty()) {
        int skip = 5;
        const QByteArray nm = vt::text::toGbk(QStringLiteral("内蒙古")), hlj = vt::text::toGbk(QStringLiteral("黑龙江"));
        if (w.startsWith(nm) || w.startsWith(hlj)) {
            province = w.left(6);
            city = vt::text::trimControls(city.mid(6));
            skip = 7;
        } else {
            province = w.left(4);
            city = vt::text::trimControls(city.mid(4));
            // Calling an empty std::function throws, hence the test. For 杭州市西湖区 the first two
            // characters are 杭州; if the lookup answers 浙江, they were part of the city, so city is
            // taken again from the start as 杭州市.
            if (provinceOf) {
                const QString found = provinceOf(text(province));
                if (!found.isEmpty()) {
                    province = vt::text::toGbk(found);
                    city = vt::text::trimControls(head(p));
                }
            }
        }
        // Without a city, p is still 1 and would cut nothing, leaving the province's characters in
        // the remaining text.
        if (noCity)
            p = skip;
        w = rest(p);
    } else {
        const QByteArray four = province.left(4);
        bool municipality = false;
        for (const char* m : {"北京", "上海", "天津", "重庆"})
            if (four == vt::text::toGbk(QString::fromUtf8(m)))
                municipality = true;
        if (municipality) {
            // When the city does not repeat the municipality's name, the province serves as city
            // and w is left uncut.
            if (city.startsWith(four))
                w = rest(p);
            else
                city = province;
        } else {
            city = head(p);
            w = vt::text::trimControls(rest(p));
        }
    }
    a.province = text(province);
    a.city = text(city);

    // District.
    struct Try {
        const char* word;
        std::initializer_list<const char*> others;
    };
    const Try districts[] = {{"县", {"区", "市", "旗"}}, {"区", {"县", "市", "旗"}}, {"市", {"区", "县", "旗"}},
                             {"旗", {"县", "市", "区"}}};
    // A word counts only if none of its rivals stands before it. In 余杭区县前街 the 县 is rejected
    // because 区 precedes it, then 区 is accepted, giving 余杭区 and leaving 县前街. If no word passes,
    // the district stays empty and w is untouched.
    for (const Try& t : districts) {
        const int at = pos(w, t.word);
        if (at == 0)
            continue;
        p = at + 2;
        const QByteArray h = head(p);
        bool rejected = false;
        for (const char* o : t.others)
            rejected = rejected || contains(h, o);
        // The 区 of 小区 (a housing estate) is no district. at is 1-based, so at - 3 is the 0-based
        // start of the two-byte character before it.
        if (QByteArray(t.word) == QByteArray("区") && at > 2 && w.mid(at - 3, 2) == vt::text::toGbk(QStringLiteral("小")))
            rejected = true;
        if (!rejected) {
            a.district = text(h);
            w = vt::text::trimControls(rest(p));
            break;
        }
    }
    // Town.
    const Try towns[] = {{"镇", {"乡", "街道"}}, {"乡", {"镇", "街道"}}, {"街道", {"乡", "镇"}}};
    for (const Try& t : towns) {
        const int at = pos(w, t.word);
        if (at == 0)
            continue;
        // The length is computed because the words differ: two bytes for 镇 and 乡, four for 街道.
        p = at + int(vt::text::toGbk(QString::fromUtf8(t.word)).size());
        const QByteArray h = head(p);
        bool rejected = false;
        for (const char* o : t.others)
            rejected = rejected || contains(h, o);
        if (!rejected) {
            a.town = text(h);
            w = vt::text::trimControls(rest(p));
            break;
        }
    }
    a.street = text(w);
    return a;
}

// Rows depend on those above them through state, so they must be handled in sheet order.
QList<FixedOrder> mappedOrders(const SheetRows& sheet, const QStringList& columns, const QString& channel,
                               const QDateTime& now, const std::function<QString(int)>& makeId,
                               const std::function<QString(const QString&)>& provinceOf)
{
    QList<FixedOrder> out;
    MappedImportState state;
    const QString stamp = vt::text::dateTimeText(now);
    for (;; ++state.sheetRow) {
        ++state.rowsRead;
        const qsizetype r = state.sheetRow; // the next row: index sheetRow is 1-based row sheetRow + 1
        const SheetRow cells = sheet.value(r);
        QHash<QString, QString> v;
        QStringList order; // columns in the order they were set
        // Setting a field again replaces its value but keeps its first place in order, which fixes
        // the sequence of the values handed out.
        auto set = [&](const QString& c, const QString& value) {
            if (!v.contains(c))
                order << c;
            v[c] = value;
        };
        int nonEmpty = 0;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString cell = trimmedText(cells.value(i));
            // Text under a column without a field name is not stored, but still keeps the row from
            // counting as blank.
            if (!cell.isEmpty())
                ++nonEmpty;
            if (!cell.isEmpty() && !columns[i].isEmpty())
                set(columns[i], cell);
        }
        if (nonEmpty == 0)
            break;
        FixedOrder o;
        o.line = int(r + 1);
        set(QStringLiteral("内件信息"), QStringLiteral("-"));
        const double cod = v.value(QStringLiteral("代收金额")).toDouble();
        if (cod > 0) {
            if (v.value(QStringLiteral("付款总额")).toDouble() == 0)
                set(QStringLiteral("付款总额"), v.value(QStringLiteral("代收金额")));
            set(QStringLiteral("type"), QStringLiteral("cod"));
            set(QStringLiteral("cod"), QStringLiteral("1"));
        }
        QString mobile = v.value(QStringLiteral("手机")), landline = v.value(QStringLiteral("固话"));
        QString phone = v.value(QStringLiteral("电话"));
        if (!phone.isEmpty()) {
            qsizetype sep = phone.indexOf(u' ');
            if (sep < 0)
                sep = phone.indexOf(QStringLiteral("，"));
            if (sep < 0)
                sep = phone.indexOf(u',');
            if (sep >= 0) {
                // The part after the separator is assigned first and the part before it last, so
                // if both start with 1, or neither does, the first number wins.
                const QString after = phone.mid(sep + 1);
                (after.startsWith(u'1') ? mobile : landline) = after;
                phone = phone.left(sep);
            }
            (phone.startsWith(u'1') ? mobile : landline) = phone;
        }
        mobile.remove(u'\'');
        landline.remove(u'\'');
        // The two numbers are carried as a pair: a row with only a landline does not inherit a
        // mobile from an earlier row. Apostrophes are removed beforehand, so a cell holding
        // nothing else counts as empty.
        if (mobile.isEmpty() && landline.isEmpty()) {
            mobile = state.carriedMobile;
            landline = state.carriedLandline;
        } else {
            state.carriedMobile = mobile;
            state.carriedLandline = landline;
        }
        set(QStringLiteral("手机"), mobile);
        set(QStringLiteral("固话"), landline);
        set(QStringLiteral("电话"), trimmedText(mobile + u' ' + landline));
        QString name = v.value(QStringLiteral("姓名"));
        if (name.isEmpty())
            name = state.carriedName;
        else
            state.carriedName = name;
        set(QStringLiteral("姓名"), name);
        set(QStringLiteral("name"), name);
        QString address = v.value(QStringLiteral("地址"));
        if (address.isEmpty())
            address = state.carriedAddress;
        // Once a row has had an address, later rows without one reuse it, and its split parts
        // overwrite whatever their own province, city and other part columns held. The else branch
        // therefore serves only rows before the first address.
        if (!address.isEmpty()) {
            state.carriedAddress = address;
            const MappedAddress a = splitMappedAddress(address, provinceOf);
            set(QStringLiteral("省"), a.province);
            set(QStringLiteral("城市"), a.city);
            set(QStringLiteral("区"), a.district);
            set(QStringLiteral("town"), a.town);
            set(QStringLiteral("详细地址"), a.street);
        } else {
            const QString parts = v.value(QStringLiteral("城市")) + v.value(QStringLiteral("区")) + v.value(QStringLiteral("town"))
                + v.value(QStringLiteral("详细地址"));
            // The city also stands in for an absent province, but is not put in front of the
            // address a second time: 上海市 with 浦东新区 gives 上海市浦东新区.
            if (v.value(QStringLiteral("省")).isEmpty()) {
                set(QStringLiteral("省"), v.value(QStringLiteral("城市")));
                address = parts;
            } else {
                address = v.value(QStringLiteral("省")) + parts;
            }
        }
        set(QStringLiteral("地址"), address);
        if (v.value(QStringLiteral("数量")).isEmpty())
            set(QStringLiteral("数量"), QStringLiteral("1"));
        set(QStringLiteral("总数量"), v.value(QStringLiteral("数量")));
        if (!v.value(QStringLiteral("规格")).isEmpty())
            set(QStringLiteral("properties"), v.value(QStringLiteral("规格")));
        if (!v.value(QStringLiteral("快递")).isEmpty())
            set(QStringLiteral("快递"), vt::text::gbkLeft(v.value(QStringLiteral("快递")), 4));
        if (!v.value(QStringLiteral("快递单号")).isEmpty()) {
            QString n = v.value(QStringLiteral("快递单号"));
            if (const qsizetype at = n.indexOf(QStringLiteral("No:")); at >= 0)
                n.remove(at, 3);
            set(QStringLiteral("快递单号"), n);
        }
        if (!v.value(QStringLiteral("昵称")).isEmpty())
            set(QStringLiteral("buyer_nick"), v.value(QStringLiteral("昵称")));
        set(QStringLiteral("creatime"), stamp);
        set(QStringLiteral("pay_time"), stamp);
        set(QStringLiteral("paytime"), stamp);
        set(QStringLiteral("gid"), QStringLiteral("0"));
        set(QStringLiteral("orderno"), QStringLiteral("1"));
        set(QStringLiteral("channel"), channel);
        set(QStringLiteral("statu"), QStringLiteral("等待发货"));
        // rowsRead goes up by one for each row, so makeId gets a different number for each order
        // it names. This must come before tid is set, which copies the result.
        if (v.value(QStringLiteral("订单号")).isEmpty())
            set(QStringLiteral("订单号"), makeId(state.rowsRead));
        set(QStringLiteral("tid"), v.value(QStringLiteral("订单号")));
        // The detailed address is not left empty: the town fills it, or else a full-width space.
        if (v.value(QStringLiteral("详细地址")).isEmpty())
            set(QStringLiteral("详细地址"), v.value(QStringLiteral("town")).isEmpty() ? QStringLiteral("　")
                                                                                     : v.value(QStringLiteral("town")));
        // Values are read only now, after all replacements, so each field appears once with its
        // final value.
        for (const QString& c : order)
            o.values.append({c, v.value(c)});
        o.city = v.value(QStringLiteral("城市"));
        o.district = v.value(QStringLiteral("区"));
        out.append(o);
    }
    return out;
}

} // namespace vt::transfer

/*
 * Builds the SQL text and bound values for searching and summarising order history, and the choice
 * lists that go with them. A category and value become a row condition through historyCondition,
 * or the search box's text through historySearch; historyStatement then places that condition
 * between the fixed select and the time range. Conditions are joined by plain "and", so one that
 * contains "or" must bring its own parentheses. The statistics statements stand apart: they
 * aggregate over a date range and can add working orders that are not yet in the history. Nothing
 * here opens a database or keeps state.
 */
#include "transfer/HistoryClauses.h"

#include "orderlist/OrderListClauses.h"
#include "platform/text/Gbk.h"

#include <QTime>

namespace vt::transfer {

namespace {

// '%' + value + '%' with the value's own wildcards taken literally (escape '\').
QString containsPattern(const QString& value)
{
    // The backslash has to be doubled first; done last, it would also double the backslashes added
    // before % and _. For example, 50%_a becomes %50\%\_a%, which matches only rows holding that
    // literal text.
    QString v = value;
    v.replace('\\', QStringLiteral("\\\\"));
    v.replace('%', QStringLiteral("\\%"));
    v.replace('_', QStringLiteral("\\_"));
    return '%' + v + '%';
}

// Each use needs :p bound to a containsPattern result, because the escape clause gives the
// backslash its meaning in the pattern.
QString like(const QString& column)
{
    return column + QStringLiteral(" like :p escape '\\'");
}

} // namespace

// The names come from the order list, while historyCondition compares against its own literals. A
// name added there without a branch here yields an empty condition, so the list would be limited
// by time alone.
QStringList historyCategories()
{
    return vt::orderlist::filterFields();
}

bool isHistoryNumberCategory(const QString& category)
{
    return vt::orderlist::isNumberField(category);
}

bool historyNumberValueValid(const QString& value)
{
    return vt::orderlist::numberValueValid(value);
}

// The leading space matters, since historyStatement appends this directly after the word "and".
// The caller must bind both :star and :end, and both ends are inclusive.
QString historyTimeClause(TimeBasis basis)
{
    return basis == TimeBasis::PrintTime ? QStringLiteral(" printime>=:star and printime<=:end")
                                         : QStringLiteral(" sendtime>=:star and sendtime<=:end");
}

// Picks one branch by the exact category name and fills in both text and parameters. The fuzzy
// flag counts only in the branches that test it, directly or through plain; the others have one
// fixed way of matching.
BoundSql historyCondition(const QString& category, const QString& value, bool fuzzy, int flagIndex)
{
    const QString& c = category;
    const QString& v = value;
    BoundSql r;
    const vt::db::Params byValue = {{":v", v}};
    const vt::db::Params byPattern = {{":p", containsPattern(v)}};
    // Fuzzy: contains; exact: equal.
    auto plain = [&](const QString& column) {
        if (fuzzy) {
            r.sql = like(column);
            r.params = byPattern;
        } else {
            r.sql = column + QStringLiteral("=:v");
            r.params = byValue;
        }
    };
    // Looks up the column's first two characters inside the bound list, the reverse of a normal
    // contains test. With the list 广东,浙江 a row holding 广东省 yields 广东, found at position 1, so it
    // passes ">0" and fails "=0". A NULL column passes neither.
    auto listTest = [](const QString& column, bool in) {
        return QStringLiteral("instr(:v,substr(") + column + QStringLiteral(",1,2))") + (in ? QStringLiteral(">0") : QStringLiteral("=0"));
    };
    const QString include = QStringLiteral("包含-"), exclude = QStringLiteral("不含-");

    if (c == QStringLiteral("买家ID")) {
        plain(QStringLiteral("昵称"));
    } else if (c == QStringLiteral("收件人")) {
        plain(QStringLiteral("姓名"));
    } else if (c == QStringLiteral("手机号")) {
        plain(QStringLiteral("手机"));
    } else if (c == QStringLiteral("电话")) {
        plain(QStringLiteral("电话"));
    } else if (c == QStringLiteral("订单号")) {
        plain(QStringLiteral("订单号"));
    } else if (c == QStringLiteral("快递单号")) {
        plain(QStringLiteral("快递单号"));
    } else if (c == QStringLiteral("卖家备注")) {
        plain(QStringLiteral("卖家备注"));
    } else if (c == QStringLiteral("商家编码")) {
        plain(QStringLiteral("商家编码"));
    } else if (c == QStringLiteral("店铺")) {
        plain(QStringLiteral("店铺"));
    } else if (c == QStringLiteral("到达省份")) {
        // The row matches when the first two characters of its province occur in the list.
        QString list = v;
        // A value without either prefix counts as an inclusion, so a bare list of provinces works
        // like one starting with 包含-.
        bool in = true;
        if (v.startsWith(include)) {
            list = v.mid(include.size());
        } else if (v.startsWith(exclude)) {
            list = v.mid(exclude.size());
            in = false;
        }
        r.sql = listTest(QStringLiteral("省"), in);
        r.params = {{":v", list}};
    } else if (c == QStringLiteral("抵达区域")) {
        QString list = v;
        // Both prefixes are three characters long, so the size of one serves to cut off either.
        if (v.startsWith(include) || v.startsWith(exclude))
            list = v.mid(include.size());
        list.replace(QStringLiteral("，"), QStringLiteral(","));
        // Excluding needs "and", because no level of the address may be in the list; including
        // needs "or", because one matching level is enough. The parentheses keep the "or" from
        // swallowing the gid and time tests around it.
        if (v.startsWith(exclude))
            r.sql = '(' + listTest(QStringLiteral("省"), false) + " and " + listTest(QStringLiteral("城市"), false) + " and "
                + listTest(QStringLiteral("区"), false) + ')';
        else
            r.sql = '(' + listTest(QStringLiteral("省"), true) + " or " + listTest(QStringLiteral("城市"), true) + " or "
                + listTest(QStringLiteral("区"), true) + " or " + listTest(QStringLiteral("town"), true) + ')';
        r.params = {{":v", list}};
    } else if (c == QStringLiteral("快递类别")) {
        // Matches by contains even in exact mode, so a short carrier name also finds longer
        // courier names that include it.
        r.sql = like(QStringLiteral("快递"));
        r.params = byPattern;
    } else if (c == QStringLiteral("买家留言")) {
        // The first three cases are fixed texts and bind nothing. 非空 also leaves out NULL
        // messages, because trim of NULL is NULL and the comparison is then not true. EMS is
        // tested before 邮政, so a value holding both words takes the EMS branch.
        if (v == QStringLiteral("非空")) {
            r.sql = QStringLiteral("trim(买家留言)<>''");
        } else if (v.contains(QStringLiteral("EMS"))) {
            r.sql = QStringLiteral("(买家留言 like '%EMS%' or 买家留言 like '%ems%' or 买家留言 like '%特快专递%')");
        } else if (v.contains(QStringLiteral("邮政"))) {
            r.sql = QStringLiteral("(买家留言 like '%邮政%' or 买家留言 like '%邮局%')");
        } else {
            r.sql = like(QStringLiteral("买家留言"));
            r.params = byPattern;
        }
    } else if (c == QStringLiteral("商品信息")) {
        // The two modes read different columns: fuzzy searches the contents text in 内件信息, exact
        // compares the whole of 品名.
        if (fuzzy) {
            r.sql = like(QStringLiteral("内件信息"));
            r.params = byPattern;
        } else {
            r.sql = QStringLiteral("品名=:v");
            r.params = byValue;
        }
    } else if (c == QStringLiteral("商品总数")) {
        // numberCondition returns the complete expression as text, so the number branches leave
        // the parameters empty.
        r.sql = vt::orderlist::numberCondition(QStringLiteral("总数量"), v);
    } else if (c == QStringLiteral("商品总额")) {
        r.sql = vt::orderlist::numberCondition(QStringLiteral("付款总额-运费-其它"), v);
    } else if (c == QStringLiteral("运费险")) {
        r.sql = vt::orderlist::numberCondition(QStringLiteral("运费险"), v);
    } else if (c == QStringLiteral("总重")) {
        // A weight of 0 must also find rows whose weight was never filled in, since NULL=0 is not
        // true in SQL.
        r.sql = v == QStringLiteral("0") ? QStringLiteral("(总重=0 or 总重 is null)")
                                         : vt::orderlist::numberCondition(QStringLiteral("总重"), v);
    } else if (c == QStringLiteral("旗帜")) {
        // Compares with the index passed by the caller; the value text is not used for flags.
        r.sql = QStringLiteral("旗帜=:flag");
        r.params = {{":flag", flagIndex}};
    } else if (c == QStringLiteral("综合查询")) {
        if (fuzzy) {
            r.sql = QStringLiteral("(昵称 like :p escape '\\' or 电话 like :p escape '\\' or 姓名 like :p escape '\\' or "
                                   "内件信息 like :p escape '\\' or 快递单号 like :p escape '\\')");
            r.params = byPattern;
        } else {
            // Exact mode still searches 内件信息 by contains, so this text uses both :v and :p and
            // needs both sets of parameters. A name used several times is bound once.
            r.sql = QStringLiteral("(昵称=:v or 电话=:v or 姓名=:v or 内件信息 like :p escape '\\' or 快递单号=:v)");
            r.params = byValue + byPattern;
        }
    }
    return r;
}

// Works like 综合查询 but tests buyer_nick instead of 昵称. Here too 内件信息 is matched by contains in
// exact mode, hence the two bindings.
BoundSql historySearch(const QString& text, bool fuzzy)
{
    BoundSql r;
    if (fuzzy) {
        r.sql = QStringLiteral("(buyer_nick like :p escape '\\' or 电话 like :p escape '\\' or 姓名 like :p escape '\\' or "
                               "内件信息 like :p escape '\\' or 快递单号 like :p escape '\\')");
        r.params = {{":p", containsPattern(text)}};
    } else {
        r.sql = QStringLiteral("(buyer_nick=:v or 电话=:v or 姓名=:v or 内件信息 like :p escape '\\' or 快递单号=:v)");
        r.params = {{":v", text}, {":p", containsPattern(text)}};
    }
    return r;
}

// historyStatement joins these names into its select list right after rowkey, so their order is
// the column order of the result.
QStringList historyListFields()
{
    return {QStringLiteral("tid"), QStringLiteral("gid"), QStringLiteral("channel"), QStringLiteral("昵称"),
            QStringLiteral("printime"), QStringLiteral("sendtime"), QStringLiteral("paytime"), QStringLiteral("姓名"),
            QStringLiteral("省"), QStringLiteral("城市"), QStringLiteral("区"), QStringLiteral("详细地址"),
            QStringLiteral("地址"), QStringLiteral("手机"), QStringLiteral("电话"), QStringLiteral("快递"),
            QStringLiteral("快递单号"), QStringLiteral("买家留言"), QStringLiteral("内件信息"), QStringLiteral("品名"),
            QStringLiteral("总数量"), QStringLiteral("订单号"), QStringLiteral("付款总额"), QStringLiteral("代收金额"),
            QStringLiteral("运费"), QStringLiteral("总重"), QStringLiteral("卖家备注")};
}

BoundSql historyStatement(const BoundSql& condition, TimeBasis basis, const QDateTime& start, const QDateTime& end)
{
    BoundSql r;
    // rowkey names the history row (store/HistoryKeys.h): the history's id column is no key, and a
    // row id is handed out again. Only the columns the list and its commands read are fetched; a
    // whole row is read again by its rowkey where needed.
    r.sql = QStringLiteral("select rowkey,") + historyListFields().join(',') + QStringLiteral(" from shou where gid<2 and ");
    // The text so far already ends in "and ", so an empty condition must add nothing. With 姓名=:v
    // the result reads "... where gid<2 and 姓名=:v and printime>=:star ...".
    if (!condition.sql.isEmpty())
        r.sql += condition.sql + QStringLiteral(" and");
    // Rows are sorted by print time under either basis, even when the range is on sendtime.
    r.sql += historyTimeClause(basis) + QStringLiteral(" order by printime desc");
    r.params = condition.params;
    // The range is added to the condition's own parameters, so a condition must not use the names
    // :star or :end itself.
    r.params << qMakePair(QStringLiteral(":star"), QVariant(start)) << qMakePair(QStringLiteral(":end"), QVariant(end));
    return r;
}

QDateTime historyRangePoint(const QDate& date, const QString& hour, const QString& minute, bool end)
{
    // toInt gives 0 on failure, which would pass as midnight or a full hour, so the flags are
    // checked as well. Hour "9" and minute "5" give 09:05:00 as a start and 09:05:59 as an end; an
    // empty field or hour "24" gives an invalid date-time.
    bool okH = false, okM = false;
    const int h = hour.trimmed().toInt(&okH);
    const int m = minute.trimmed().toInt(&okM);
    const QTime t(h, m, end ? 59 : 0);
    if (!okH || !okM || !date.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(date, t);
}

// Some categories are recognised by a contained word and others by the whole name, so the order of
// the tests counts. A category that matches none gets 全部 alone.
QStringList historyValueList(const QString& category, const ValueListSources& s)
{
    QStringList list = {QStringLiteral("全部")};
    const QString& c = category;
    if (c.contains(QStringLiteral("店铺"))) {
        list << s.shops;
    } else if (c.contains(QStringLiteral("快递类别"))) {
        // Ordinary tabs are listed by carrier, once each, while tabs with 快运 or 包裹 keep their full
        // caption. Tabs 甲乙快递 (carrier 甲乙) and 甲乙快运 first give 甲乙, then add 甲乙快运, and the plain
        // entry turns into 甲乙快递 so that the two can be told apart.
        for (int i = 0; i < s.courierTabs.size(); ++i) {
            const QString& cap = s.courierTabs[i];
            if (!cap.contains(QStringLiteral("快运")) && !cap.contains(QStringLiteral("包裹"))) {
                // A tab without a known carrier gives an empty string and is left out.
                const QString carrier = s.carriers.value(cap);
                if (!carrier.isEmpty() && !list.contains(carrier))
                    list << carrier;
                continue;
            }
            list << cap;
            // An express tab of the same carrier before it: the plain carrier entry becomes that
            // tab's full caption.
            const QByteArray head = vt::text::toGbk(cap).left(4);
            for (int k = 0; k < i; ++k) {
                const QString& earlier = s.courierTabs[k];
                if (vt::text::toGbk(earlier).left(4) != head)
                    continue;
                // The entries are changed in place through the reference. The empty test is needed
                // because every string contains the empty one.
                for (QString& e : list)
                    if (!e.isEmpty() && earlier.contains(e))
                        e = earlier;
            }
        }
    } else if (c.contains(QStringLiteral("到达省份"))) {
        list << s.provinceConditions;
    } else if (c.contains(QStringLiteral("抵达区域"))) {
        list << s.areaConditions;
    } else if (c == QStringLiteral("旗帜")) {
        list << QStringLiteral("红旗") << QStringLiteral("黄旗") << QStringLiteral("绿旗") << QStringLiteral("蓝旗")
             << QStringLiteral("紫旗");
    } else if (isHistoryNumberCategory(c)) {
        list << QStringLiteral("自定义");
    } else if (c == QStringLiteral("买家留言")) {
        list << QStringLiteral("非空") << QStringLiteral("指定快递");
    }
    return list;
}

// Gives one entry per input name, in input order; repeated names are not merged.
QStringList carrierChoices(const QStringList& gnames)
{
    QStringList r;
    for (const QString& g : gnames) {
        if (g == QStringLiteral("EMS"))
            r << QStringLiteral("含") + g + QStringLiteral("/ems/特快专递");
        else if (g == QStringLiteral("邮政"))
            r << QStringLiteral("含") + g + QStringLiteral("邮局");
        else
            r << QStringLiteral("含") + g;
    }
    return r;
}

BoundSql statisticsStatement(StatsKind kind, const QDate& from, const QDate& to, const QString& workingPath)
{
    // One column list serves both halves of the union, because union all pairs columns by
    // position.
    const QString cols = QStringLiteral("tid,pay_time,付款总额,运费,数量,品名,省,电话,buyer_nick,trade_from");
    // Only outb 0 and 1 are taken from the working file, since archiveOrders sets 2 once a row has
    // been copied and counting it again would double it. "union all" keeps rows that happen to be
    // identical, which a plain union would merge.
    const QString shou = workingPath.isEmpty()
        ? QStringLiteral("shou")
        : QStringLiteral("(select ") + cols + QStringLiteral(" from shou union all select ") + cols
            + QStringLiteral(" from shou in ") + vt::db::quoted(workingPath) + QStringLiteral(" where outb in (0,1))");
    const QString range = QStringLiteral("pay_time>=:d1 and pay_time<=:d2");
    // The inner select makes one row per province and phone, so the outer count(省) is the number
    // of buyers. Two phones with 2 and 1 orders in one province give nick 2 and num 3. Orders are
    // counted by distinct tid because one order can span several rows, while amounts are summed
    // over all rows. Rows with an empty phone are left out.
    const QString byPhone = QStringLiteral("select 省,count(省) as nick,sum(cnt) as num,sum(amt) as pay from (select 省,电话,"
                                           "count(distinct tid) as cnt,sum(付款总额) as amt from ") + shou + QStringLiteral(" where ")
        + range + QStringLiteral(" and 电话<>'' group by 省,电话) group by 省 order by ");
    const QString byNick = QStringLiteral("select 省,count(省) as nick,sum(cnt) as num,sum(amt) as pay from (select 省,buyer_nick,"
                                          "count(distinct tid) as cnt,sum(付款总额) as amt from ") + shou + QStringLiteral(" where ")
        + range + QStringLiteral(" group by 省,buyer_nick) group by 省 order by ");
    // This text ends inside the open inner select; each source case must add its trade_from test,
    // the grouping by phone and the closing parenthesis.
    const QString source = QStringLiteral("select count(*) as nicker,sum(cnt) as num,sum(amt) as pay from (select "
                                          "count(distinct tid) as cnt,sum(付款总额) as amt from ") + shou + QStringLiteral(" where ")
        + range + QStringLiteral(" and 电话<>'' and ");
    const QString ranking = QStringLiteral("select 品名,sum(数量) as Expr1001,sum(付款总额) as Expr1002 from ") + shou + QStringLiteral(" where ") + range
        + QStringLiteral(" group by 品名 order by ");
    BoundSql r;
    switch (kind) {
    case StatsKind::Trade:
        r.sql = QStringLiteral("select count(distinct tid) as gid,sum(付款总额) as paym,sum(运费) as post,sum(数量) as cunt "
                               "from ") + shou + QStringLiteral(" where ") + range;
        break;
    case StatsKind::Ranking: r.sql = ranking + QStringLiteral("sum(数量) desc"); break;
    case StatsKind::RankingByAmount: r.sql = ranking + QStringLiteral("sum(付款总额) desc"); break;
    case StatsKind::Buyers: r.sql = byPhone + QStringLiteral("count(省) desc"); break;
    case StatsKind::BuyersByNick: r.sql = byNick + QStringLiteral("count(省) desc"); break;
    case StatsKind::BuyersByRows: r.sql = byNick + QStringLiteral("sum(cnt) desc"); break;
    case StatsKind::BuyersByAmount: r.sql = byNick + QStringLiteral("sum(amt) desc"); break;
    case StatsKind::SourcePc:
        // NULL has to be named explicitly, because "not like" on NULL is not true and those rows
        // would fall into neither source.
        r.sql = source + QStringLiteral("(trade_from not like '%wap%' or trade_from is null) group by 电话)");
        break;
    case StatsKind::SourceMobile: r.sql = source + QStringLiteral("trade_from like '%wap%' group by 电话)"); break;
    }
    // Year-month-day text sorts in time order. A time on the first day is the bare date plus more
    // characters and so sorts after :d1, while :d2 needs the last second added to take in the
    // whole end day.
    r.params = {{":d1", from.toString(QStringLiteral("yyyy-MM-dd"))},
                {":d2", to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")}};
    return r;
}

} // namespace vt::transfer

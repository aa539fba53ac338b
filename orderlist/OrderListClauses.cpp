/*
 * Builds the SQL text for selecting rows from shou out of small string functions that keep no
 * state between calls. A statement starts from one of two heads ending in "where ", takes a first
 * condition without a leading " and ", then clauses that bring their own, and gets its closing
 * bracket from listStatement before a sort clause can follow. Typed number conditions go through
 * one parser, which serves both the message shown for a bad value and the SQL made from a good
 * one. fieldFilter picks a condition by the field's label and marks whether it selects single rows
 * or whole orders. inlinedCondition turns the bound parameters of such a filter back into
 * literals.
 */
#include "orderlist/OrderListClauses.h"
#include "platform/db/Database.h"

namespace vt::orderlist {

QString rowHead()
{
    return QStringLiteral("select * from shou where ");
}

QString wholeOrderHead()
{
    // The bracket opened here stays open, so conditions added after this head fall inside the
    // subselect. listStatement closes it.
    return QStringLiteral("select * from shou WHERE tid in (select tid from shou where ");
}

bool isWholeOrderHead(const QString& head)
{
    return head.startsWith(wholeOrderHead());
}

QString containsCondition(const QString& column, const QString& value)
{
    QString v = value;
    // Backslashes are doubled first, because the next two replacements add backslashes that must
    // stay single. For example, 5%_a becomes 5\%\_a between the outer wildcards.
    v.replace('\\', QStringLiteral("\\\\"));
    v.replace('%', QStringLiteral("\\%"));
    v.replace('_', QStringLiteral("\\_"));
    // The column goes in as SQL text, unquoted, so it must be a column name from the code and
    // never typed text. The escape clause is what gives the backslashes their meaning in the
    // pattern.
    return column + " like " + vt::db::quoted('%' + v + '%') + QStringLiteral(" escape '\\'");
}

QString timeClause(const QString& column, const QDate& from, const QString& fromHour,
                   const QString& fromMinute, const QDate& to, const QString& toHour,
                   const QString& toMinute)
{
    auto part = [](const QString& t) {
        // The trimmed text serves for the tests and the padding: " 7 " gives "07". A text that is
        // not a single ASCII digit, such as "12", is returned as it came, blanks included.
        const QString s = t.trimmed();
        if (s.isEmpty())
            return QStringLiteral("00");
        return s.size() == 1 && s[0].isDigit() && s[0].unicode() < 128 ? '0' + s : t;
    };
    const QString start = from.toString("yyyy-MM-dd") + ' ' + part(fromHour) + ':' + part(fromMinute) + ":00";
    // Ending at second 59 keeps the whole last minute in the window: 18:30 as the end still takes
    // a row stamped 18:30:45.
    const QString end = to.toString("yyyy-MM-dd") + ' ' + part(toHour) + ':' + part(toMinute) + ":59";
    return column + ">=" + vt::db::quoted(start) + " and " + column + "<=" + vt::db::quoted(end);
}

QString statusClause(const QString& status)
{
    // This choice is no value of statu here: it stands for rows waiting for dispatch whose type is
    // cod.
    if (status == QStringLiteral("货到付款"))
        return QStringLiteral(" and statu='等待发货' and type='cod'");
    return " and statu=" + vt::db::quoted(status);
}

QString timeColumnFor(const QString& status)
{
    // 货到付款 gets creatime although statusClause turns it into 等待发货, so pass the status as chosen,
    // not the one that ends up in the SQL.
    return status == QStringLiteral("等待发货") ? QStringLiteral("pay_time") : QStringLiteral("creatime");
}

namespace {
// Rows with ordercount below 2 are judged by their own 退款 text, where NULL and '' both mean none.
// With ordercount above 1 the refound count decides, and a count of 1 still passes. The outer
// brackets keep the "or" from reaching past the " and " in front.
const char* const kNotRefunded =
    "((ordercount<2 and (退款 is null or 退款='')) or (ordercount>1 and refound<2))";
}

QString statusTabClause(int index)
{
    const QString nr = QString::fromUtf8(kNotRefunded);
    // The index is the position in statusTabCaptions(), so both must change together. Index 0 and
    // unknown indexes add nothing and list everything the other clauses let through.
    switch (index) {
    case 1: return QStringLiteral(" and 快单打印=false and ") + nr;
    case 2: return QStringLiteral(" and 快单打印=true");
    case 3: return QStringLiteral(" and 已发货=false and 快单打印=true and ") + nr;
    case 4: return QStringLiteral(" and 已发货=false and 快递单号<>'' and ") + nr;
    case 5: return QStringLiteral(" and 已发货=false and ") + nr;
    case 6: return QStringLiteral(" and 已发货=true");
    case 7:
        return QStringLiteral(" and ((ordercount<2 and 退款 is not null and 退款<>'') or (ordercount>1 and refound>0))");
    default: return QString();
    }
}

QStringList statusTabCaptions()
{
    return {QStringLiteral(" 全部"), QStringLiteral("未打印"), QStringLiteral("已打印"), QStringLiteral("已打未发货"),
            QStringLiteral("取号未发货"), QStringLiteral("全部未发货"), QStringLiteral("已发货"), QStringLiteral("退款中")};
}

QString deliveryTabClause(int index)
{
    // Unlike the status tabs, index 0 already filters here. Other indexes than 0 and 1 put no
    // limit on the list.
    if (index == 0)
        return QStringLiteral(" and 货单打印=false and ") + QString::fromUtf8(kNotRefunded);
    if (index == 1)
        return QStringLiteral(" and 货单打印=true");
    return QString();
}

QStringList deliveryTabCaptions()
{
    return {QStringLiteral("未打印"), QStringLiteral("已打印")};
}

QString sortClause(Sort s)
{
    // In each order tid and orderno break ties, so rows with an equal first key stay grouped by
    // order and in a fixed sequence. TimeDesc leaves the switch and shares the final return with
    // any value outside the enum.
    switch (s) {
    case Sort::TimeAsc: return QStringLiteral(" order by pay_time,tid,orderno");
    case Sort::ContentsAsc: return QStringLiteral(" order by 内件信息,tid,orderno");
    case Sort::ContentsDesc: return QStringLiteral(" order by 内件信息 DESC,tid,orderno");
    case Sort::TimeDesc: break;
    }
    return QStringLiteral(" order by pay_time DESC,tid,orderno");
}

QStringList filterFields()
{
    // These labels are also the keys that fieldFilter and isNumberField compare with. A label
    // changed only here would fall to fieldFilter's last branch and filter nothing out.
    return {QStringLiteral("买家ID"), QStringLiteral("收件人"), QStringLiteral("手机号"), QStringLiteral("电话"),
            QStringLiteral("订单号"), QStringLiteral("快递单号"), QStringLiteral("到达省份"), QStringLiteral("抵达区域"),
            QStringLiteral("快递类别"), QStringLiteral("买家留言"), QStringLiteral("卖家备注"), QStringLiteral("商品信息"),
            QStringLiteral("商家编码"), QStringLiteral("商品总数"), QStringLiteral("商品总额"), QStringLiteral("运费险"),
            QStringLiteral("旗帜"), QStringLiteral("总重"), QStringLiteral("店铺"), QStringLiteral("综合查询")};
}

bool isNumberField(const QString& field)
{
    return field == QStringLiteral("总重") || field == QStringLiteral("商品总数")
        || field == QStringLiteral("商品总额") || field == QStringLiteral("运费险");
}

bool isWholeNumber(const QString& text)
{
    bool ok = false;
    // toInt also refuses an empty text and numbers beyond the range of int, while a sign is
    // accepted.
    text.toInt(&ok);
    return ok;
}

bool numberValueValid(const QString& value)
{
    // A coarse check that ignores structure: ">5并且<10" shrinks to "510" and passes, and so does "5
    // 6" as "56". The second is caught later by parseNumberCondition, which numberCondition turns
    // into "(1=0)".
    QString v = value;
    for (const QString& s : {QStringLiteral(" "), QStringLiteral(">"), QStringLiteral("="), QStringLiteral("<"),
                             QStringLiteral("并且"), QStringLiteral("或者")})
        v.remove(s);
    return isWholeNumber(v);
}

namespace {

struct NumberTerm {
    QString op;
    QString number;
};

struct ParsedNumberCondition {
    // Empty means the value parsed. Test it before using terms, which may be empty or hold only
    // the first term after a failure.
    QString problem;
    QList<NumberTerm> terms;
    QString connective; // "and" or "or" between the two terms
};

// Reads the value left to right with one index, i, that both lambdas move forward. ">=5 并且 <10"
// gives the terms (>=, 5) and (<, 10) with the connective "and"; a plain "5" gives the single term
// (=, 5).
ParsedNumberCondition parseNumberCondition(const QString& value)
{
    ParsedNumberCondition r;
    const QString andWord = QStringLiteral("并且"), orWord = QStringLiteral("或者");
    int i = 0;
    const int n = int(value.size());
    auto skipBlanks = [&] {
        while (i < n && value[i].isSpace())
            ++i;
    };
    // Reads one optional operator and one number, and returns false with problem set when that
    // fails. The argument is the connecting word just read, empty for the first term, and only
    // selects the message.
    auto term = [&](const QString& after) -> bool {
        skipBlanks();
        int start = i;
        // Takes the whole run of operator characters at once, so "=>" is reported as a bad
        // operator instead of being read as "=" with its number missing.
        while (i < n && (value[i] == '<' || value[i] == '>' || value[i] == '='))
            ++i;
        const QString op = value.mid(start, i - start);
        if (!op.isEmpty() && op != QStringLiteral(">") && op != QStringLiteral("<") && op != QStringLiteral("=")
            && op != QStringLiteral(">=") && op != QStringLiteral("<=") && op != QStringLiteral("<>")) {
            r.problem = QStringLiteral("比较符号“%1”无效，只能用 >、<、=、>=、<=、<>。").arg(op);
            return false;
        }
        skipBlanks();
        start = i;
        if (i < n && (value[i] == '-' || value[i] == '+'))
            ++i;
        // isDigit() also accepts digits of other scripts, hence the ASCII limit.
        while (i < n && value[i].isDigit() && value[i].unicode() < 128)
            ++i;
        const QString number = value.mid(start, i - start);
        bool ok = false;
        // Fails for no digits, for a sign alone and for a number that does not fit an int.
        number.toInt(&ok);
        if (!ok) {
            r.problem = after.isEmpty() ? QStringLiteral("缺少数字。") : QStringLiteral("“%1”后缺少条件。").arg(after);
            return false;
        }
        // The number is written anew from its int value, so "+007" reaches the SQL as "7" and
        // nothing of the typed text is carried over.
        r.terms.append({op.isEmpty() ? QStringLiteral("=") : op, QString::number(number.toInt())});
        return true;
    };
    if (!term(QString()))
        return r;
    skipBlanks();
    if (i == n)
        return r;
    QString word;
    if (value.mid(i, 2) == andWord) {
        word = andWord;
        r.connective = QStringLiteral("and");
    } else if (value.mid(i, 2) == orWord) {
        word = orWord;
        r.connective = QStringLiteral("or");
    } else {
        r.problem = QStringLiteral("两个条件之间要用“并且”或“或者”连接。");
        return r;
    }
    // Both connecting words are two characters long; a longer or shorter one would need its own
    // step here.
    i += 2;
    if (!term(word))
        return r;
    skipBlanks();
    // At most two terms are allowed. A further connecting word gets its own message, and any other
    // remainder counts as surplus text.
    if (i < n) {
        const QString rest = value.mid(i, 2);
        r.problem = rest == andWord || rest == orWord ? QStringLiteral("只能用一次“并且”或“或者”。")
                                                      : QStringLiteral("条件末尾有多余的内容。");
    }
    return r;
}

bool hasZeroChar(const QString& text)
{
    return text.contains(QChar(u'\0'));
}

} // namespace

QString numberConditionProblem(const QString& value)
{
    const ParsedNumberCondition p = parseNumberCondition(value);
    // Both texts go into one arg() call, so a "%2" typed in the value is not taken for a
    // placeholder.
    return p.problem.isEmpty() ? QString() : QStringLiteral("数值条件“%1”无效：%2").arg(value.trimmed(), p.problem);
}

QString numberCondition(const QString& expr, const QString& value)
{
    const ParsedNumberCondition p = parseNumberCondition(value);
    // Returned before terms[0] is touched, since a failed parse may have left no term.
    if (!p.problem.isEmpty())
        return QStringLiteral("(1=0)");
    QString s = expr + p.terms[0].op + p.terms[0].number;
    if (p.terms.size() > 1)
        s += ' ' + p.connective + ' ' + expr + p.terms[1].op + p.terms[1].number;
    // The brackets keep an "or" together when the caller puts "gid<2 and " in front: ">5 或者 <2" on
    // 总重 gives "(总重>5 or 总重<2)".
    return '(' + s + ')';
}

QString filterValueProblem(const QString& field, const QString& value)
{
    if (hasZeroChar(value))
        return QStringLiteral("筛选内容含有无效的空字符（U+0000），请重新输入。");
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (value.size() > kMaxFilterText)
        return QStringLiteral("筛选内容太长，最多 %1 个字。").arg(kMaxFilterText);
    if (isNumberField(field) && value != QStringLiteral("0"))
        return numberConditionProblem(value);
    return QString();
}

QString searchTextProblem(const QString& text)
{
    if (hasZeroChar(text))
        return QStringLiteral("搜索内容含有无效的空字符（U+0000），请重新输入。");
    if (text.size() > kMaxFilterText)
        return QStringLiteral("搜索内容太长，最多 %1 个字。").arg(kMaxFilterText);
    return QString();
}

QString inlinedCondition(const FieldFilter& f)
{
    // One pass over the condition's own text, so that a value holding a parameter's name
    // is never replaced again.
    QString out;
    const QString& c = f.condition;
    for (int i = 0; i < c.size();) {
        bool replaced = false;
        if (c[i] == QLatin1Char(':')) {
            // A name matches only if no letter, digit or underscore follows it, so ":fllist" is
            // not replaced inside ":fllist2". In that case the other parameters are still tried,
            // and if none fits the colon is copied like ordinary text.
            for (const auto& p : f.params) {
                if (c.mid(i, p.first.size()) == p.first) {
                    const int end = i + int(p.first.size());
                    if (end < c.size() && (c[end].isLetterOrNumber() || c[end] == QLatin1Char('_')))
                        continue;
                    out += vt::db::quoted(p.second.toString());
                    i = end;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += c[i++];
    }
    return out;
}

// Turns a field label and its value into a condition. "whole" marks conditions meant for the
// whole-order head and "rows" those meant for the plain one, so the caller has to pick the head by
// wholeOrder. Conditions starting with gid2 are tested only on rows with gid below 2.
FieldFilter fieldFilter(const QString& field, const QString& value, int flagIndex)
{
    const QString& V = value;
    const QString gid2 = QStringLiteral("gid<2 and ");
    FieldFilter f;
    auto whole = [&](const QString& cond) { f.wholeOrder = true; f.condition = cond; };
    auto rows = [&](const QString& cond) { f.wholeOrder = false; f.condition = cond; };
    // The list of provinces or areas is bound as one parameter, used by every column test.
    auto bindList = [&](const QString& list) { f.params = {{QStringLiteral(":fllist"), list}}; };
    // Looks for the first two characters of the column anywhere in the bound list: 广东省 is found in
    // "广东,浙江" through 广东. A NULL column makes the test NULL, which satisfies neither this form nor
    // the excluding one.
    auto inList = [](const QString& column) {
        return "instr(:fllist,substr(" + column + ",1,2))>0";
    };
    auto notInList = [](const QString& column) {
        return "instr(:fllist,substr(" + column + ",1,2))=0";
    };
    const QString include = QStringLiteral("包含-"), exclude = QStringLiteral("不含-");
    // A value that is no number condition lists nothing.
    if (isNumberField(field) && V != QStringLiteral("0") && !numberValueValid(V)) {
        whole(gid2 + QStringLiteral("(1=0)"));
        return f;
    }

    if (field == QStringLiteral("到达省份")) {
        // Without either prefix the value counts as a list to include.
        if (V.startsWith(include)) {
            bindList(V.mid(include.size()));
            rows(inList(QStringLiteral("省")));
        } else if (V.startsWith(exclude)) {
            bindList(V.mid(exclude.size()));
            rows(notInList(QStringLiteral("省")));
        } else {
            bindList(V);
            rows(inList(QStringLiteral("省")));
        }
    } else if (field == QStringLiteral("抵达区域")) {
        QString L = V;
        // The second and third characters are the same in both prefixes, so one test strips
        // either: "不含-广东,深圳" leaves "广东,深圳". Which prefix it was is read from V again below.
        if (V.mid(1, 2) == QStringLiteral("含-"))
            L = V.mid(3);
        L.replace(QStringLiteral("，"), QStringLiteral(","));
        bindList(L);
        // Excluding needs every tested column to be absent from the list, hence "and"; including
        // needs just one hit, hence "or".
        if (V.startsWith(exclude))
            rows('(' + notInList(QStringLiteral("省")) + " and " + notInList(QStringLiteral("城市")) + " and "
                 + notInList(QStringLiteral("区")) + ')');
        else
            rows('(' + inList(QStringLiteral("省")) + " or " + inList(QStringLiteral("城市")) + " or "
                 + inList(QStringLiteral("区")) + " or " + inList(QStringLiteral("town")) + ')');
    } else if (field == QStringLiteral("快递类别")) {
        whole(containsCondition(QStringLiteral("快递"), V));
    } else if (field == QStringLiteral("买家ID")) {
        whole(containsCondition(QStringLiteral("昵称"), V));
    } else if (field == QStringLiteral("综合查询")) {
        whole(searchCondition(V));
    } else if (field == QStringLiteral("店铺")) {
        rows(containsCondition(QStringLiteral("店铺"), V));
    } else if (field == QStringLiteral("总重")) {
        // Zero also takes rows without a weight, which "总重=0" alone would pass over because a
        // comparison with NULL is not true.
        if (V == QStringLiteral("0"))
            whole(gid2 + QStringLiteral("(总重=0 or 总重 is null)"));
        else
            whole(gid2 + numberCondition(QStringLiteral("总重"), V));
    } else if (field == QStringLiteral("卖家备注")) {
        whole(containsCondition(QStringLiteral("卖家备注"), V));
    } else if (field == QStringLiteral("买家留言")) {
        // Some values stand for more than their text. One containing EMS or 邮政 is replaced by a
        // fixed set of spellings, and the rest of what was typed is dropped. The test is
        // case-sensitive, so a typed "ems" is searched as it stands.
        if (V == QStringLiteral("非空"))
            whole(QStringLiteral("trim(买家留言)<>''"));
        else if (V.contains(QStringLiteral("EMS")))
            whole(QStringLiteral("(买家留言 like '%EMS%' or 买家留言 like '%ems%' or 买家留言 like '%特快专递%')"));
        else if (V.contains(QStringLiteral("邮政")))
            whole(QStringLiteral("(买家留言 like '%邮政%' or 买家留言 like '%邮局%')"));
        else
            whole(containsCondition(QStringLiteral("买家留言"), V));
    } else if (field == QStringLiteral("订单号")) {
        whole(containsCondition(QStringLiteral("订单号"), V));
    } else if (field == QStringLiteral("快递单号")) {
        // 空 and 非空 are commands here, not texts to look for. The second needs no NULL test, since
        // NULL<>'' is not true either.
        if (V == QStringLiteral("空"))
            whole(gid2 + QStringLiteral("(快递单号='' or 快递单号 is null)"));
        else if (V == QStringLiteral("非空"))
            whole(gid2 + QStringLiteral("快递单号<>''"));
        else
            whole(gid2 + containsCondition(QStringLiteral("快递单号"), V));
    } else if (field == QStringLiteral("收件人")) {
        rows(containsCondition(QStringLiteral("name"), V));
    } else if (field == QStringLiteral("手机号")) {
        rows(containsCondition(QStringLiteral("手机"), V));
    } else if (field == QStringLiteral("电话")) {
        // Either number may be NULL: each is tested on its own.
        rows('(' + containsCondition(QStringLiteral("手机"), V) + " or " + containsCondition(QStringLiteral("固话"), V) + ')');
    } else if (field == QStringLiteral("商品信息")) {
        whole(gid2 + containsCondition(QStringLiteral("内件信息"), V));
    } else if (field == QStringLiteral("商家编码")) {
        whole(containsCondition(QStringLiteral("商家编码"), V));
    } else if (field == QStringLiteral("旗帜")) {
        // The number comes from flagIndex alone; the value text is not used for this field.
        whole(QStringLiteral("旗帜=") + QString::number(flagIndex));
    } else if (field == QStringLiteral("商品总额")) {
        // The sum needs no brackets of its own, because subtraction binds tighter than the
        // comparison added after it.
        whole(gid2 + numberCondition(QStringLiteral("付款总额-运费-其它"), V));
    } else if (field == QStringLiteral("商品总数")) {
        whole(gid2 + numberCondition(QStringLiteral("总数量"), V));
    } else if (field == QStringLiteral("运费险")) {
        whole(gid2 + numberCondition(QStringLiteral("运费险"), V));
    } else {
        // An unknown field filters nothing out.
        rows(QStringLiteral("1=1"));
    }
    return f;
}

QString searchCondition(const QString& text)
{
    // Each column is tested separately, so a NULL in one does not hide a match in another. The
    // outer brackets let " and " clauses follow without splitting the "or" chain.
    return '(' + containsCondition(QStringLiteral("昵称"), text) + " or " + containsCondition(QStringLiteral("电话"), text)
        + " or " + containsCondition(QStringLiteral("姓名"), text) + " or "
        + containsCondition(QStringLiteral("内件信息"), text) + " or "
        + containsCondition(QStringLiteral("快递单号"), text) + ')';
}

QString listStatement(const QString& head, const QString& fieldFilterClause, const QString& tabClause)
{
    QString s = head + fieldFilterClause + tabClause;
    // The tab clause lies inside the subselect too, so it decides which rows qualify an order, not
    // which of its rows are listed. A sort clause belongs after this bracket.
    if (isWholeOrderHead(head))
        s += ')';
    return s;
}

QString numberPanelValue(const QString& op1, const QString& value1, bool second, const QString& op2,
                         const QString& value2, const QString& current)
{
    if (!second)
        return op1 + value1;
    // The numbers only help choose the connecting word; the result carries the texts as passed in.
    // A text that is no number compares as 0.
    const int a = value1.toInt();
    const int b = value2.toInt();
    QString conn;
    const bool gtLt = op1.contains('>') && op2.contains('<');
    const bool ltGt = op1.contains('<') && op2.contains('>');
    if (op1 == QStringLiteral("=") && op2 == QStringLiteral("="))
        conn = QStringLiteral(" 或者 ");
    else if (a < b) {
        // The word follows from whether the two ranges overlap: >5 with <10 becomes ">5 并且 <10",
        // while >10 with <5 can only be joined by 或者.
        if (gtLt)
            conn = QStringLiteral(" 并且 ");
        else if (ltGt)
            conn = QStringLiteral(" 或者 ");
    } else {
        if (gtLt)
            conn = QStringLiteral(" 或者 ");
        else if (ltGt)
            conn = a == b ? QStringLiteral(" 或者 ") : QStringLiteral(" 并且 ");
    }
    // Two operators pointing the same way, such as > with >, leave conn empty, and the text
    // already in the box is kept.
    if (conn.isEmpty())
        return current;
    return op1 + value1 + conn + op2 + value2;
}

} // namespace vt::orderlist

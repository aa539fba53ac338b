#include "orderlist/OrderListClauses.h"
#include "platform/db/Database.h"

namespace vt::orderlist {

QString rowHead()
{
    return QStringLiteral("select * from shou where ");
}

QString wholeOrderHead()
{
    return QStringLiteral("select * from shou WHERE tid in (select tid from shou where ");
}

bool isWholeOrderHead(const QString& head)
{
    return head.startsWith(wholeOrderHead());
}

QString containsCondition(const QString& column, const QString& value)
{
    QString v = value;
    v.replace('\\', QStringLiteral("\\\\"));
    v.replace('%', QStringLiteral("\\%"));
    v.replace('_', QStringLiteral("\\_"));
    return column + " like " + vt::db::quoted('%' + v + '%') + QStringLiteral(" escape '\\'");
}

QString timeClause(const QString& column, const QDate& from, const QString& fromHour,
                   const QString& fromMinute, const QDate& to, const QString& toHour,
                   const QString& toMinute)
{
    const QString start = from.toString("yyyy-MM-dd") + ' ' + fromHour + ':' + fromMinute + ":00";
    const QString end = to.toString("yyyy-MM-dd") + ' ' + toHour + ':' + toMinute + ":59";
    return column + ">=" + vt::db::quoted(start) + " and " + column + "<=" + vt::db::quoted(end);
}

QString statusClause(const QString& status)
{
    if (status == QStringLiteral("货到付款"))
        return QStringLiteral(" and statu='等待发货' and type='cod'");
    return " and statu=" + vt::db::quoted(status);
}

QString timeColumnFor(const QString& status)
{
    return status == QStringLiteral("等待发货") ? QStringLiteral("pay_time") : QStringLiteral("creatime");
}

namespace {
const char* const kNotRefunded =
    "((ordercount<2 and (退款 is null or 退款='')) or (ordercount>1 and refound<2))";
}

QString statusTabClause(int index)
{
    const QString nr = QString::fromUtf8(kNotRefunded);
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
    text.toInt(&ok);
    return ok;
}

bool numberValueValid(const QString& value)
{
    QString v = value;
    for (const QString& s : {QStringLiteral(" "), QStringLiteral(">"), QStringLiteral("="), QStringLiteral("<"),
                             QStringLiteral("并且"), QStringLiteral("或者")})
        v.remove(s);
    return isWholeNumber(v);
}

QString numberCondition(const QString& expr, const QString& value)
{
    QString v = value;
    auto connect = [&](const QString& word, const QString& sql) -> bool {
        const int p = v.indexOf(word);
        if (p < 0)
            return false;
        v.replace(p, word.size(), sql);
        // The expression goes after the connective and the blank that follows it.
        v.insert(qMin(p + int(sql.size()) + 1, int(v.size())), expr);
        v.insert(0, expr);
        return true;
    };
    if (!connect(QStringLiteral("并且"), QStringLiteral("and")) && !connect(QStringLiteral("或者"), QStringLiteral("or"))) {
        if (!v.contains('>') && !v.contains('<') && !v.contains('='))
            v = expr + '=' + v;
        else
            v = expr + v;
    }
    return '(' + v + ')';
}

FieldFilter fieldFilter(const QString& field, const QString& value, int flagIndex)
{
    const QString& V = value;
    const QString gid2 = QStringLiteral("gid<2 and ");
    FieldFilter f;
    auto whole = [&](const QString& cond) { f.wholeOrder = true; f.condition = cond; };
    auto rows = [&](const QString& cond) { f.wholeOrder = false; f.condition = cond; };
    auto inList = [](const QString& list, const QString& column) {
        return "instr(" + vt::db::quoted(list) + ",substr(" + column + ",1,2))>0";
    };
    auto notInList = [](const QString& list, const QString& column) {
        return "instr(" + vt::db::quoted(list) + ",substr(" + column + ",1,2))=0";
    };
    const QString include = QStringLiteral("包含-"), exclude = QStringLiteral("不含-");
    // A number condition is spliced in as typed, so it must have passed the number check.
    if (isNumberField(field) && V != QStringLiteral("0") && !numberValueValid(V)) {
        whole(gid2 + QStringLiteral("(1=0)"));
        return f;
    }

    if (field == QStringLiteral("到达省份")) {
        if (V.startsWith(include))
            rows(inList(V.mid(include.size()), QStringLiteral("省")));
        else if (V.startsWith(exclude))
            rows(notInList(V.mid(exclude.size()), QStringLiteral("省")));
        else
            rows(inList(V, QStringLiteral("省")));
    } else if (field == QStringLiteral("抵达区域")) {
        QString L = V;
        if (V.mid(1, 2) == QStringLiteral("含-"))
            L = V.mid(3);
        L.replace(QStringLiteral("，"), QStringLiteral(","));
        if (V.startsWith(exclude))
            rows('(' + notInList(L, QStringLiteral("省")) + " and " + notInList(L, QStringLiteral("城市")) + " and "
                 + notInList(L, QStringLiteral("区")) + ')');
        else
            rows('(' + inList(L, QStringLiteral("省")) + " or " + inList(L, QStringLiteral("城市")) + " or "
                 + inList(L, QStringLiteral("区")) + " or " + inList(L, QStringLiteral("town")) + ')');
    } else if (field == QStringLiteral("快递类别")) {
        whole(containsCondition(QStringLiteral("快递"), V));
    } else if (field == QStringLiteral("买家ID")) {
        whole(containsCondition(QStringLiteral("昵称"), V));
    } else if (field == QStringLiteral("综合查询")) {
        whole(searchCondition(V));
    } else if (field == QStringLiteral("店铺")) {
        rows(containsCondition(QStringLiteral("店铺"), V));
    } else if (field == QStringLiteral("总重")) {
        if (V == QStringLiteral("0"))
            whole(gid2 + QStringLiteral("(总重=0 or 总重 is null)"));
        else
            whole(gid2 + numberCondition(QStringLiteral("总重"), V));
    } else if (field == QStringLiteral("卖家备注")) {
        whole(containsCondition(QStringLiteral("卖家备注"), V));
    } else if (field == QStringLiteral("买家留言")) {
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
        whole(QStringLiteral("旗帜=") + QString::number(flagIndex));
    } else if (field == QStringLiteral("商品总额")) {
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
    return '(' + containsCondition(QStringLiteral("昵称"), text) + " or " + containsCondition(QStringLiteral("电话"), text)
        + " or " + containsCondition(QStringLiteral("姓名"), text) + " or "
        + containsCondition(QStringLiteral("内件信息"), text) + " or "
        + containsCondition(QStringLiteral("快递单号"), text) + ')';
}

QString listStatement(const QString& head, const QString& fieldFilterClause, const QString& tabClause)
{
    QString s = head + fieldFilterClause + tabClause;
    if (isWholeOrderHead(head))
        s += ')';
    return s;
}

QString numberPanelValue(const QString& op1, const QString& value1, bool second, const QString& op2,
                         const QString& value2, const QString& current)
{
    if (!second)
        return op1 + value1;
    const int a = value1.toInt();
    const int b = value2.toInt();
    QString conn;
    const bool gtLt = op1.contains('>') && op2.contains('<');
    const bool ltGt = op1.contains('<') && op2.contains('>');
    if (op1 == QStringLiteral("=") && op2 == QStringLiteral("="))
        conn = QStringLiteral(" 或者 ");
    else if (a < b) {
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
    if (conn.isEmpty())
        return current;
    return op1 + value1 + conn + op2 + value2;
}

} // namespace vt::orderlist

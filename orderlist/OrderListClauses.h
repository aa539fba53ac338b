#pragma once
// The pieces of the order-list statement: time window, status, field filter, tabs, sort and
// search. Every value a user typed or picked enters the text through vt::db::quoted() (with
// LIKE wildcards escaped), so the pieces stay plain text that any statement can reuse.
#include "platform/db/Database.h"
#include <QDate>
#include <QString>
#include <QStringList>

namespace vt::orderlist {

// The two heads of the list statement.
QString rowHead();        // "select * from shou where "
QString wholeOrderHead(); // "select * from shou WHERE tid in (select tid from shou where "
// True when the head lists whole orders (decided by the head's text, not by byte offsets).
bool isWholeOrderHead(const QString& head);

// column like '%value%' with '%', '_' and '\' of the value taken literally.
QString containsCondition(const QString& column, const QString& value);

// Time window on column C: C>='d1 h1:m1:00' and C<='d2 h2:m2:59'. An hour or minute of one
// digit gets its leading zero (the columns compare as text), an empty one is "00"; other texts
// go in quoted as typed.
QString timeClause(const QString& column, const QDate& from, const QString& fromHour,
                   const QString& fromMinute, const QDate& to, const QString& toHour,
                   const QString& toMinute);

// " and statu='X'", or for 货到付款 " and statu='等待发货' and type='cod'".
QString statusClause(const QString& status);
// The time column of a status: pay_time for 等待发货, creatime otherwise.
QString timeColumnFor(const QString& status);

// Status tabs " 全部", 未打印, 已打印, 已打未发货, 取号未发货, 全部未发货, 已发货, 退款中.
QString statusTabClause(int index);
QStringList statusTabCaptions();
// Delivery-note tabs 未打印, 已打印.
QString deliveryTabClause(int index);
QStringList deliveryTabCaptions();

enum class Sort { TimeDesc, TimeAsc, ContentsAsc, ContentsDesc };
QString sortClause(Sort s);

// The fields of the field filter, in list order.
QStringList filterFields();
// Fields whose value is a number condition.
bool isNumberField(const QString& field);
// The check made before a number condition is used: stripped of blanks, ">", "=", "<",
// 并且 and 或者 the value must be a whole number.
bool numberValueValid(const QString& value);
// Why a value that passed the number check is still no number condition, as a short Chinese
// sentence; empty when it is one. A condition is [op] n, optionally followed by 并且 or 或者 and
// a second [op] n, with op one of > < = >= <= <> and blanks anywhere between the parts.
QString numberConditionProblem(const QString& value);
// The number condition on expression E: "(E>5 and E<10)" and the like; "(1=0)" for a value that
// is no number condition.
QString numberCondition(const QString& expr, const QString& value);

// The longest text a field filter or search takes: its LIKE pattern stays well inside the
// database's pattern limit.
constexpr int kMaxFilterText = 2000;
// Why a field-filter value cannot be used (number conditions, U+0000, length), as a short
// Chinese sentence; empty when it can.
QString filterValueProblem(const QString& field, const QString& value);
// The same for a search text.
QString searchTextProblem(const QString& text);

struct FieldFilter {
    bool wholeOrder = false; // lists every row of an order of which a row matches
    QString condition;       // the row condition, without " and " in front
    vt::db::Params params;   // values of the condition's named parameters (province and area lists)
};
// The condition with its named parameters replaced by quoted literals, for statements that are
// passed on as text.
QString inlinedCondition(const FieldFilter& f);
// The field filter's row condition for field F with value V (trimmed, not 全部);
// flagIndex is the index of the flag value (红旗 1 ... 紫旗 5) for 旗帜.
FieldFilter fieldFilter(const QString& field, const QString& value, int flagIndex);

// The search condition over nick, phone, name, contents and waybill number.
QString searchCondition(const QString& text);

// ListHead + FieldFilterClause + TabClause, closed by ")" in the whole-order form.
QString listStatement(const QString& head, const QString& fieldFilterClause, const QString& tabClause);

// Text the number-condition panel writes into the value box; returns current unchanged for a
// pair of operators that makes no condition.
QString numberPanelValue(const QString& op1, const QString& value1, bool second, const QString& op2,
                         const QString& value2, const QString& current);
bool isWholeNumber(const QString& text);

} // namespace vt::orderlist

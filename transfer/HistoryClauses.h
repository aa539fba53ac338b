#pragma once
// The statements of the history page and the statistics page, as text with named parameters and
// the values bound to them. Nothing a user typed or picked is ever part of the text.
#include "platform/db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace vt::transfer {

struct BoundSql {
    QString sql;
    vt::db::Params params;
};

// The twenty categories of the history's field box, in list order.
QStringList historyCategories();
// Categories whose value is a number condition.
bool isHistoryNumberCategory(const QString& category);
// The number check of 查询: without blanks, ">", "=", "<", 并且 and 或者 the value is a whole number.
bool historyNumberValueValid(const QString& value);

enum class TimeBasis { PrintTime, ShipTime };
// " printime>=:star and printime<=:end" or the same on sendtime.
QString historyTimeClause(TimeBasis basis);

// The row condition of a category and value (value trimmed, not 全部): text placed after
// "gid<2 and ", with :v (the value), :p (its contains-pattern) or :flag bound. An unknown category
// gives an empty condition.
BoundSql historyCondition(const QString& category, const QString& value, bool fuzzy, int flagIndex);
// The search box's condition over buyer_nick, 电话, 姓名, 内件信息 and 快递单号.
BoundSql historySearch(const QString& text, bool fuzzy);
// The columns the history list holds: those its grid shows, its exports write and its commands
// (tick, delete, return) read.
QStringList historyListFields();
// "select rowid as rowkey," + the list's columns + " from shou where gid<2 and " + condition + " and" + time clause + " order by printime desc";
// with an empty condition the time range alone. :star and :end are bound to the range.
BoundSql historyStatement(const BoundSql& condition, TimeBasis basis, const QDateTime& start, const QDateTime& end);

// The range ends of the filter bar: date + hour + ":" + minute + ":00" (":59" for the end).
// Returns an invalid date-time for an hour or minute that makes no time.
QDateTime historyRangePoint(const QDate& date, const QString& hour, const QString& minute, bool end);

// What the value box lists under a category, after 全部.
struct ValueListSources {
    QStringList shops;                                   // 用户名 of every shop, table order
    QStringList courierTabs;                             // captions of the courier tabs, in order
    QHash<QString, QString> carriers;                    // gname of each template, by its name
    QStringList provinceConditions;                      // saved province conditions
    QStringList areaConditions;                          // saved area conditions
};
QStringList historyValueList(const QString& category, const ValueListSources& sources);
// The carrier list of 指定快递 from the gname of every listed template.
QStringList carrierChoices(const QStringList& gnames);

// Statistics: the range runs from the start day's first moment to 23:59:59 of the end day,
// compared with pay_time as text (:d1, :d2). Each is one aggregate statement over the history
// and, when workingPath is given, the working orders not yet copied there (outb 0, and 1:
// printed, copied by the next pass of 打印记录 or the next start).
enum class StatsKind { Trade, Ranking, RankingByAmount, Buyers, BuyersByNick, BuyersByRows, BuyersByAmount,
                       SourcePc, SourceMobile };
BoundSql statisticsStatement(StatsKind kind, const QDate& from, const QDate& to, const QString& workingPath = {});

} // namespace vt::transfer

// The order list as an object: its condition made by the setters and run against a working
// database, the rows it reads and the current order it keeps by key, and its signals. No window.
#include "orderlist/OrderList.h"
#include "orderlist/OrderTargets.h"
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vt::orderlist;

namespace {

class OrderListObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        // Two lines of order T1 (the second one with its own courier), and T2..T4.
        struct Row { int id; const char* tid; int orderno; const char* province; const char* courier; const char* paid; };
        const Row rows[] = {
            {1, "T1", 1, "浙江省", "顺丰", "2024-03-01 10:00:00"},
            {2, "T1", 2, "浙江省", "O'Brien快递", "2024-03-01 10:00:00"},
            {3, "T2", 1, "江苏省", "100%快运", "2024-03-02 10:00:00"},
            {4, "T3", 1, "上海市", "圆通", "2024-03-03 10:00:00"},
            {5, "T4", 1, "浙江省", "a_b", "2024-03-04 10:00:00"},
        };
        for (const Row& r : rows)
            db.exec("insert into shou (id,tid,订单号,orderno,省,快递,pay_time,statu,gid) "
                    "values (:i,:t,:t,:n,:p,:c,:d,'等待发货',0)",
                    {{":i", r.id}, {":t", r.tid}, {":n", r.orderno}, {":p", r.province}, {":c", r.courier},
                     {":d", r.paid}});
        list.setConnection(&db);
        list.setTime("pay_time>='2024-03-01 00:00:00' and pay_time<='2024-03-31 23:59:59'");
        list.setStatus(statusClause("等待发货"));
        list.setSort(sortClause(Sort::TimeAsc));
        list.clearFieldFilter();
    }

    void read() { list.readHere(list.condition().statement(), list.condition().params()); }

    // The listed rows as tid/orderno, in list order.
    QStringList listed() const
    {
        QStringList out;
        const vt::db::Dataset& q = list.rows();
        for (int r = 1; r <= q.recordCount(); ++r)
            out << q.valueAt(r, q.fieldIndex("tid")).toString() + "/" + q.valueAt(r, q.fieldIndex("orderno")).toString();
        return out;
    }

    // The orders (tids) of rows as listed() gives them, and of the rows a condition selects.
    static QStringList tidsOf(const QStringList& rows)
    {
        QStringList out;
        for (const QString& r : rows)
            if (!out.contains(r.section('/', 0, 0)))
                out << r.section('/', 0, 0);
        return out;
    }
    QStringList tidsWhere(const QString& condition)
    {
        vt::db::Dataset q(&db);
        q.setSql("select tid from shou where " + condition + " order by tid");
        q.open();
        QStringList out;
        for (int r = 1; r <= q.recordCount(); ++r)
            if (!out.contains(q.valueAt(r, 0).toString()))
                out << q.valueAt(r, 0).toString();
        return out;
    }

    vt::test::TempProgramFolder pf;
    vt::db::Connection db;
    OrderList list;
};

TEST_F(OrderListObject, TheConditionsStatementListsWhatItsPartsSelect)
{
    struct Case {
        const char* field;  // empty: no field filter
        const char* value;
        int tab;            // status tab, -1 none
        QStringList want;
    };
    const Case cases[] = {
        {"", "", -1, {"T1/1", "T1/2", "T2/1", "T3/1", "T4/1"}},
        // A courier of one line lists the whole order, the value taken literally.
        {"快递类别", "O'Brien", -1, {"T1/1", "T1/2"}},
        {"快递类别", "%", -1, {"T2/1"}},
        {"快递类别", "_", -1, {"T4/1"}},
        {"快递类别", "';--", -1, {}},
        // Province lists are bound: a quote or a comment in them stays a value.
        {"到达省份", "包含-浙江", -1, {"T1/1", "T1/2", "T4/1"}},
        {"到达省份", "不含-浙江'; delete from shou;--", -1, {"T2/1", "T3/1"}},
        {"到达省份", "包含-江苏'", -1, {"T2/1"}},
        // The tab narrows the filter's rows.
        {"到达省份", "包含-浙江", 6, {}},
        {"", "", 1, {"T1/1", "T1/2", "T2/1", "T3/1", "T4/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value + " tab " + std::to_string(c.tab));
        list.setTab(c.tab < 0 ? QString() : statusTabClause(c.tab));
        if (*c.field)
            list.setFieldFilter(fieldFilter(QString::fromUtf8(c.field), QString::fromUtf8(c.value), 0));
        else
            list.clearFieldFilter();
        const ListCondition& cond = list.condition();
        // No filter binds no value of an earlier one.
        if (!*c.field)
            EXPECT_TRUE(cond.params().isEmpty());
        // The value is in the text form only; the statement holds the bound one.
        if (QString::fromUtf8(c.field) == "到达省份") {
            EXPECT_FALSE(cond.listFilterClause().contains('\''));
            EXPECT_FALSE(cond.listStatement().contains(QString::fromUtf8(c.value).mid(3)));
            EXPECT_FALSE(cond.params().isEmpty());
        }
        EXPECT_EQ(cond.statement(), cond.listStatement() + cond.sortClause());
        EXPECT_EQ(cond.condition(), cond.timeClause() + cond.statusClause() + cond.fieldFilterClause() + cond.tabClause());
        ASSERT_NO_THROW(read());
        EXPECT_EQ(listed(), c.want);
        // The text form selects the same orders, as the statements passed on use it.
        EXPECT_EQ(tidsWhere(cond.condition()), tidsOf(c.want));
    }
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 5);
}

TEST_F(OrderListObject, ATimeOrStatusChangeReachesTheStatementOnlyWhenItIsRebuilt)
{
    list.setFieldFilter(fieldFilter("快递类别", "O'Brien", 0));
    const QString before = list.condition().listStatement();
    list.setStatus(statusClause("已发货"));
    EXPECT_EQ(list.condition().listStatement(), before);
    list.rebuildStatement();
    // The head keeps its whole-order form and the filter its place.
    EXPECT_TRUE(isWholeOrderHead(list.condition().listHead()));
    EXPECT_TRUE(list.condition().listStatement().contains("statu='已发货'"));
    read();
    EXPECT_EQ(listed(), QStringList{});
    list.setStatus(statusClause("等待发货"));
    list.rebuildStatement();
    read();
    EXPECT_EQ(listed(), (QStringList{"T1/1", "T1/2"}));
}

TEST_F(OrderListObject, ReplacedRowsKeepTheCurrentOrderByItsKey)
{
    QSignalSpy current(&list, &OrderList::currentChanged);
    QSignalSpy replaced(&list, &OrderList::rowsReplaced);
    // A list that had no rows starts on its first order.
    read();
    EXPECT_EQ(list.currentId(), 1);
    list.setCurrentId(3);
    ASSERT_EQ(current.count(), 2);

    struct Step {
        const char* what;
        Sort sort;
        const char* courier; // field filter on 快递类别, empty none
        qint64 currentAfter;
        int rowOfCurrent;
    };
    const Step steps[] = {
        // Newest first: T2 moves to another row and stays current.
        {"reversed", Sort::TimeDesc, "", 3, 3},
        // T2 leaves the list: no order is current.
        {"without T2", Sort::TimeDesc, "圆通", 0, 0},
        // The list had rows: no order becomes current when T2 comes back.
        {"T2 back", Sort::TimeAsc, "", 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        list.setSort(sortClause(s.sort));
        if (*s.courier)
            list.setFieldFilter(fieldFilter("快递类别", QString::fromUtf8(s.courier), 0));
        else
            list.clearFieldFilter();
        read();
        EXPECT_EQ(list.currentId(), s.currentAfter);
        EXPECT_EQ(list.rowOf(list.currentId()), s.rowOfCurrent);
    }
    EXPECT_EQ(replaced.count(), 4);
    EXPECT_EQ(current.count(), 3);
    EXPECT_EQ(current.last().at(0).toLongLong(), 0);

    // Rows read elsewhere replace the list's the same way.
    list.setCurrentId(4);
    vt::db::Dataset fresh(&db);
    fresh.setSql("select * from shou where tid in ('T3','T4') order by id desc");
    fresh.open();
    list.replaceRows(fresh, {});
    EXPECT_EQ(list.ids(), (QList<qint64>{5, 4}));
    EXPECT_EQ(list.currentId(), 4);
    EXPECT_TRUE(list.moveTo(4));
    EXPECT_EQ(list.rows().recNo(), 2);
    EXPECT_FALSE(list.moveTo(1));
    EXPECT_EQ(replaced.count(), 5);
}

TEST_F(OrderListObject, AConditionChangeIsSignalledOnceAndOnlyWhenItChangesSomething)
{
    QSignalSpy changed(&list, &OrderList::conditionChanged);
    list.setTab(statusTabClause(1));
    list.setTab(statusTabClause(1));
    EXPECT_EQ(changed.count(), 1);
    list.setTimeOrder(1);
    list.setFieldFilter(fieldFilter("快递类别", "圆通", 0));
    list.setFieldFilter(fieldFilter("快递类别", "圆通", 0));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(list.condition().timeOrder(), 1);
    EXPECT_EQ(list.condition().tabClause(), statusTabClause(1));
}

TEST_F(OrderListObject, ALaterReadOffTheThreadReplacesAnEarlierOneAndOnlyItLands)
{
    read();
    list.setCurrentId(3);
    QSignalSpy landed(&list, &OrderList::readLanded);
    QSignalSpy replaced(&list, &OrderList::rowsReplaced);
    const QString path = pf.file("order.dba");
    {
        // Both reads have their rows before either may land.
        ListReadHold hold;
        const int first = list.startRead(path, "select * from shou where tid='T1' order by id", {});
        const int second = list.startRead(path, "select * from shou where tid in ('T2','T3') order by id desc", {});
        EXPECT_NE(first, second);
        EXPECT_EQ(list.readRun(), second);
        hold.release();
        ASSERT_TRUE(landed.wait(30000));
        QCoreApplication::processEvents();
        ASSERT_EQ(landed.count(), 1);
        EXPECT_EQ(landed.first().at(0).toInt(), second);
    }
    // The rows stay until they are taken.
    EXPECT_EQ(listed().size(), 5);
    EXPECT_EQ(replaced.count(), 0);
    EXPECT_FALSE(list.takeRead({}).has_value());
    EXPECT_EQ(listed(), (QStringList{"T3/1", "T2/1"}));
    EXPECT_EQ(list.currentId(), 3);
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(list.readUnderWay(), nullptr);

    // A read let go never lands; a failed one leaves the rows as they are.
    landed.clear();
    {
        ListReadHold hold;
        list.startRead(path, "select * from shou", {});
        list.dropRead();
        const int failing = list.startRead(path, "select * from shou where nosuchcolumn=1", {});
        hold.release();
        ASSERT_TRUE(landed.wait(30000));
        QCoreApplication::processEvents();
        ASSERT_EQ(landed.count(), 1);
        EXPECT_EQ(landed.first().at(0).toInt(), failing);
    }
    const std::optional<vt::db::DbError> error = list.takeRead({});
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->message().contains("nosuchcolumn")) << error->message().toStdString();
    EXPECT_EQ(listed(), (QStringList{"T3/1", "T2/1"}));
    EXPECT_EQ(replaced.count(), 1);
}

} // namespace

TEST_F(OrderListObject, ByKeyCallsReadAndWriteTheOrderNamedNotTheCursor)
{
    // T1's two lines as one merge: its second line has gid 2.
    db.exec("update shou set gid=2 where id=2");
    read();
    ASSERT_EQ(list.ids(), (QList<qint64>{1, 2, 3, 4, 5}));
    list.rows().moveTo(5);

    struct Case { qint64 id; qint64 head; const char* courier; };
    const Case cases[] = {{1, 1, "顺丰"}, {2, 1, "O'Brien快递"}, {3, 3, "100%快运"}, {5, 5, "a_b"}, {99, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(list.headOf(c.id), c.head);
        const QVariant v = list.valueOf(c.id, "快递");
        EXPECT_EQ(v.isNull(), c.courier == nullptr);
        if (c.courier)
            EXPECT_EQ(v.toString(), QString::fromUtf8(c.courier));
    }
    EXPECT_EQ(list.rows().recNo(), 5) << "reading by key leaves the cursor";

    EXPECT_TRUE(list.writeValues(3, {{"快递", "中通'; delete from shou;--"}}));
    EXPECT_FALSE(list.writeValues(99, {{"快递", "x"}}));
    vt::db::Dataset q(&db);
    q.setSql("select id, 快递 from shou order by id");
    q.open();
    QStringList stored;
    for (int r = 1; r <= q.recordCount(); ++r)
        stored << q.valueAt(r, 1).toString();
    EXPECT_EQ(stored, (QStringList{"顺丰", "O'Brien快递", "中通'; delete from shou;--", "圆通", "a_b"}));
    EXPECT_EQ(list.valueOf(3, "快递").toString(), "中通'; delete from shou;--");

    // A write the database refuses leaves the row as it was.
    EXPECT_THROW(list.writeValues(4, {{"no such column", 1}}), vt::db::DbError);
    EXPECT_FALSE(list.rows().editing());
    EXPECT_EQ(list.valueOf(4, "快递").toString(), "圆通");
}

TEST_F(OrderListObject, ItsTargetsAreTheCurrentOrderByKeyAndMoveOnlyToAListedOrder)
{
    read();
    QSignalSpy current(&list, &OrderList::currentChanged);
    // The rows' cursor stands elsewhere: the current order is the key the list holds.
    list.rows().moveTo(1);
    struct Case { qint64 made; qint64 taken; const char* courier; };
    const Case cases[] = {{3, 3, "100%快运"}, {5, 5, "a_b"}, {0, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        list.setCurrentId(c.made);
        const OrderTargets t = OrderTargets::current(list, {"快递"});
        EXPECT_EQ(t.firstId(), c.taken);
        if (c.courier)
            EXPECT_EQ(t.first().heldValue("快递").toString(), QString::fromUtf8(c.courier));
    }
    // A current order gone from the database is no target.
    list.setCurrentId(4);
    db.exec("delete from shou where id=4");
    EXPECT_TRUE(OrderTargets::current(list).isEmpty());

    // Moving to an unlisted order moves nothing; a listed one becomes current, the cursor on it.
    current.clear();
    EXPECT_EQ(OrderTargets::listRow(list, 99), 0);
    EXPECT_FALSE(OrderTargets::moveListTo(list, 99));
    EXPECT_EQ(list.currentId(), 4);
    EXPECT_EQ(list.rows().recNo(), 1);
    EXPECT_EQ(current.count(), 0);
    EXPECT_TRUE(OrderTargets::moveListTo(list, 3));
    EXPECT_EQ(list.currentId(), 3);
    EXPECT_EQ(list.rows().recNo(), OrderTargets::listRow(list, 3));
    EXPECT_EQ(list.rows().recNo(), 3);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.last().at(0).toLongLong(), 3);
}

// The head of a merged order's further line is found by its tid, wherever the sort lists the
// line: above its head, under another order, or first; a line whose head is not listed has none.
TEST_F(OrderListObject, AFurtherLinesHeadIsTheRowOfItsTidWhateverTheSort)
{
    // T1's second line (id 2) is a further line of T1; T3 also heads a merge with line 6.
    db.exec("update shou set gid=3 where id=2");
    db.exec("insert into shou (id,tid,订单号,orderno,省,pay_time,statu,gid) "
            "values (6,'T3','T9',2,'上海市','2024-03-05 10:00:00','等待发货',3)");
    struct Case { const char* sort; qint64 line; qint64 head; };
    const Case cases[] = {
        {" order by id", 2, 1},
        {" order by id DESC", 2, 1},         // the line above its head, under T2
        {" order by orderno DESC,id", 2, 1}, // further lines first
        {" order by pay_time DESC,id", 6, 4}, // T3's line first, T4 between
        {" order by id", 3, 3},              // an order of its own is its own head
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort);
        list.readHere("select * from shou" + QString::fromLatin1(c.sort), {});
        EXPECT_EQ(list.headOf(c.line), c.head);
    }
    // T1's head not listed: its line has no head in the list.
    list.readHere("select * from shou where id<>1 order by id", {});
    EXPECT_EQ(list.headOf(2), 0);
    EXPECT_EQ(list.tickedIds(), QList<qint64>{});
    db.exec("update shou set gid=1 where id in (5,3)");
    list.readHere("select * from shou order by id DESC", {});
    EXPECT_EQ(list.tickedIds(), (QList<qint64>{5, 3}));
}

// Fields read by key come from the order asked for, whatever the rows' order; an id asked twice
// gets them each time, an unlisted id none, a field the rows lack a null.
TEST_F(OrderListObject, ValuesReadByKeyAreTheOrdersAskedFor)
{
    list.readHere("select * from shou order by id DESC", {});
    const QList<QVariantList> v = list.valuesOf({3, 99, 5, 3}, {"tid", "nosuch", "快递"});
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0], (QVariantList{"T2", QVariant(), "100%快运"}));
    EXPECT_TRUE(v[1].isEmpty());
    EXPECT_EQ(v[2], (QVariantList{"T4", QVariant(), "a_b"}));
    EXPECT_EQ(v[3], v[0]);
}

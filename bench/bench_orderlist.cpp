// Order list speed: 100,000 shou rows in 30,000 orders. Our path (statement, query, grid table)
// against the sqlite3 tool running the same SQL on the same file, in the same run.
// Last line: ratio=<worst of the four ratios of medians>. The goal is at most 1.2; the bench
// exits with 1 over it.
#include "orderlist/OrderGridModel.h"
#include "BenchTiming.h"
#include "platform/db/Database.h"
#include "store/Schema.h"
#include "tests/support/started/ProgramWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

using vt::bench::cli;
using vt::bench::median;
using vt::bench::timeIt;

namespace {

const int kRows = 100000;
// Rows are dealt out in turn, so 100000 rows make four for each of the first 10000 orders and
// three for each of the other 20000.
const int kOrders = 30000;
const int kRuns = 7;
// Compared with the worst of the four cases, so one slow case is enough to make the program exit
// with 1.
constexpr double kGoal = 1.2;

void fill(const QString& path)
{
    vt::store::createOrderDatabase(path);
    // The pay time ?7 goes into three columns, tid ?1 and name ?11 into two, so 22 parameters
    // serve all the columns.
    vt::bench::BulkInsert insert(path,
                                 "insert into shou (tid,订单号,orderno,ordercount,gid,statu,退款,pay_time,paytime,creatime,手机,固话,"
                                 "电话,姓名,name,昵称,省,城市,地址,品名,规格,数量,内件信息,快递单号,付款总额,pic,type) values "
                                 "(?1,?1,?2,?3,?4,?5,?6,?7,?7,?7,?8,?9,?10,?11,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,'fixed')");
    QRandomGenerator rng(20240305);
    const char* surnames[] = {"张", "王", "李", "赵", "陈", "刘", "杨", "黄", "周", "吴"};
    // Counted in a pass of its own, because the first row of an order already has to carry the
    // number of all its rows.
    QVector<int> perOrder(kOrders, 0);
    for (int i = 0; i < kRows; ++i)
        ++perOrder[i % kOrders];
    QVector<int> seen(kOrders, 0);
    for (int i = 0; i < kRows; ++i) {
        // Rows of one order lie far apart in the file: order 0 has the rows 0, 30000, 60000 and
        // 90000. Listing an order's rows together is therefore left to the sort.
        const int o = i % kOrders;
        const int no = ++seen[o];
        const QString tid = QStringLiteral("3%1").arg(o, 11, 10, QLatin1Char('0'));
        // Orders are 20 seconds apart. The last one, 29999, comes 599980 seconds after the start,
        // at 2024-03-07 22:39:40, which is still inside the dates main() sets on the form.
        const QDateTime pay = QDateTime(QDate(2024, 3, 1), QTime(0, 0)).addSecs(qint64(o) * 20);
        const QString mobile = QStringLiteral("1%1").arg(rng.bounded(300000000, 999999999) + 1000000000LL);
        const QString name = QString::fromUtf8(surnames[o % 10]) + QString::number(o % 997);
        insert.text(1, tid);
        insert.integer(2, no);
        insert.integer(3, perOrder[o]);
        // In every fifth order the rows after the first get gid 3. The updates below take gid<2
        // and so leave these rows alone.
        insert.integer(4, no > 1 && o % 5 == 0 ? 3 : 0);
        insert.text(5, o % 10 == 9 ? QStringLiteral("已发货") : QStringLiteral("等待发货"));
        if (o % 17 == 0)
            insert.text(6, QStringLiteral("已申请"));
        else
            insert.null(6);
        insert.text(7, pay.toString("yyyy-MM-dd HH:mm:ss"));
        // The mobile is null in a tenth of the orders, but 电话 below still gets the number, so a
        // search meets both states.
        if (o % 10 == 3)
            insert.null(8);
        else
            insert.text(8, mobile);
        insert.text(9, o % 7 == 0 ? QStringLiteral("0571-8%1").arg(o % 1000000, 6, 10, QLatin1Char('0')) : QString());
        insert.text(10, mobile);
        insert.text(11, name);
        insert.text(12, QStringLiteral("buyer_%1").arg(o));
        insert.text(13, QString::fromUtf8(vt::bench::kProvinces[o % 8]));
        insert.text(14, QStringLiteral("杭州市"));
        insert.text(15, QString::fromUtf8(vt::bench::kProvinces[o % 8]) + QStringLiteral("杭州市西湖区文三路%1号").arg(o % 500));
        insert.text(16, QString::fromUtf8(vt::bench::kItems[i % 6]));
        insert.text(17, QStringLiteral("颜色分类:黑色;尺码:L"));
        insert.integer(18, 1 + i % 3);
        insert.text(19, QString::fromUtf8(vt::bench::kItems[i % 6]) + QStringLiteral(" 黑色 L*1"));
        insert.text(20, o % 4 == 0 ? QStringLiteral("YT%1").arg(o, 10, 10, QLatin1Char('0')) : QString());
        insert.real(21, 19.9 + o % 50);
        insert.text(22, QStringLiteral("https://img.example.com/bao/uploaded/i%1/item%2.jpg").arg(o % 4).arg(i % 600));
        insert.row();
    }
    insert.finish();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object is made, as Qt picks its platform then. It lets
    // the windows run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // Points the program at the temporary folder before the window is built, so that it works on
    // the files made here.
    qputenv("VANTREL_HOME", folder.toUtf8());
    const QString file = folder + "order.dba";

    QElapsedTimer build;
    build.start();
    fill(file);
    std::printf("built %d rows in %d orders: %.0f ms\n", kRows, kOrders, double(build.elapsed()));

    vt::test::BareMainWindow window;
    // The window isn't started in the usual way, so its connection, queries and table are tied to
    // the test file by hand here.
    WaybillSlice& form = window.slices();
    form.ProgramFolder = folder;
    form.ADOConnection2.open(file);
    form.orders().rows().setConnection(&form.ADOConnection2);
    form.ADOQuery3.setConnection(&form.ADOConnection2);
    form.ADOTable1.setConnection(&form.ADOConnection2);
    form.ADOTable1.setTable("tuser");
    form.ADOTable1.open();
    // First and last day with 00:00 and 23:59 cover the pay times of all the orders, so the time
    // window leaves none of them out.
    form.DateTimePicker1->setDate(QDate(2024, 3, 1));
    form.ComboBox1->setCurrentText("00");
    form.ComboBox2->setCurrentText("00");
    form.DateTimePicker2->setDate(QDate(2024, 3, 7));
    form.ComboBox3->setCurrentText("23");
    form.ComboBox4->setCurrentText("59");
    // The form's statements are written in another SQL dialect; the sqlite3 tool needs them
    // translated as the connection does it.
    auto translated = [&](const QString& jet) { return form.ADOConnection2.translate(jet); };

    // The statement for the tool is a function and not a text, because it is read from the state
    // that ours has just left in the form. Calling it before ours would give the statement of an
    // earlier step.
    struct Case {
        const char* name;
        std::function<void()> ours;
        std::function<QString()> sql; // the equivalent SQL for the tool, taken after a run of ours
        int rows = 0;
    };
    QVector<Case> cases;
    // The list is read off the window's thread: a step counts until its rows are shown.
    auto shown = [&] {
        // Handles events until the load is over and sleeps in between, so the waiting doesn't take
        // processor time from the reading thread.
        while (form.OrderListLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    cases.append({"default list", [&] {
                      form.OpenDefaultOrderList();
                      form.OpenGridTable();
                      shown();
                  },
                  [&] { return translated(form.orders().condition().listStatement() + form.orders().condition().sortClause()) + ";"; }});
    // Orders whose number ends in 0 have names with 张, such as 张10 for order 10, so the filter
    // text finds some of them.
    cases.append({"field filter", [&] {
                      form.ComboBox6->setCurrentText("收件人");
                      form.ComboBox7->setEditText("张1");
                      form.SpeedButton22Click();
                      shown();
                  },
                  [&] { return translated(form.orders().condition().listStatement() + form.orders().condition().sortClause()) + ";"; }});
    // Lives outside the case because one function fills it and the other reads it, both by
    // reference. It is taken once the list is shown.
    QString searchSql;
    cases.append({"search", [&] {
                      // The case before left 张1 in this box, and all cases share one form, so it
                      // is set back to 全部 first.
                      form.ComboBox7->setEditText("全部");
                      form.Edit22->setText("138");
                      form.SpeedButton67Click();
                      shown();
                      searchSql = form.orders().rows().sql();
                  },
                  [&] {
                      // A search clears the ticks and then reads the list, so the tool gets both
                      // statements to do the same work.
                      return translated("update shou set gid=0 where gid<2 and " + form.orders().condition().timeClause() + form.orders().condition().statusClause())
                          + ";" + translated(searchSql) + ";";
                  }});
    // Both sides change every tick: ours ticks the list, the tool unticks it again.
    cases.append({"select all", [&] {
                      form.ComboBox16->setCurrentText("全部");
                      form.CheckBox1->setChecked(true);
                      form.CheckBox1Click();
                  },
                  [&] {
                      return translated(QStringLiteral("update shou set gid=0 where gid<2 and ") + form.orders().shownCondition())
                          + ";" + translated(form.orders().rows().sql()) + ";";
                  }});

    double worst = 0;
    // The order of the cases matters, as each one starts from the form and the data that the one
    // before left.
    for (Case& c : cases) {
        QVector<double> ours, tool;
        for (int i = 0; i < kRuns; ++i) {
            ours << timeIt(c.ours);
            c.rows = form.GridRowCount();
            // The tool runs right after ours in the same turn, so both meet similar conditions on
            // the machine and the same file.
            tool << cli(file, c.sql());
        }
        const double r = median(ours) / median(tool);
        worst = std::max(worst, r);
        std::printf("%-13s rows=%6d ours=%8.1f ms sqlite3=%8.1f ms ratio=%.2f\n", c.name, c.rows, median(ours),
                    median(tool), r);
    }

    // The select-all's two steps apart, for the record: its statement, and the reload of the list.
    {
        QVector<double> statement, reload;
        for (int i = 0; i < kRuns; ++i) {
            // The value alternates between 0 and 1, so from the second turn on each statement
            // changes what the last one wrote. Both are below 2, so the same rows match every
            // time.
            const QString sql = QStringLiteral("update shou set gid=%1 where gid<2 and ").arg(i % 2) + form.orders().shownCondition();
            statement << timeIt([&] { form.ADOConnection2.exec(sql); });
            reload << timeIt([&] {
                form.OpenGridTable();
                shown();
            });
        }
        std::printf("select all: statement %.1f ms, reload %.1f ms\n", median(statement), median(reload));
    }

    // Filling the grid table alone, for the record.
    QVector<double> fillTimes;
    // The list is opened once, outside the timing; the loop then times the filling of the table
    // without the query.
    form.OpenDefaultOrderList();
    for (int i = 0; i < kRuns; ++i)
        fillTimes << timeIt([&] { form.FillGridTable(); });
    std::printf("grid table fill of %d rows: %.1f ms\n", form.GridRowCount(), median(fillTimes));
    std::printf("ratio=%.2f\n", worst);
    return worst <= kGoal ? 0 : 1;
}

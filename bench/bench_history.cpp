// History speed on 500,000 history rows: a query by print time and a comprehensive search through
// our worker against the sqlite3 tool on the same file; a month's statistics figures against
// their plain aggregate statements; 20,000 orders to xlsx against a bare libxlsxwriter loop.
// Last line: ratio=<worst of the four ratios of medians>.
#include "BenchTiming.h"
#include "platform/db/Database.h"
#include "store/Schema.h"
#include "transfer/Exports.h"
#include "transfer/HistoryClauses.h"
#include "transfer/QueryWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <xlsxwriter.h>

using namespace vt::transfer;

using vt::bench::cli;
using vt::bench::median;
using vt::bench::timeIt;

namespace {

// Builds one history file and then takes four measurements, each repeated in turn with its
// baseline and handed to report(), which keeps the worst ratio. The queries are built once as
// bound statements: our side runs them as they are, while literal() turns them into plain text for
// the sqlite3 tool. The spreadsheet measurement uses rows made in memory and does not touch the
// history.
const int kRows = 500000;
const int kRuns = 5;

// Values repeat with different periods, so filters and groupings find rows spread over the whole
// year. With 90,000 buyers for 500,000 rows, a buyer has five or six orders.
void fill(const QString& path)
{
    vt::store::createBackupDatabase(path);
    vt::bench::BulkInsert insert(path,
                                 "insert into shou (tid,订单号,orderno,ordercount,gid,pay_time,printime,sendtime,昵称,buyer_nick,"
                                 "姓名,电话,省,品名,数量,内件信息,快递单号,付款总额,运费,trade_from) values "
                                 "(?1,?1,1,1,0,?2,?3,?4,?5,?5,?6,?7,?8,?9,?10,?11,?12,?13,5,?14)");
    // A year of orders, about 1,400 a day.
    const QDateTime first(QDate(2023, 4, 1), QTime(0, 0));
    for (int i = 0; i < kRows; ++i) {
        // 63 seconds apart, the rows span about 364 days and end on 30 March 2024, so the month
        // queried below is fully covered and holds about 42,500 orders.
        const QDateTime pay = first.addSecs(qint64(i) * 63);
        insert.text(1, QStringLiteral("3%1").arg(i, 11, 10, QLatin1Char('0')));
        insert.text(2, pay.toString("yyyy-MM-dd HH:mm:ss"));
        // Print and send times are stored as day numbers, one hour (1/24) and one day (1) after
        // payment, while pay_time is text.
        insert.real(3, vt::db::toOleDate(pay.addSecs(3600)));
        insert.real(4, vt::db::toOleDate(pay.addSecs(86400)));
        insert.text(5, QStringLiteral("buyer_%1").arg(i % 90000));
        insert.text(6, QStringLiteral("张%1").arg(i % 997));
        insert.text(7, QStringLiteral("138%1").arg(i % 90000, 8, 10, QLatin1Char('0')));
        insert.text(8, QString::fromUtf8(vt::bench::kProvinces[i % 8]));
        insert.text(9, QString::fromUtf8(vt::bench::kItems[i % 6]));
        insert.integer(10, 1 + i % 3);
        insert.text(11, QString::fromUtf8(vt::bench::kItems[i % 6]) + QStringLiteral(" 黑色 L*1"));
        insert.text(12, QStringLiteral("YT%1").arg(i, 10, 10, QLatin1Char('0')));
        insert.real(13, 19.9 + i % 50);
        insert.text(14, i % 3 == 0 ? QStringLiteral("WAP") : QStringLiteral("PC"));
        insert.row();
    }
    // Commits and closes the file before main opens it again.
    insert.finish();
}

// The statement as the sqlite3 tool takes it: translated, parameters written in as literals.
QString literal(vt::db::Connection& c, const BoundSql& s)
{
    QString sql = c.translate(s.sql);
    QList<QPair<QString, QVariant>> params = s.params;
    // Longest names first: a name that begins another would otherwise be replaced inside it. With
    // :d before :d1, the text :d1 would become the value of :d followed by a stray 1. The list is
    // a copy, as the statement is const.
    std::sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, v] : params) {
        // Dates become day numbers to match the stored columns; ten decimals are far finer than a
        // second. Other values are written as quoted text.
        const QString value = v.typeId() == QMetaType::QDateTime ? QString::number(vt::db::toOleDate(v.toDateTime()), 'f', 10)
                                                                 : vt::db::quoted(v.toString());
        sql.replace(name, value);
    }
    // The semicolon lets several statements be joined into one text for the tool.
    return sql + ";";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.path() + "/backup.dba";
    QElapsedTimer build;
    build.start();
    fill(file);
    std::printf("built %d history rows: %.0f ms\n", kRows, double(build.elapsed()));
    // Used only by literal() to translate statements; the timed work opens the file by its path.
    vt::db::Connection c;
    c.open(file);

    // The end is the last second of 31 January, so that whole day falls in the range.
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0)), end(QDate(2024, 1, 31), QTime(23, 59, 59));
    const BoundSql byPrint = historyStatement(BoundSql{}, TimeBasis::PrintTime, start, end);
    // Of the names filled in, 张12 and 张120 to 张129 contain this text.
    const BoundSql search = historyStatement(historySearch("张12", true), TimeBasis::PrintTime, start, end);
    const QDate d1(2024, 1, 1), d2(2024, 1, 31);
    const QList<BoundSql> stats = {statisticsStatement(StatsKind::Trade, d1, d2), statisticsStatement(StatsKind::Ranking, d1, d2),
                                   statisticsStatement(StatsKind::Buyers, d1, d2), statisticsStatement(StatsKind::SourcePc, d1, d2),
                                   statisticsStatement(StatsKind::SourceMobile, d1, d2)};
    double worst = 0;
    auto report = [&](const char* name, QVector<double> ours, QVector<double> base) {
        const double r = median(ours) / median(base);
        worst = std::max(worst, r);
        std::printf("%-22s ours %8.1f ms   baseline %8.1f ms   ratio %.2f\n", name, median(ours), median(base), r);
    };

    int listed = 0;
    for (const auto& [name, statement] : {std::pair{"query by print time", byPrint}, std::pair{"comprehensive search", search}}) {
        QVector<double> ours, tool;
        for (int i = 0; i < kRuns; ++i) {
            ours << timeIt([&] {
                // A new worker for each run, so creating and starting it is timed, as starting the
                // process is for the tool.
                QueryWorker w(file, {statement});
                w.start();
                // Results may be read only once the worker has ended.
                w.wait();
                listed = w.results().isEmpty() ? 0 : w.results().first().rowCount();
            });
            // The text is built before cli() starts its clock, so translating is not charged to
            // the baseline.
            tool << cli(file, literal(c, statement));
        }
        std::printf("(%d rows) ", listed);
        report(name, ours, tool);
    }

    {
        QVector<double> ours, plain;
        QString all;
        // All five statements go into one text, so the tool pays for one process start per run,
        // not five.
        for (const BoundSql& s : stats)
            all += literal(c, s);
        for (int i = 0; i < kRuns; ++i) {
            ours << timeIt([&] {
                QString err;
                runQueries(file, stats, &err);
            });
            plain << cli(file, all);
        }
        report("statistics, a month", ours, plain);
    }

    {
        const int n = 20000;
        QList<QStringList> rows;
        for (int i = 0; i < n; ++i)
            rows << QStringList{QStringLiteral("3%1").arg(i, 11, 10, QLatin1Char('0')), QStringLiteral("张%1").arg(i),
                                QStringLiteral("YT%1").arg(i), "2024-01-02 10:00:00", "2024-01-03 10:00:00",
                                "2024-01-01 09:00:00"};
        const QStringList heads = {"订单号", "收件人", "快递单号", "打印时间", "发货时间", "创建时间"};
        QVector<double> ours, bare;
        for (int i = 0; i < kRuns; ++i) {
            ours << timeIt([&] {
                QString err;
                writeXlsx(dir.path() + "/ours.xlsx", waybillExportColumns(), rows, &err);
            });
            bare << timeIt([&] {
                // The bare loop makes the same calls for each cell with no formats, which leaves
                // little beyond the library's own cost.
                lxw_workbook* b = workbook_new((dir.path() + "/bare.xlsx").toUtf8().constData());
                lxw_worksheet* s = workbook_add_worksheet(b, nullptr);
                for (int c = 0; c < heads.size(); ++c)
                    worksheet_write_string(s, 0, c, heads[c].toUtf8().constData(), nullptr);
                // Row 0 holds the headings, so order r goes to row r + 1.
                for (int r = 0; r < rows.size(); ++r)
                    for (int c = 0; c < rows[r].size(); ++c)
                        worksheet_write_string(s, r + 1, c, rows[r][c].toUtf8().constData(), nullptr);
                // The library assembles and writes the file on closing, so this must stay inside
                // the timed step.
                workbook_close(b);
            });
        }
        report("xlsx, 20000 orders", ours, bare);
    }
    // The worst ratio is printed, so one slow measurement cannot hide behind three fast ones.
    std::printf("ratio=%.2f\n", worst);
    return 0;
}

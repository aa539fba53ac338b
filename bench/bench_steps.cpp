// The seller's steps on a large shop, each driven through the program's windows as the program
// starts on a generated folder of 5,000 and of 100,000 orders: for each step the longest time
// the window's thread did not turn (tests/support/StallProbe.h: time the machine kept the thread
// queued is left out). One line per step and size; the last two lines give the worst step of each
// size: worst_ms_5k=<n> and worst_ms_100k=<n> (-1 when a step failed). The goal is at most 200 ms at 5,000 orders and
// at most 500 ms at 100,000.
//
// Usage: bench_steps [orders...]   (default: 5000 100000). Run as root with cups-pdf installed,
// it prints on a private cups-pdf queue; without one the printing steps are reported as skipped.
#include "download/TMyThreadb.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm3.h"
#include "orderlist/Password.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "printing/TForm13.h"
#include "printing/TForm5.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/support/PrivatePdfQueue.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/StallProbe.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/started/ProgramWindows.h"
#include "transfer/HistoryGrid.h"
#include "transfer/TForm18.h"
#include "waybill/TForm11.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using vt::test::StallProbe;
using vt::test::waitUntil;

namespace {

// Labels of the batch handed to the printer queue.
constexpr int kLabels = 50;
const QString kToken = QStringLiteral("TOKEN-BENCH");

// What one step gave: its longest stall, or why it did not run or did not do its work.
struct Outcome {
    qint64 stallMs = -1;
    QString note; // empty when the step ran and did its work
};

// `count` waiting orders paid one second apart up to now, of recipients of one or two orders,
// each with a number of 圆通快递 and the shop's name; as many printed orders in the history.
void writeOrders(const vt::test::TempProgramFolder& pf, int count)
{
    const QString base = vt::text::dateTimeText(QDateTime::currentDateTime().addSecs(-count - 60));
    const int recipients = count * 4 / 5;
    const char* rows =
        "with recursive n(i) as (select 1 union all select i+1 from n where i<:count) "
        "insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,name,手机,电话,地址,省,城市,区,详细地址,店铺,"
        "品名,规格,商家编码,内件信息,数量,付款总额,pay_time,creatime,statu,快递,快递单号,快单打印,printime) "
        "select :prefix||i,:prefix||i,1,1,0,:outb,'买家'||(i%:people),'买家'||(i%:people),printf('138%08d',i%:people),"
        "printf('138%08d',i%:people),'浙江省 杭州市 西湖区 文三路'||(i%:people)||'号','浙江省','杭州市','西湖区',"
        "'文三路'||(i%:people)||'号','小店','T恤'||(i%40),'白色 XL','SKU'||(i%40),'T恤*1',1,10,"
        "strftime('%Y-%m-%d %H:%M:%S',:base,'+'||i||' seconds'),strftime('%Y-%m-%d %H:%M:%S',:base,'+'||i||' seconds'),"
        "'等待发货','圆通快递','YT'||(100000000+i),:printed,:printime from n";
    {
        vt::db::Connection c;
        c.open(pf.file("order.dba"));
        c.exec("delete from shou");
        c.execNative("begin");
        c.execNative(rows, {{":count", count}, {":people", recipients}, {":prefix", "T"}, {":outb", 0}, {":base", base},
                            {":printed", 0}, {":printime", 0}});
        c.execNative("commit");
        c.exec("update report set code='YTO' where name='圆通快递'");
        c.exec("update tuser set 用户名='小店',sess=:s,resess='RT-1',retime=:r",
               {{":s", kToken}, {":r", vt::text::dateTimeText(QDateTime::currentDateTime())}});
    }
    vt::db::Connection h;
    h.open(pf.file("backup.dba"));
    h.exec("delete from shou");
    h.execNative("begin");
    h.execNative(rows, {{":count", count}, {":people", recipients}, {":prefix", "H"}, {":outb", 2}, {":base", base},
                        {":printed", 1}, {":printime", vt::db::toOleDate(QDateTime::currentDateTime().addSecs(-3600))}});
    h.execNative("commit");
}

// The program folder: shipped data, the printing library and the updater beside the databases,
// every peer pointed at the fake relay, one file of one order of the plain layout to import.
void prepareFolder(vt::test::TempProgramFolder& pf, int count, const QString& relayHost)
{
    pf.createDatabases();
    pf.copyShippedData();
    const QString bin = vt::test::binDir() + "/";
    QFile::link(bin + "libprint.so", pf.file("libprint.so"));
    QFile::link(bin + "update", pf.file("update"));
    vt::text::IniFile ini(pf.file("vsxut.dba"));
    ini.writeString("login", "host", "http://127.0.0.1:9/");
    for (const char* s : {"relay", "gateway", "eorder", "area"})
        ini.writeString(s, "host", relayHost);
    writeOrders(pf, count);
    pf.writeFile("one.csv", QStringLiteral("收件人,电话,地址,品名\r\n新买家,13900000001,浙江省杭州市西湖区文三路9号,袜子,白,1,\r\n").toUtf8());
}

// The longest stall while `act` runs and until `done` holds; -1 when it never held.
qint64 measure(const std::function<void()>& act, const std::function<bool()>& done)
{
    StallProbe probe;
    act();
    if (!waitUntil(done))
        return -1;
    return probe.worst();
}

bool listIdle()
{
    WaybillSlice* f = vt::test::mainWindow();
    return !f->OrderListLoading() && !(Form3 && Form3->isVisible());
}

// The order page listing every order from two days back to tomorrow, read again by 查询.
qint64 listEverything()
{
    WaybillSlice* f = vt::test::mainWindow();
    vt::test::press(vt::test::pageItem(vt::test::Page::Orders));
    f->DateTimePicker1->setDate(QDate::currentDate().addDays(-2));
    f->ComboBox1->setCurrentText(QStringLiteral("00"));
    f->DateTimePicker2->setDate(QDate::currentDate().addDays(1));
    f->ComboBox5->setCurrentIndex(0);
    return measure([f] { vt::test::press(f->SpeedButton22); }, listIdle); // 查询
}

// Ticks the orders `where` picks and reads the list again (not a measured step).
void tickWhere(const QString& where)
{
    WaybillSlice* f = vt::test::mainWindow();
    f->ADOConnection2.exec(QStringLiteral("update shou set gid=0 where gid=1"));
    f->ADOConnection2.exec(QStringLiteral("update shou set gid=1 where orderno=1 and ") + where);
    vt::test::press(f->SpeedButton22); // 查询
    waitUntil(listIdle);
}

int scalar(const QString& sql) { return vt::test::mainWindow()->ADOConnection2.scalar(sql).toInt(); }

// The monotonic clock (CLOCK_MONOTONIC on Linux) in milliseconds.
qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The library's batch window, while it is open.
QWidget* batchWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String("vt::printlib::BatchPrintDialog"))
            return w;
    return nullptr;
}

QPushButton* shownButton(QWidget* in, const QString& caption)
{
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->text() == caption && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

class Run {
public:
    Run(int orders, const QString& folder, vt::test::FakeRelay& relay, vt::ui::Script& script)
        : n_(orders), folder_(folder), relay_(relay), script_(script)
    {
    }

    // Every step in the seller's order; the results by step name.
    void steps(const vt::test::PrivatePdfQueue& queue)
    {
        WaybillSlice* f = vt::test::mainWindow();
        f->Label61->setText(relay_.base());
        f->Label65->setText(relay_.base());
        f->ServerBaseUrl = relay_.base();
        f->ShopSession = kToken;
        f->CheckBox48->setChecked(false); // no ship prompt after printing: shipping is its own step

        step("list load", [&] {
            const qint64 s = listEverything();
            return check(s, f->MemTableEh1->recordCount() == n_, "rows listed");
        });
        step("sorting", [&] {
            QHeaderView* header = f->DBGridEh1->horizontalHeader();
            int column = -1;
            for (int c = 0; c < f->MemTableEh1->columnCount(); ++c)
                if (f->MemTableEh1->columns().value(c).field == QStringLiteral("品名") && !header->isSectionHidden(c))
                    column = c;
            if (column < 0)
                return Outcome{-1, QStringLiteral("no 品名 column")};
            const QString before = f->SortClause;
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
            const qint64 s = measure([&] { vt::test::press(header->viewport(), at); }, listIdle);
            return check(s, f->SortClause != before && f->MemTableEh1->recordCount() == n_, "list sorted by 品名");
        });
        step("选择/取消", [&] {
            const QPoint at(6, f->CheckBox1->height() / 2);
            const qint64 all = measure([&] { vt::test::press(f->CheckBox1, at); }, listIdle);
            const bool ticked = scalar("select count(*) from shou where gid=1") == n_;
            const qint64 none = measure([&] { vt::test::press(f->CheckBox1, at); }, listIdle);
            const bool cleared = scalar("select count(*) from shou where gid=1") == 0;
            return check(worse(all, none), ticked && cleared, "every order ticked, then none");
        });
        step("综合查询", [&] {
            vt::test::enter(f->Edit22, QStringLiteral("13800000117"));
            const qint64 s = measure([&] { vt::test::press(f->SpeedButton67); }, listIdle);
            const bool found = f->MemTableEh1->recordCount() == scalar("select count(*) from shou where 手机='13800000117'");
            f->Edit22->clear();
            listEverything();
            return check(s, found, "the recipient's orders listed");
        });
        step("list refresh after an import", [&] {
            vt::test::press(f->SpeedButton57); // 订单导入
            if (!Form18 || !Form18->isVisible())
                return Outcome{-1, QStringLiteral("订单导入 did not open")};
            vt::test::press(Form18->RadioButton2); // 普通订单
            script_.fileName(folder_ + "one.csv");
            vt::test::press(Form18->SpeedButton2);
            const qint64 s = measure([&] { vt::test::press(Form18->SpeedButton6); }, [f] { // 导入
                return !Form18->ImportRunning() && (!f->MergeWorker || f->MergeWorker->isFinished()) && listIdle();
            });
            return check(s, f->MemTableEh1->recordCount() == n_ + 1, "the imported order listed");
        });
        step("备货单 open", [&] {
            const qint64 s = measure([f] { vt::test::press(f->SpeedButton23); },
                                     [] { return Form13 && Form13->isVisible() && Form13->DBGridEh1->rowCount() > 0; });
            return check(s, Form13 && Form13->DBGridEh1->rowCount() >= 40, "the goods listed");
        });
        step("备货单 打印", [&] {
            if (!queue.why().isEmpty())
                return Outcome{-1, QStringLiteral("skipped: ") + queue.why()};
            script_.onModal("TForm5", [&](QDialog* d) {
                vt::test::enter(Form5->ComboBox1, queue.name());
                vt::test::press(Form5->BitBtn2); // 确定
                return d->result();
            });
            const int before = int(queue.pdfs().size());
            const qint64 s = measure(
                [] {
                    vt::test::press(Form13->SpeedButton2); // 打印
                    vt::test::key(Form13, Qt::Key_Escape);
                },
                [&] { return int(queue.pdfs().size()) > before; });
            return check(s, !Form13->isVisible(), "the picking list printed");
        });
        std::optional<Outcome> done;
        step(QStringLiteral("%1 labels to the printer queue").arg(kLabels), [&] {
            if (!queue.why().isEmpty())
                return Outcome{-1, QStringLiteral("skipped: ") + queue.why()};
            tickWhere(QStringLiteral("tid in (select tid from shou where tid like 'T%' order by id limit %1)").arg(kLabels));
            return printBatch(queue, done);
        });
        step("完成 after a batch print", [&] {
            return done ? *done : Outcome{-1, QStringLiteral("skipped: no batch printed")};
        });
        step("打印记录 查询", [&] {
            if (scalar("select count(*) from shou where outb=1") == 0) {
                // Without a printed batch: orders marked printed as a print command leaves them.
                f->ADOConnection2.exec("update shou set outb=1,快单打印=true,printime=:t where tid in (select tid from shou limit 200)",
                                       {{":t", vt::db::toOleDate(QDateTime::currentDateTime())}});
                f->PrintTimesPending = 1;
            }
            vt::test::press(vt::test::pageItem(vt::test::Page::History));
            const qint64 s = measure([f] { vt::test::press(f->SpeedButton31); },
                                     [f] { return !f->HistoryWorker && listIdle(); });
            return check(s, scalar("select count(*) from shou where outb=1") == 0 && f->MemTableEh3->recordCount() >= n_,
                         "the printed orders moved to the history and listed");
        });
        step("发货 of 3 ticked orders", [&] {
            listEverything();
            tickWhere("tid in ('T11','T12','T13')");
            relay_.always("send.jsp", "");
            const qint64 s = measure(
                [f] {
                    vt::test::press(f->SpeedButton12); // 发货
                    if (Form11 && Form11->isVisible())
                        vt::test::press(Form11->SpeedButton5); // 开始发货
                },
                [f] { return Form11 && !Form11->Running() && listIdle(); });
            return check(s, scalar("select count(distinct tid) from shou where 已发货=true and tid in ('T11','T12','T13')") == 3,
                         "the three orders shipped");
        });
        step("数据统计 查询", [&] {
            vt::test::press(vt::test::pageItem(vt::test::Page::Statistics));
            vt::test::press(f->SpeedButton52); // 最近30天
            f->Label49->clear();
            const qint64 s = measure([f] { vt::test::press(f->SpeedButton48); }, [f] { return !f->StatisticsWorker; }); // 查询
            return check(s, f->Label49->text().toInt() > 0, "the orders of the last 30 days counted");
        });
        step("自动合并订单", [&] {
            listEverything();
            QMenu* menu = f->PopupMenu2;
            QAction* merge = menu ? menu->findChild<QAction*>(QStringLiteral("N27")) : nullptr;
            if (!merge)
                return Outcome{-1, QStringLiteral("no 自动合并订单 in the order menu")};
            QTableView* grid = f->DBGridEh1;
            const QPoint row = grid->visualRect(grid->model()->index(0, 2)).center();
            const qint64 s = measure(
                [&] {
                    vt::test::press(grid->viewport(), row, Qt::RightButton);
                    if (menu->isVisible())
                        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(merge).center());
                },
                [f] { return (!f->MergeWorker || f->MergeWorker->isFinished()) && listIdle(); });
            return check(s, scalar("select count(*) from shou where gid=3") > 0, "the recipients' orders merged");
        });
    }

    void step(const QString& name, const std::function<Outcome()>& run)
    {
        // The monotonic clock around the step, when asked for (VT_BENCH_CLOCK=1): to pick a
        // profiler's samples of the step (perf record -k CLOCK_MONOTONIC).
        const qint64 from = monotonicMs();
        const Outcome o = run();
        if (qEnvironmentVariableIsSet("VT_BENCH_CLOCK"))
            std::printf("orders=%d step=%s clock_ms=%lld-%lld\n", n_, qPrintable(name), from,
                        monotonicMs());
        results_.push_back({name, o});
        report(name, o);
    }

    void report(const QString& name, const Outcome& o) const
    {
        if (o.stallMs < 0 && o.note.isEmpty())
            std::printf("orders=%d step=%s failed: its end never came\n", n_, qPrintable(name));
        else if (o.stallMs < 0)
            std::printf("orders=%d step=%s %s\n", n_, qPrintable(name), qPrintable(o.note));
        else
            std::printf("orders=%d step=%s stall_ms=%lld%s\n", n_, qPrintable(name), o.stallMs,
                        o.note.isEmpty() ? "" : qPrintable(QStringLiteral(" (wrong: ") + o.note + ")"));
        std::fflush(stdout);
    }

    void add(const QString& name, const Outcome& o)
    {
        results_.push_back({name, o});
        report(name, o);
    }

    // The longest stall of the run; -1 when a step did not run to its end or did not do its work
    // (a step skipped for want of a printer queue does not count).
    qint64 worst() const
    {
        qint64 w = results_.size() > 2 ? 0 : -1; // the start-up alone is no run
        for (const auto& [name, o] : results_) {
            const bool skipped = o.note.startsWith(QStringLiteral("skipped"));
            if ((o.stallMs < 0 && !skipped) || (o.stallMs >= 0 && !o.note.isEmpty()))
                return -1;
            w = std::max(w, o.stallMs);
        }
        return w;
    }

private:
    static qint64 worse(qint64 a, qint64 b) { return a < 0 || b < 0 ? -1 : std::max(a, b); }
    // The stall when the step did its work, else the stall with what went wrong.
    static Outcome check(qint64 stall, bool right, const char* what)
    {
        return Outcome{stall, right || stall < 0 ? QString() : QString::fromUtf8(what)};
    }

    // 快递单打印 of the ticked orders: the library's batch window on the private queue, 全部,
    // until its 完成 shows (the batch); then 完成 until the list is read again (`done`).
    Outcome printBatch(const vt::test::PrivatePdfQueue& queue, std::optional<Outcome>& done)
    {
        WaybillSlice* f = vt::test::mainWindow();
        enum { Choosing, Printing, Finished } stage = Choosing;
        std::unique_ptr<StallProbe> probe = std::make_unique<StallProbe>();
        qint64 batch = -1;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* d = batchWindow();
            if (!d)
                return;
            if (stage == Choosing) {
                stage = Printing;
                if (auto* printers = d->findChild<QComboBox*>())
                    vt::test::enter(printers, queue.name());
                if (QPushButton* all = shownButton(d, QStringLiteral("全部")))
                    vt::test::press(all);
            } else if (stage == Printing) {
                if (QPushButton* end = shownButton(d, QStringLiteral("完成"))) {
                    stage = Finished;
                    poll.stop();
                    batch = probe->worst();
                    probe = std::make_unique<StallProbe>();
                    vt::test::press(end);
                }
            }
        });
        poll.start();
        vt::test::press(f->SpeedButton5); // 快递单打印
        poll.stop();
        if (stage != Finished)
            return Outcome{-1, QStringLiteral("the batch window did not end: ") + script_.texts().join('|')};
        const bool listed = waitUntil(listIdle);
        const int marked = scalar("select count(distinct tid) from shou where 快单打印=true and outb=1");
        done = check(listed ? probe->worst() : -1, marked == kLabels, "the batch marked printed");
        return check(batch, true, "");
    }

    int n_;
    QString folder_;
    vt::test::FakeRelay& relay_;
    vt::ui::Script& script_;
    std::vector<std::pair<QString, Outcome>> results_;
};

// Starts the program on a folder of `orders` orders, logs in as the seller does the first time
// (the master account with the default password), drives every step and ends the program.
// Returns the worst stall of the run (-1 when a step failed).
qint64 runSize(int orders)
{
    vt::test::FakeRelay relay;
    vt::test::TempProgramFolder pf;
    QElapsedTimer made;
    made.start();
    prepareFolder(pf, orders, relay.host());
    std::printf("orders=%d folder written in %lld ms\n", orders, made.elapsed());
    const vt::test::PrivatePdfQueue queue(QStringLiteral("VantrelBench"));
    if (!queue.why().isEmpty())
        std::printf("orders=%d no printer queue: %s\n", orders, qPrintable(queue.why()));

    vt::ui::resetTerminated();
    // An end asked for by an earlier start in this process stands until a main loop ran.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    vt::ui::Script script;
    Run run(orders, pf.path(), relay, script);
    std::unique_ptr<StallProbe> probe = std::make_unique<StallProbe>();
    QElapsedTimer sinceStart;
    sinceStart.start();
    qint64 toLogin = -1;
    script.onModal("TForm15", [&](QDialog* d) {
        QApplication::processEvents();
        run.add("start-up to the login window", Outcome{probe->worst(), {}});
        toLogin = sinceStart.elapsed();
        if (!waitUntil([d] { return d->isVisible(); }) || !QTest::qWaitForWindowExposed(d->windowHandle()))
            return int(QDialog::Rejected);
        vt::test::enter(Form15->Edit2, vt::orderlist::defaultPassword());
        probe = std::make_unique<StallProbe>();
        vt::test::press(Form15->SpeedButton1); // 登录
        return d->result();
    });
    // Once the main window shows, the main loop runs: the steps run from there, then the program ends.
    QTimer shown;
    shown.setInterval(10);
    QObject::connect(&shown, &QTimer::timeout, [&] {
        QMainWindow* w = vt::test::mainWidget();
        if (!w || !w->isVisible() || !probe)
            return;
        shown.stop();
        const bool exposed = QTest::qWaitForWindowExposed(w->windowHandle());
        run.add("login to the main window", Outcome{exposed ? probe->worst() : -1, {}});
        probe.reset();
        w->setWindowState(Qt::WindowNoState);
        w->resize(1024, 768);
        QApplication::processEvents();
        run.steps(queue);
        QCoreApplication::exit(0);
    });
    shown.start();
    vt::test::runProgram({QStringLiteral("Corvane")});
    shown.stop();
    std::printf("orders=%d start to the login window: %lld ms\n", orders, toLogin);
    const QStringList texts = script.texts();
    if (!texts.isEmpty())
        std::printf("orders=%d shown: %s\n", orders, qPrintable(texts.join('|').left(600)));
    if (WaybillSlice* f = vt::test::mainWindow(); f && f->TaskKeys)
        f->TaskKeys(0, 0, "0", "", 0, 0);
    vt::test::deleteProgramWindows();
    vt::ui::resetTerminated();
    return run.worst();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {5000, 100000};
    std::vector<qint64> worst;
    for (int n : sizes)
        worst.push_back(runSize(n));
    // One name=value line per size, in the order given: worst_ms_5k, worst_ms_100k.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int n = sizes[i];
        const std::string size = n % 1000 == 0 ? std::to_string(n / 1000) + "k" : std::to_string(n);
        std::printf("worst_ms_%s=%lld\n", size.c_str(), worst[i]);
    }
    std::fflush(stdout);
    return 0;
}

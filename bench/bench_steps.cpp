// The seller's steps on a large shop, each driven through the program's windows as the program
// starts on a generated folder of 5,000 and of 100,000 orders, each size in a process of its own
// started afresh. For each step the longest the seller waits: the longest time the window's
// thread did not turn (tests/support/StallProbe.h) and the longest time a mouse move posted
// through the platform's input queue every 20 ms waited before it was delivered
// (tests/support/InputDelayProbe.h), and the longest time a click given every 20 ms waited
// before it was taken, a click refused counting until a later one is taken
// (tests/support/ClickDelayProbe.h), whichever is longest; time the machine kept the thread
// queued is left out of each. The start counts from the moment its process was started, before
// the application object exists. One line per step and size; the last two lines give the worst
// step of each size: worst_ms_5k=<n> and worst_ms_100k=<n> (-1 when a step failed). The goal is
// at most 200 ms at 5,000 orders and at most 500 ms at 100,000; the bench exits with 1 when a
// step is over it, did not do its work or did not end.
//
// Usage: bench_steps [orders...]   (default: 5000 100000). Run as root with cups-pdf installed,
// it prints on a private cups-pdf queue; without one the printing steps are reported as skipped.
#include "download/TMyThreadb.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm3.h"
#include "orderlist/Password.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/DateText.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "printing/TForm13.h"
#include "printing/TForm5.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ClickDelayProbe.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/support/InputDelayProbe.h"
#include "tests/support/OrderGrid.h"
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
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using vt::test::ClickDelayProbe;
using vt::test::InputDelayProbe;
using vt::test::StallProbe;
using vt::test::waitUntil;

namespace {

// Labels of the batch handed to the printer queue.
constexpr int kLabels = 50;
const QString kToken = QStringLiteral("TOKEN-BENCH");

// The longest a step may keep the seller waiting at a shop of `orders` orders.
qint64 goalMs(int orders) { return orders <= 5000 ? 200 : 500; }

// The monotonic clock (CLOCK_MONOTONIC on Linux) in milliseconds.
qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What one step gave: its longest stall and longest input wait, or why it did not run or did
// not do its work.
struct Outcome {
    qint64 stallMs = -1;
    qint64 inputMs = -1; // -1: not measured (no input probe on this platform, or not counted)
    QString note;        // empty when the step ran and did its work
    QString inputNote;   // why the input wait is not counted, when it is not
    qint64 clickMs = -1; // the longest a click waited or was refused; -1 when not measured

    bool ended() const { return stallMs >= 0; }
    // What the seller waited: the longest of the three.
    qint64 waitMs() const { return std::max({stallMs, inputMs, clickMs}); }
};

// Both probes, watching from their making.
struct Probes {
    StallProbe stall;
    InputDelayProbe input;
    ClickDelayProbe click;
    Outcome outcome() const { return Outcome{stall.worst(), input.worst(), {}, {}, click.worst()}; }
};

// ---- the parent: the folder, the peers and the printer queue; a fresh process per size ----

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

// What the parent hands the session: the relay's base, the printer queue (or why there is
// none) and the moment the session's process was started.
constexpr const char* kRelayBase = "VT_BENCH_RELAY_BASE";
constexpr const char* kQueueName = "VT_BENCH_QUEUE";
constexpr const char* kQueueFolder = "VT_BENCH_QUEUE_FOLDER";
constexpr const char* kQueueWhy = "VT_BENCH_QUEUE_WHY";
constexpr const char* kStartedMs = "VT_BENCH_STARTED_MS";

// Prepares a folder of `orders` orders and runs the session on it in a process of its own,
// passing its lines on. Returns the session's worst wait (-1 when a step failed or the session
// did not end).
qint64 runSize(int orders, const QString& self)
{
    vt::test::FakeRelay relay;
    relay.always("send.jsp", ""); // 发货: every order shipped
    vt::test::TempProgramFolder pf;
    QElapsedTimer made;
    made.start();
    prepareFolder(pf, orders, relay.host());
    std::printf("orders=%d folder written in %lld ms\n", orders, made.elapsed());
    const vt::test::PrivatePdfQueue queue(QStringLiteral("VantrelBench"));
    if (!queue.why().isEmpty())
        std::printf("orders=%d no printer queue: %s\n", orders, qPrintable(queue.why()));
    std::fflush(stdout);

    // A runtime folder of its own: the single-instance marker and the browser's profile meet no
    // other program's.
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_DATA_HOME", runtime.path() + "/data");
    env.insert("XDG_CACHE_HOME", runtime.path() + "/cache");
    env.insert(kRelayBase, relay.base());
    env.insert(kQueueName, queue.name());
    env.insert(kQueueFolder, queue.folder());
    env.insert(kQueueWhy, queue.why());
    QProcess session;
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    session.setProgram(self);
    session.setArguments({QStringLiteral("--session"), QString::number(orders)});
    // The start of the session's process is the seller's double click.
    env.insert(kStartedMs, QString::number(monotonicMs()));
    session.setProcessEnvironment(env);
    session.start();
    qint64 worst = -1;
    bool reported = false;
    QElapsedTimer running;
    running.start();
    const qint64 limitMs = 60LL * 60 * 1000;
    while (session.state() != QProcess::NotRunning || session.bytesAvailable() > 0) {
        if (!session.canReadLine() && !session.waitForReadyRead(1000)) {
            if (session.state() == QProcess::NotRunning)
                break;
            if (running.elapsed() > limitMs) {
                std::printf("orders=%d the session did not end within %lld minutes\n", orders, limitMs / 60000);
                session.kill();
                session.waitForFinished(-1);
                return -1;
            }
            continue;
        }
        while (session.canReadLine()) {
            const QByteArray line = session.readLine();
            if (line.startsWith("session_worst_ms=")) {
                worst = line.mid(int(std::strlen("session_worst_ms="))).trimmed().toLongLong();
                reported = true;
            } else {
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            }
        }
        std::fflush(stdout);
    }
    session.waitForFinished(-1);
    if (!reported || session.exitStatus() != QProcess::NormalExit) {
        std::printf("orders=%d the session ended without its figures (exit code %d)\n", orders, session.exitCode());
        return -1;
    }
    return worst;
}

// ---- the session: the program started as the seller starts it, and the steps ----

bool listIdle()
{
    WaybillSlice* f = vt::test::mainWindow();
    return !f->OrderListLoading() && !(Form3 && Form3->isVisible());
}

// Both probes while `act` runs and until `done` holds; not ended when it never held.
Outcome measure(const std::function<void()>& act, const std::function<bool()>& done)
{
    Probes p;
    act();
    if (!waitUntil(done))
        return Outcome{};
    return p.outcome();
}

int scalar(const QString& sql) { return vt::test::mainWindow()->ADOConnection2.scalar(sql).toInt(); }

// The list's time range and status as listAll sets them, as a condition on shou.
QString allOrdersCondition()
{
    const QString from = QDate::currentDate().addDays(-2).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const QString to = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    return QStringLiteral("statu='等待发货' and pay_time>='%1' and pay_time<='%2'").arg(from, to);
}

// The order page set to list every waiting order from two days back to tomorrow under the
// status tab " 全部" (the tab pressed as a hand does when another one is chosen); the 查询 that
// reads that list is the caller's.
void setListAll()
{
    WaybillSlice* f = vt::test::mainWindow();
    vt::test::press(vt::test::pageItem(vt::test::Page::Orders));
    f->DateTimePicker1->setDate(QDate::currentDate().addDays(-2));
    f->ComboBox1->setCurrentText(QStringLiteral("00"));
    f->ComboBox2->setCurrentText(QStringLiteral("00"));
    f->DateTimePicker2->setDate(QDate::currentDate().addDays(1));
    f->ComboBox3->setCurrentText(QStringLiteral("23"));
    f->ComboBox4->setCurrentText(QStringLiteral("59"));
    f->ComboBox5->setCurrentIndex(0);
    if (f->TabControl2->currentIndex() != 0) {
        QTabBar* tabs = f->TabControl2;
        vt::test::press(tabs, tabs->tabRect(0).center());
        waitUntil(listIdle);
    }
}

// The list of every order read again (not a measured step).
void listAll()
{
    setListAll();
    vt::test::press(vt::test::mainWindow()->SpeedButton22); // 查询
    waitUntil(listIdle);
}

// Ticks the orders `where` picks and lists every order (not a measured step).
void tickWhere(const QString& where)
{
    WaybillSlice* f = vt::test::mainWindow();
    f->ADOConnection2.exec(QStringLiteral("update shou set gid=0 where gid=1"));
    f->ADOConnection2.exec(QStringLiteral("update shou set gid=1 where orderno=1 and ") + where);
    listAll();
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

// The private cups-pdf queue the parent made, seen from the session.
struct Queue {
    QString name = qEnvironmentVariable(kQueueName);
    QString folder = qEnvironmentVariable(kQueueFolder);
    QString why = qEnvironmentVariable(kQueueWhy);
    // Complete PDFs the queue wrote.
    int pdfs() const
    {
        int n = 0;
        for (const QFileInfo& fi : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
            QFile f(fi.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed().endsWith("%%EOF"))
                ++n;
        }
        return n;
    }
};

class Run {
public:
    Run(int orders, const QString& folder, const QString& relayBase, vt::ui::Script& script)
        : n_(orders), folder_(folder), relayBase_(relayBase), script_(script)
    {
    }

    // Every step in the seller's order; each sets up what it needs itself and checks its own
    // work.
    void steps(const Queue& queue)
    {
        WaybillSlice* f = vt::test::mainWindow();
        f->Label61->setText(relayBase_);
        f->Label65->setText(relayBase_);
        f->ServerBaseUrl = relayBase_;
        f->ShopSession = kToken;
        f->CheckBox48->setChecked(false); // no ship prompt after printing: shipping is its own step

        // First in the session, on the list the start opened: the grouped sum reads every
        // listed order from a cold start.
        step("备货单 open", [&] {
            const int listed = f->GridRowCount();
            Outcome o = measure([f] { vt::test::press(f->SpeedButton23); },
                                [] { return Form13 && Form13->isVisible() && Form13->DBGridEh1->rowCount() > 0; });
            qint64 sum = 0;
            if (Form13)
                for (const vt::printing::PickingRow& r : Form13->Rows)
                    sum += r.count.toLongLong();
            return check(o, Form13 && Form13->Rows.size() == 40 && sum == listed && listed > 0,
                         "the 40 goods of the listed orders summed");
        });
        step("备货单 打印", [&] {
            if (!queue.why.isEmpty())
                return Outcome{-1, -1, QStringLiteral("skipped: ") + queue.why, {}};
            if (!Form13 || !Form13->isVisible())
                return Outcome{-1, -1, QStringLiteral("备货单 is not open"), {}};
            script_.onModal("TForm5", [&](QDialog* d) {
                vt::test::enter(Form5->ComboBox1, queue.name);
                vt::test::press(Form5->BitBtn2); // 确定
                return d->result();
            });
            const int before = queue.pdfs();
            Outcome o = measure(
                [] {
                    vt::test::press(Form13->SpeedButton2); // 打印
                    vt::test::key(Form13, Qt::Key_Escape);
                },
                [&] { return queue.pdfs() > before; });
            return check(o, !Form13->isVisible() && queue.pdfs() == before + 1, "the picking list printed");
        });
        step("list load", [&] {
            setListAll();
            Outcome o = measure([f] { vt::test::press(f->SpeedButton22); }, listIdle); // 查询
            const int expected = scalar(QStringLiteral("select count(*) from shou where ") + allOrdersCondition());
            return check(o, f->GridRowCount() == expected && expected >= n_, "every order listed");
        });
        step("sorting", [&] {
            listAll();
            QHeaderView* header = f->DBGridEh1->horizontalHeader();
            const int column = vt::test::gridColumn(*f, QStringLiteral("品名"));
            if (column < 0 || header->isSectionHidden(column))
                return Outcome{-1, -1, QStringLiteral("no 品名 column"), {}};
            const int rows = f->GridRowCount();
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
            Outcome o = measure([&] { vt::test::press(header->viewport(), at); }, listIdle);
            // The 品名 header sorts by the contents text, one way or the other as its marker
            // turns, then by order number.
            const bool contents = f->orders().condition().sortClause().contains(QStringLiteral("内件信息"));
            const bool descending = f->orders().condition().sortClause().contains(QStringLiteral("DESC"));
            bool sorted = contents && f->GridRowCount() == rows && rows > 0;
            auto key = [&](int r) {
                return std::pair{f->GridValue(r + 1, QStringLiteral("内件信息")).toString(),
                                 f->GridValue(r + 1, QStringLiteral("tid")).toString()};
            };
            for (int r = 1; sorted && r < rows; ++r) {
                const auto [c0, t0] = key(r - 1);
                const auto [c1, t1] = key(r);
                sorted = c0 == c1 ? t0 <= t1 : (descending ? c0 > c1 : c0 < c1);
            }
            return check(o, sorted, "the listed orders sorted by their contents");
        });
        step("选择/取消", [&] {
            listAll();
            const int listed = f->GridRowCount();
            const QPoint at(6, f->CheckBox1->height() / 2);
            const Outcome all = measure([&] { vt::test::press(f->CheckBox1, at); }, listIdle);
            const bool ticked = scalar("select count(*) from shou where gid=1") == listed && listed > 0;
            const Outcome none = measure([&] { vt::test::press(f->CheckBox1, at); }, listIdle);
            const bool cleared = scalar("select count(*) from shou where gid=1") == 0;
            return check(worse(all, none), ticked && cleared, "every listed order ticked, then none");
        });
        step("综合查询", [&] {
            setListAll();
            vt::test::enter(f->Edit22, QStringLiteral("13800000117"));
            Outcome o = measure([&] { vt::test::press(f->SpeedButton67); }, listIdle);
            const int expected =
                scalar(QStringLiteral("select count(*) from shou where 手机='13800000117' and ") + allOrdersCondition());
            const bool found = f->GridRowCount() == expected && expected > 0;
            f->Edit22->clear();
            return check(o, found, "the recipient's orders listed");
        });
        step("list refresh after an import", [&] {
            listAll();
            const int before = f->GridRowCount();
            vt::test::press(f->SpeedButton57); // 订单导入
            if (!Form18 || !Form18->isVisible())
                return Outcome{-1, -1, QStringLiteral("订单导入 did not open"), {}};
            vt::test::press(Form18->RadioButton2); // 普通订单
            script_.fileName(folder_ + "one.csv");
            vt::test::press(Form18->SpeedButton2);
            Outcome o = measure([&] { vt::test::press(Form18->SpeedButton6); }, [f] { // 导入
                return !Form18->ImportRunning() && (!f->MergeWorker || f->MergeWorker->isFinished()) && listIdle();
            });
            bool listed = false;
            for (int r = 0; r < f->GridRowCount() && !listed; ++r)
                listed = f->GridValue(r + 1, QStringLiteral("姓名")).toString() == QStringLiteral("新买家");
            return check(o, listed && f->GridRowCount() == before + 1, "the imported order listed");
        });
        std::optional<Outcome> done;
        step(QStringLiteral("%1 labels to the printer queue").arg(kLabels), [&] {
            if (!queue.why.isEmpty())
                return Outcome{-1, -1, QStringLiteral("skipped: ") + queue.why, {}};
            tickWhere(QStringLiteral("tid in (select tid from shou where tid like 'T%' and 快单打印=false order by id limit %1)")
                          .arg(kLabels));
            return printBatch(queue, done);
        });
        step("完成 after a batch print", [&] {
            return done ? *done : Outcome{-1, -1, QStringLiteral("skipped: no batch printed"), {}};
        });
        step("打印记录 查询", [&] {
            if (scalar("select count(*) from shou where outb=1") == 0) {
                // Without a printed batch: orders marked printed as a print command leaves them.
                f->ADOConnection2.exec("update shou set outb=1,快单打印=true,printime=:t where tid in (select tid from shou limit 200)",
                                       {{":t", vt::db::toOleDate(QDateTime::currentDateTime())}});
                f->PrintTimesPending = 1;
            }
            vt::test::press(vt::test::pageItem(vt::test::Page::History));
            Outcome o = measure([f] { vt::test::press(f->SpeedButton31); }, [f] { return !f->HistoryWorker && listIdle(); });
            return check(o, scalar("select count(*) from shou where outb=1") == 0 && f->MemTableEh3->recordCount() >= n_,
                         "the printed orders moved to the history and listed");
        });
        step("发货 of 3 ticked orders", [&] {
            tickWhere("tid in ('T11','T12','T13')");
            Outcome o = measure(
                [f] {
                    vt::test::press(f->SpeedButton12); // 发货
                    if (Form11 && Form11->isVisible())
                        vt::test::press(Form11->SpeedButton5); // 开始发货
                },
                [f] { return Form11 && !Form11->Running() && listIdle(); });
            return check(o, scalar("select count(distinct tid) from shou where 已发货=true and tid in ('T11','T12','T13')") == 3,
                         "the three orders shipped");
        });
        step("数据统计 查询", [&] {
            vt::test::press(vt::test::pageItem(vt::test::Page::Statistics));
            vt::test::press(f->SpeedButton52); // 最近30天
            f->Label49->clear();
            Outcome o = measure([f] { vt::test::press(f->SpeedButton48); }, [f] { return !f->StatisticsWorker; }); // 查询
            return check(o, f->Label49->text().toInt() > 0, "the orders of the last 30 days counted");
        });
        step("自动合并订单", [&] {
            listAll();
            QMenu* menu = f->PopupMenu2;
            QAction* merge = menu ? menu->findChild<QAction*>(QStringLiteral("N27")) : nullptr;
            if (!merge)
                return Outcome{-1, -1, QStringLiteral("no 自动合并订单 in the order menu"), {}};
            QTableView* grid = f->DBGridEh1;
            const QPoint row = grid->visualRect(grid->model()->index(0, 2)).center();
            Outcome o = measure(
                [&] {
                    vt::test::press(grid->viewport(), row, Qt::RightButton);
                    if (menu->isVisible())
                        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(merge).center());
                },
                [f] { return (!f->MergeWorker || f->MergeWorker->isFinished()) && listIdle(); });
            return check(o, scalar(QStringLiteral("select count(*) from shou where gid=3")) > 0, "the recipients' orders merged");
        });
    }

    void step(const QString& name, const std::function<Outcome()>& run)
    {
        // The monotonic clock around the step, when asked for (VT_BENCH_CLOCK=1): to pick a
        // profiler's samples of the step (perf record -k CLOCK_MONOTONIC).
        const qint64 from = monotonicMs();
        const Outcome o = run();
        if (qEnvironmentVariableIsSet("VT_BENCH_CLOCK"))
            std::printf("orders=%d step=%s clock_ms=%lld-%lld\n", n_, qPrintable(name), from, monotonicMs());
        add(name, o);
    }

    void add(const QString& name, const Outcome& o)
    {
        results_.push_back({name, o});
        report(name, o);
    }

    void report(const QString& name, const Outcome& o) const
    {
        const QByteArray head = QStringLiteral("orders=%1 step=%2").arg(n_).arg(name).toUtf8();
        if (!o.ended() && o.note.isEmpty()) {
            std::printf("%s failed: its end never came\n", head.constData());
        } else if (!o.ended()) {
            std::printf("%s %s\n", head.constData(), qPrintable(o.note));
        } else {
            const QString input = o.inputMs >= 0 ? QString::number(o.inputMs)
                                                 : QStringLiteral("- (%1)").arg(o.inputNote.isEmpty() ? QStringLiteral("not measured")
                                                                                                     : o.inputNote);
            std::printf("%s ms=%lld stall_ms=%lld input_ms=%s click_ms=%s%s%s\n", head.constData(), o.waitMs(), o.stallMs,
                        qPrintable(input), o.clickMs >= 0 ? qPrintable(QString::number(o.clickMs)) : "-", o.waitMs() > goalMs(n_) ? " (over the goal)" : "",
                        o.note.isEmpty() ? "" : qPrintable(QStringLiteral(" (wrong: ") + o.note + ")"));
        }
        std::fflush(stdout);
    }

    // The longest wait of the run; -1 when a step did not run to its end or did not do its work
    // (a step skipped for want of a printer queue does not count).
    qint64 worst() const
    {
        qint64 w = results_.size() > 2 ? 0 : -1; // the start-up alone is no run
        for (const auto& [name, o] : results_) {
            const bool skipped = o.note.startsWith(QStringLiteral("skipped"));
            if ((!o.ended() && !skipped) || (o.ended() && !o.note.isEmpty()))
                return -1;
            if (o.ended())
                w = std::max(w, o.waitMs());
        }
        return w;
    }

private:
    static qint64 worse(qint64 a, qint64 b) { return a < 0 || b < 0 ? -1 : std::max(a, b); }
    static Outcome worse(const Outcome& a, const Outcome& b)
    {
        Outcome o;
        o.stallMs = worse(a.stallMs, b.stallMs);
        o.inputMs = std::max(a.inputMs, b.inputMs);
        o.clickMs = std::max(a.clickMs, b.clickMs);
        return o;
    }
    // The figures when the step did its work, else the figures with what went wrong.
    static Outcome check(Outcome o, bool right, const char* what)
    {
        if (!right && o.ended())
            o.note = QString::fromUtf8(what);
        return o;
    }

    // 快递单打印 of the ticked orders: the library's batch window on the private queue, 全部,
    // until its 完成 shows (the batch); then 完成 until the list is read again (`done`).
    Outcome printBatch(const Queue& queue, std::optional<Outcome>& done)
    {
        WaybillSlice* f = vt::test::mainWindow();
        const QString ticked = QStringLiteral("select tid from shou where gid=1");
        const int tickedOrders = scalar(QStringLiteral("select count(*) from (%1)").arg(ticked));
        enum { Choosing, Printing, Finished } stage = Choosing;
        std::unique_ptr<Probes> probes = std::make_unique<Probes>();
        Outcome batch;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* d = batchWindow();
            if (!d)
                return;
            if (stage == Choosing) {
                stage = Printing;
                if (auto* printers = d->findChild<QComboBox*>())
                    vt::test::enter(printers, queue.name);
                if (QPushButton* all = shownButton(d, QStringLiteral("全部")))
                    vt::test::press(all);
            } else if (stage == Printing) {
                if (QPushButton* end = shownButton(d, QStringLiteral("完成"))) {
                    stage = Finished;
                    poll.stop();
                    batch = probes->outcome();
                    probes = std::make_unique<Probes>();
                    vt::test::press(end);
                }
            }
        });
        const QString tids = QStringLiteral("select tid from shou where gid=1 and orderno=1");
        const QStringList wanted = [&] {
            QStringList t;
            vt::db::Statement s(f->ADOConnection2, tids);
            while (s.next())
                t << s.asString(0);
            return t;
        }();
        poll.start();
        vt::test::press(f->SpeedButton5); // 快递单打印
        poll.stop();
        if (stage != Finished)
            return Outcome{-1, -1, QStringLiteral("the batch window did not end: ") + script_.texts().join('|'), {}};
        const bool listed = waitUntil(listIdle);
        const int marked = scalar(QStringLiteral("select count(distinct tid) from shou where 快单打印=true and outb=1 and tid in ('%1')")
                                      .arg(wanted.join(QStringLiteral("','"))));
        done = check(listed ? probes->outcome() : Outcome{}, true, "");
        return check(batch, tickedOrders == kLabels && marked == kLabels, "the batch marked printed");
    }

    int n_;
    QString folder_;
    QString relayBase_;
    vt::ui::Script& script_;
    std::vector<std::pair<QString, Outcome>> results_;
};

// The program as the seller starts it, on the folder the parent made: the application object
// made as the program makes it, the splash, the first login (the master account with the
// default password), the main window; then every step, and the program ends. Prints the steps'
// lines and last session_worst_ms=<n> (-1 when a step failed).
int session(int argc, char** argv, int orders)
{
    // The start counts from the process's start, handed over by the parent.
    const qint64 startedMs = qEnvironmentVariable(kStartedMs).toLongLong();
    std::unique_ptr<QApplication> app = vt::test::makeProgramApplication(argc, argv);
    const Queue queue;
    vt::ui::Script script;
    Run run(orders, QDir(qEnvironmentVariable("VANTREL_HOME")).absolutePath() + "/", qEnvironmentVariable(kRelayBase),
            script);

    // From here the window's thread is watched; before its first turn it was held from the
    // start of the process.
    std::unique_ptr<StallProbe> stall = std::make_unique<StallProbe>();
    qint64 firstTurn = -1;
    QTimer::singleShot(0, [&] { firstTurn = monotonicMs() - startedMs - StallProbe::queuedMs(); });
    qint64 toLogin = -1;
    std::unique_ptr<Probes> probes;
    script.onModal("TForm15", [&](QDialog* d) {
        QApplication::processEvents();
        toLogin = monotonicMs() - startedMs;
        Outcome start{std::max(firstTurn, stall->worst()), -1, {}, QStringLiteral("the splash takes no input")};
        if (firstTurn < 0)
            start.stallMs = -1;
        run.add("start-up to the login window", start);
        stall.reset();
        if (!waitUntil([d] { return d->isVisible(); }) || !QTest::qWaitForWindowExposed(d->windowHandle()))
            return int(QDialog::Rejected);
        vt::test::enter(Form15->Edit2, vt::orderlist::defaultPassword());
        probes = std::make_unique<Probes>();
        vt::test::press(Form15->SpeedButton1); // 登录
        return d->result();
    });
    // Once the main window shows, the main loop runs: the steps run from there, then the program ends.
    QTimer shown;
    shown.setInterval(10);
    QObject::connect(&shown, &QTimer::timeout, [&] {
        QMainWindow* w = vt::test::mainWidget();
        if (!w || !w->isVisible() || !probes)
            return;
        shown.stop();
        const bool exposed = QTest::qWaitForWindowExposed(w->windowHandle());
        run.add("login to the main window", exposed ? probes->outcome() : Outcome{});
        probes.reset();
        w->setWindowState(Qt::WindowNoState);
        w->resize(1024, 768);
        QApplication::processEvents();
        run.steps(queue);
        QCoreApplication::exit(0);
    });
    shown.start();
    vt::test::runProgram({QStringLiteral("Corvane")});
    shown.stop();
    std::printf("orders=%d start to the login window: %lld ms from the process's start\n", orders, toLogin);
    const QStringList texts = script.texts();
    if (!texts.isEmpty())
        std::printf("orders=%d shown: %s\n", orders, qPrintable(texts.join('|').left(600)));
    if (WaybillSlice* f = vt::test::mainWindow(); f && f->TaskKeys)
        f->TaskKeys(0, 0, "0", "", 0, 0);
    vt::test::deleteProgramWindows();
    std::printf("session_worst_ms=%lld\n", run.worst());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--session") == 0)
        return session(argc, argv, std::max(1, std::atoi(argv[2])));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {5000, 100000};
    std::vector<qint64> worst;
    for (int n : sizes)
        worst.push_back(runSize(n, QCoreApplication::applicationFilePath()));
    // One name=value line per size, in the order given: worst_ms_5k, worst_ms_100k.
    bool met = true;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int n = sizes[i];
        const std::string size = n % 1000 == 0 ? std::to_string(n / 1000) + "k" : std::to_string(n);
        std::printf("worst_ms_%s=%lld\n", size.c_str(), worst[i]);
        met = met && worst[i] >= 0 && worst[i] <= goalMs(n);
    }
    std::fflush(stdout);
    return met ? 0 : 1;
}

// Batch printing paced by the (fake) printer queue: normal run, pause, cancel, failures.
#include "Fixture.h"
#include "printlib/PrintSettings.h"
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include "platform/text/IniFile.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/HeldFileWaits.h"
#include "tests/support/WaitUntil.h"
#include <gtest/gtest.h>

using vt::printlib::BatchPrintDialog;
using vt::test::PrintFixture;
using vt::printlib::writePrinterAndOffsets;
using vt::test::FakeHttpServer;
using vt::test::HttpReply;
using vt::test::press;

namespace {

// Counts the key presses a widget is given.
class KeyRecorder : public QObject {
public:
    int keys = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
};

struct BatchFixture : PrintFixture {
    BatchFixture()
    {
        queue->autoFinish = false; // jobs stay queued until a test finishes them
        vt::printlib::writePrinterAndOffsets("1.rmf", "Thermal 1", 0, 0);
    }
    QList<qint64> tickedOrders(int n, int parcels = 1)
    {
        QList<qint64> ids;
        for (int i = 0; i < n; ++i)
            ids << addOrder({{"gid", 1}, {"快递单号", QString("Y%1").arg(i + 1)}, {"重量", parcels}});
        return ids;
    }
    // Runs a batch of kind 23 on template 1; the driver works the open dialog through its window
    // and ticks the run itself: the dialog's own timer never fires between two steps of a test.
    int runBatch(const std::function<void(BatchPrintDialog*)>& driver, int kind = 23, int pos = 1)
    {
        vt::ui::Script script;
        script.onModal("BatchPrintDialog", [&](QDialog* d) {
            auto* batch = static_cast<BatchPrintDialog*>(d);
            batch->Timer1->setInterval(24 * 3600 * 1000);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(batch));
            driver(batch);
            return int(QDialog::Accepted);
        });
        const int result = call(kind, pos, "0", "gid<2");
        shown = script.texts();
        return result;
    }
    QStringList shown; // texts the last batch showed
    bool marked(qint64 id) { return field(id, "快单打印").toBool(); }
    // The marks given so far have landed (their commit runs on the marks' worker) and what waited
    // for them has run.
    void settle()
    {
        ASSERT_TRUE(vt::test::waitUntil([this] { return !module() || !module()->marksPending(); }));
        QCoreApplication::processEvents();
    }
    // A tick of the run once the marks given so far have landed: a tick meanwhile waits for the
    // next one, which the driver gives itself. A run that has ended ticks no more.
    void tick(BatchPrintDialog* d)
    {
        settle();
        if (d->finished)
            return;
        d->Timer1Timer();
        // The tick goes on once the printer queue has answered.
        ASSERT_TRUE(vt::test::waitUntil([d] { return !d->askingQueue(); }));
    }
};

TEST(Batch, AllPacedByTheQueue)
{
    BatchFixture f;
    const auto ids = f.tickedOrders(3);
    int maxQueuedAtSend = 0;
    const int result = f.runBatch([&](BatchPrintDialog* d) {
        EXPECT_EQ(d->Label6->text(), "1 / 3");
        press(d->BitBtn2);
        EXPECT_EQ(d->BitBtn2->text(), "暂停");
        for (int tick = 0; tick < 40 && !d->finished; ++tick) {
            const int before = int(f.queue->sent.size());
            const int queuedPages = int(f.queue->queued.size());
            f.tick(d);
            if (f.queue->sent.size() > before)
                maxQueuedAtSend = std::max(maxQueuedAtSend, queuedPages);
            if (tick % 3 == 2) f.queue->finishOne(); // the printer is slower than the ticks
        }
        f.settle(); // 完成 once the run's marks have landed
        EXPECT_TRUE(d->finished);
        EXPECT_EQ(d->BitBtn3->text(), "完成");
        press(d->BitBtn3);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(f.queue->sent.size(), 3);
    EXPECT_LE(maxQueuedAtSend, 1);
    for (qint64 id : ids) {
        EXPECT_TRUE(f.marked(id));
        EXPECT_EQ(f.field(id, "outb").toInt(), 1);
        EXPECT_EQ(f.field(id, "gid").toInt(), 1); // the run keeps the ticks; single step clears them
    }
    QStringList numbers;
    for (const auto& p : f.printed) numbers << p.text("memo24");
    EXPECT_EQ(numbers, QStringList({"Y1", "Y2", "Y3"}));
    // Each label is drawn and handed over, and the queue asked, while the window goes on turning;
    // every label of the batch on the same thread, which keeps the fonts it loaded for the first.
    for (const auto& p : f.printed) {
        EXPECT_FALSE(p.fromGuiThread) << p.text("memo24").toStdString();
        EXPECT_EQ(p.thread, f.printed.first().thread) << p.text("memo24").toStdString();
    }
    EXPECT_FALSE(f.queue->askedOnGuiThread);
}

// The batch by the keyboard: Tab to 全部 and Enter runs it; at its end the keyboard is on 完成, so
// the next Enter ends the batch.
TEST(Batch, EnterRunsTheBatchAndEndsItOnCompletion)
{
    BatchFixture f;
    f.tickedOrders(2);
    bool closedByEnter = false;
    const int result = f.runBatch([&](BatchPrintDialog* d) {
        QWindow* window = d->windowHandle();
        for (int i = 0; i < 20 && !d->BitBtn2->hasFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_TRUE(d->BitBtn2->hasFocus());
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_EQ(d->BitBtn2->text(), "暂停");
        for (int tick = 0; tick < 20 && !d->finished; ++tick) {
            f.tick(d);
            f.queue->finishOne();
        }
        f.settle(); // 完成 once the run's marks have landed
        ASSERT_TRUE(d->finished);
        ASSERT_EQ(d->BitBtn3->text(), "完成");
        QTest::keyClick(window, Qt::Key_Return);
        closedByEnter = !d->isVisible();
    });
    EXPECT_TRUE(closedByEnter) << "Enter after the run did not press 完成";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(f.queue->sent.size(), 2);
}

// A printer paused in the system's printer settings would hold the labels and print none: the
// batch sends nothing to it, says so and marks no order printed.
TEST(Batch, APausedPrinterIsToldAndGetsNothing)
{
    BatchFixture f;
    const auto ids = f.tickedOrders(2);
    f.queue->pausedPrinters = QStringList{QStringLiteral("Thermal 1")};
    f.runBatch([&](BatchPrintDialog* d) {
        press(d->BitBtn2); // 全部
        for (int tick = 0; tick < 5 && d->Timer1->isActive(); ++tick)
            f.tick(d);
        press(d->BitBtn3);
    });
    EXPECT_TRUE(f.queue->sent.isEmpty());
    EXPECT_TRUE(f.shown.contains(QStringLiteral("打印失败：打印机“Thermal 1”已暂停，请先在系统的打印机设置中恢复该打印机再打印！")))
        << f.shown.join('|').toStdString();
    for (qint64 id : ids)
        EXPECT_FALSE(f.marked(id));
}

TEST(Batch, PauseWithOnePageQueuedWithdrawsOnlyOurJobAndReprintsIt)
{
    BatchFixture f;
    f.tickedOrders(3);
    f.runBatch([&](BatchPrintDialog* d) {
        press(d->BitBtn2);
        f.tick(d); // sends order 1
        f.queue->finishOne();
        f.tick(d); // sends order 2
        ASSERT_EQ(f.queue->queued.size(), 1);
        const int ourJob = f.queue->queued[0].id;
        press(d->BitBtn2); // 暂停
        EXPECT_EQ(d->BitBtn2->text(), "继续");
        EXPECT_TRUE(d->BitBtn3->isEnabled());
        f.tick(d);
        EXPECT_EQ(f.queue->cancelled, QList<int>({ourJob}));
        EXPECT_EQ(d->Label6->text(), "2 / 3");
        press(d->BitBtn2); // 继续
        f.tick(d);   // order 2 again
        f.queue->finishOne();
        f.tick(d);   // order 3
        f.queue->finishOne();
        f.tick(d);
        f.settle(); // 完成 once the run's marks have landed
        EXPECT_TRUE(d->finished);
        press(d->BitBtn3);
    });
    QStringList numbers;
    for (const auto& p : f.printed) numbers << p.text("memo24");
    EXPECT_EQ(numbers, QStringList({"Y1", "Y2", "Y2", "Y3"}));
}

TEST(Batch, PauseNeverCancelsOtherProgramsJobs)
{
    BatchFixture f;
    f.tickedOrders(2);
    f.queue->addForeignJob("Thermal 1", 1);
    f.runBatch([&](BatchPrintDialog* d) {
        press(d->BitBtn2);
        f.tick(d); // one foreign page queued: at most one page, so order 1 goes out
        EXPECT_EQ(f.queue->sent.size(), 1);
        f.tick(d); // two pages queued now: waits
        EXPECT_EQ(f.queue->sent.size(), 1);
        f.queue->finishOne(); // the foreign job is done
        press(d->BitBtn2); // pause with our one page queued
        f.tick(d);
        EXPECT_EQ(f.queue->cancelled.size(), 1);
        EXPECT_EQ(f.queue->cancelled[0], f.queue->sent[0].id);
        press(d->BitBtn3);
    });
    // the other program's job was never touched; only ours was withdrawn
    for (int id : f.queue->cancelled) {
        bool ours = false;
        for (const auto& j : f.queue->sent) ours |= j.id == id;
        EXPECT_TRUE(ours);
    }
}

TEST(Batch, AFailedPrintInTheRunIsRetriedOnResume)
{
    const struct { const char* what; bool failFetch; } cases[] = {{"print fails", false}, {"number fetch fails", true}};
    for (const auto& c : cases) {
        BatchFixture f;
        f.queue->autoFinish = true;
        int pos = 1;
        QList<qint64> ids;
        if (c.failFetch) {
            pos = 2; // the thermal label: a row without a number is given one first
            writePrinterAndOffsets("20.rmf", "Thermal 1", 0, 0);
            for (int i = 0; i < 4; ++i)
                ids << f.addOrder({{"gid", 1}, {"内件信息", "x"}, {"快递单号", i == 1 ? QString() : QString("Y%1").arg(i + 1)}});
        } else {
            ids = f.tickedOrders(4);
        }
        // The number service: refuses at first, then gives order 2 its number.
        FakeHttpServer peer;
        ASSERT_TRUE(peer.start());
        {
            vt::text::IniFile ini(f.folder.file("vsxut.dba"));
            for (const char* s : {"relay", "gateway", "eorder"})
                ini.writeString(s, "host", peer.baseUrl());
        }
        peer.setFallback(HttpReply::bytes("subscribe service not found"));
        vt::ui::Script script;
        f.runBatch([&](BatchPrintDialog* d) {
            press(d->BitBtn2);
            f.tick(d); // order 1
            if (!c.failFetch) f.queue->failSubmit = true;
            f.tick(d); // order 2 fails: the run stops
            f.queue->failSubmit = false;
            peer.setFallback(HttpReply::bytes(R"({"print_data":"{\"waybillCode\":\"Y2\"}"})"));
            press(d->BitBtn2); // 暂停
            f.tick(d);
            EXPECT_EQ(d->Label6->text(), "2 / 4") << c.what;
            press(d->BitBtn2); // 继续 from the shown order
            for (int i = 0; i < 10 && !d->finished; ++i) f.tick(d);
            f.settle(); // 完成 once the run's marks have landed
            EXPECT_TRUE(d->finished) << c.what;
            press(d->BitBtn3);
        }, 23, pos);
        QStringList numbers;
        for (const auto& j : f.queue->sent) numbers << QString::number(j.id);
        EXPECT_EQ(f.queue->sent.size(), 4) << c.what;
        if (!c.failFetch) {
            EXPECT_TRUE(f.shown.contains("打印失败：printer not available")) << f.shown.join('|').toStdString();
        }
        for (qint64 id : ids) EXPECT_TRUE(f.marked(id)) << c.what;
        if (c.failFetch) {
            // one refused request for order 2, one that gave it Y2; the numbered orders ask nothing
            EXPECT_EQ(peer.requestCount(), 2) << c.what;
            EXPECT_EQ(f.field(ids[1], "快递单号").toString(), "Y2");
            EXPECT_EQ(f.printed.last().text("memo24"), "Y4");
        }
    }
}

TEST(Batch, DeliveryNotesOneOrderAtATime)
{
    BatchFixture f;
    f.queue->autoFinish = true;
    const qint64 a = f.addOrder({{"tid", "A"}, {"gid", 1}, {"ordercount", 2}, {"品名", "袜子"}, {"数量", 2}});
    const qint64 a2 = f.addOrder({{"tid", "A"}, {"gid", 3}, {"orderno", 2}, {"ordercount", 2}, {"品名", "帽子"}, {"数量", 1}});
    const qint64 b = f.addOrder({{"tid", "B"}, {"gid", 1}, {"品名", "围巾"}, {"数量", 1}});
    const qint64 c = f.addOrder({{"tid", "C"}, {"gid", 1}, {"品名", "手套"}, {"数量", 3}});
    vt::ui::Script script;
    const int result = f.runBatch([&](BatchPrintDialog* d) {
        EXPECT_FALSE(d->Panel3->isVisibleTo(d)); // no single step for notes
        EXPECT_EQ(d->noteTotal, 3);
        press(d->BitBtn2);
        f.tick(d); // A
        f.queue->failSubmit = true;
        f.tick(d); // B fails: the run stops
        f.queue->failSubmit = false;
        press(d->BitBtn2); // 暂停
        press(d->BitBtn2); // 继续
        for (int i = 0; i < 10 && !d->finished; ++i) f.tick(d);
        f.settle(); // 完成 once the run's marks have landed
        EXPECT_TRUE(d->finished);
        press(d->BitBtn3);
    }, 26, 1);
    EXPECT_EQ(result, 1);
    // each note lists its own order's items; the failed note B is printed again after resuming
    QStringList notes;
    for (const auto& p : f.printed) {
        QStringList items;
        for (const auto* it : p.doc.pages.value(0).findAll("item0")) items << it->text;
        notes << items.join('|');
    }
    EXPECT_EQ(notes, QStringList({"袜子|帽子", "围巾", "围巾", "手套"}));
    EXPECT_EQ(f.queue->sent.size(), 3);
    for (qint64 id : {a, a2, b, c}) EXPECT_TRUE(f.field(id, "货单打印").toBool()) << id;
    EXPECT_FALSE(f.field(a, "快单打印").toBool());
}

TEST(Batch, Results)
{
    const struct { const char* what; int expect; } cases[] = {
        {"cancel before any print", 0}, {"cancel after one print", 2}, {"close after done", 1}, {"no rows", 0},
    };
    for (const auto& c : cases) {
        BatchFixture f;
        const QString what = c.what;
        if (what != "no rows") f.tickedOrders(2);
        const int result = f.runBatch([&](BatchPrintDialog* d) {
            if (what == "cancel before any print") { press(d->BitBtn3); return; }
            if (what == "no rows") { EXPECT_EQ(d->Label6->text(), "1 / 0"); press(d->SpeedButton2); return; }
            press(d->BitBtn2);
            f.tick(d);
            if (what == "cancel after one print") {
                press(d->BitBtn2); // pause enables 取消
                press(d->BitBtn3);
                return;
            }
            for (int i = 0; i < 10 && !d->finished; ++i) { f.queue->finishOne(); f.tick(d); }
            press(d->BitBtn3);
        });
        EXPECT_EQ(result, c.expect) << c.what;
    }
}

TEST(Batch, SingleStepUnticksAndAFailedPrintStaysUnmarked)
{
    BatchFixture f;
    const auto ids = f.tickedOrders(2);
    f.runBatch([&](BatchPrintDialog* d) {
        EXPECT_TRUE(d->Panel3->isVisibleTo(d));
        press(d->BitBtn1);
        EXPECT_EQ(d->BitBtn1->text(), "下一张");
        f.queue->failSubmit = true;
        press(d->BitBtn1);
        press(d->BitBtn3);
    });
    EXPECT_TRUE(f.marked(ids[0]));
    EXPECT_EQ(f.field(ids[0], "gid").toInt(), 0);
    EXPECT_FALSE(f.marked(ids[1]));
    EXPECT_EQ(f.field(ids[1], "gid").toInt(), 1);
}

// Marking a merged order writes several rows: a write failing at any point leaves none of them
// marked, is reported, and the order stays ticked to be printed again.
TEST(Batch, AFailedMarkLeavesNoRowHalfMarked)
{
    const struct { const char* what; const char* trigger; } cases[] = {
        {"the other rows' write fails",
         "create trigger stop_mark before update on shou when old.orderno=2 begin select raise(abort,'disk I/O error'); end"},
        {"the printed row's own write fails",
         "create trigger stop_mark before update of gid on shou when new.gid=0 begin select raise(abort,'disk I/O error'); end"},
    };
    for (const auto& c : cases) {
        BatchFixture f;
        const qint64 head = f.addOrder({{"tid", "M'1"}, {"gid", 1}, {"ordercount", 2}, {"快递单号", "Y1"}});
        const qint64 other = f.addOrder({{"tid", "M'1"}, {"gid", 3}, {"orderno", 2}, {"ordercount", 2}});
        f.db.execNative(c.trigger);
        f.runBatch([&](BatchPrintDialog* d) {
            press(d->BitBtn1); // 单张: prints, marks and unticks the order
            EXPECT_EQ(d->BitBtn1->text(), "单张") << c.what; // the run did not move on
            press(d->BitBtn3);
        });
        EXPECT_EQ(f.printed.size(), 1) << c.what;
        EXPECT_FALSE(f.marked(head)) << c.what;
        EXPECT_FALSE(f.marked(other)) << c.what;
        EXPECT_EQ(f.field(head, "gid").toInt(), 1) << c.what;
        EXPECT_EQ(f.field(head, "outb").toInt(), 0) << c.what;
        EXPECT_TRUE(f.shown.join('|').contains("打印标记无法保存")) << f.shown.join('|').toStdString();
    }
}

TEST(Batch, MergedOrderMarksAllItsRowsAndParcelsCountPerOrder)
{
    BatchFixture f;
    const int pos = f.addWaybillTemplate("zt0", "热敏", "ZTO", 4);
    vt::printlib::writePrinterAndOffsets("zt0.rmf", "Thermal 1", 0, 0);
    f.addOrder({{"tid", "M"}, {"gid", 1}, {"ordercount", 3}, {"重量", 3}, {"快递单号", "A1 A2 A3"}});
    const qint64 r2 = f.addOrder({{"tid", "M"}, {"gid", 3}, {"orderno", 2}, {"ordercount", 3}});
    const qint64 r3 = f.addOrder({{"tid", "M"}, {"gid", 3}, {"orderno", 3}, {"ordercount", 3}});
    f.addOrder({{"tid", "N"}, {"gid", 1}, {"重量", 2}, {"快递单号", "B1 B2"}});
    f.queue->autoFinish = true;
    f.runBatch([&](BatchPrintDialog* d) {
        press(d->BitBtn2);
        for (int i = 0; i < 10 && !d->finished; ++i) f.tick(d);
        press(d->BitBtn3);
    }, 23, pos);
    QStringList counters;
    for (const auto& p : f.printed) counters << p.text("memo18");
    EXPECT_EQ(counters, QStringList({"1/3", "2/3", "3/3", "1/2", "2/2"}));
    EXPECT_TRUE(f.marked(r2));
    EXPECT_TRUE(f.marked(r3));
    EXPECT_EQ(f.field(r3, "outb").toInt(), 1);
}

// Another machine (a second connection) merges orders while the batch runs: an order that became
// a line of another and one that took another order's row in print, but get no mark on any row;
// the run goes on with the others and names both orders when it ends.
TEST(Batch, AnOrderMergedDuringTheRunIsPrintedButNotMarkedAndNamed)
{
    BatchFixture f;
    f.queue->autoFinish = true;
    const qint64 a = f.addOrder({{"tid", "A"}, {"订单号", "A"}, {"gid", 1}, {"快递单号", "Y1"}});
    const qint64 t1 = f.addOrder({{"tid", "T1"}, {"订单号", "T1"}, {"gid", 1}, {"快递单号", "Y2"}});
    const qint64 h = f.addOrder({{"tid", "H"}, {"订单号", "H"}, {"gid", 1}, {"快递单号", "Y3"}});
    const qint64 z = f.addOrder({{"tid", "Z"}, {"订单号", "Z"}, {"gid", 1}, {"快递单号", "Y4"}});
    const qint64 o2001 = f.addOrder({{"tid", "2001"}, {"订单号", "2001"}, {"gid", 0}});
    const qint64 o2002 = f.addOrder({{"tid", "2002"}, {"订单号", "2002"}, {"gid", 0}});
    f.runBatch([&](BatchPrintDialog* d) {
        press(d->BitBtn2);
        f.tick(d); // A prints and is marked
        // its group lands before the other machine writes (which would wait for the file)
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.marked(a); }));
        // The merge as another machine stores it: T1 becomes 2001's second line, and 2002 becomes
        // H's second line.
        f.db.begin();
        f.db.exec("update shou set ordercount=2,快单打印=false where id=:id", {{":id", o2001}});
        f.db.exec("update shou set tid='2001',orderno=2,ordercount=2,gid=3,姓名='已合并' where id=:id", {{":id", t1}});
        f.db.exec("update shou set ordercount=2,快单打印=false where id=:id", {{":id", h}});
        f.db.exec("update shou set tid='H',orderno=2,ordercount=2,gid=3,姓名='已合并' where id=:id", {{":id", o2002}});
        f.db.commit();
        for (int i = 0; i < 12 && !d->finished; ++i)
            f.tick(d);
        f.settle();
        EXPECT_TRUE(d->finished);
        press(d->BitBtn3);
    });
    EXPECT_EQ(f.queue->sent.size(), 4);
    EXPECT_TRUE(f.marked(a));
    EXPECT_TRUE(f.marked(z)); // the run went on after the refused marks
    for (qint64 id : {t1, o2001, h, o2002}) {
        EXPECT_FALSE(f.marked(id)) << id;
        EXPECT_EQ(f.field(id, "outb").toInt(), 0) << id;
    }
    const QString shown = f.shown.join('|');
    EXPECT_TRUE(shown.contains("未标记为已打印")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("订单T1在此窗口打开后已被合并到订单2001")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("订单H在此窗口打开后已被合并（订单2002并入其中")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("打印标记无法保存")) << shown.toStdString();
}

TEST(Batch, DialogShowsAndSavesPrinterAndOffsets)
{
    BatchFixture f;
    f.tickedOrders(1);
    vt::text::IniFile ini(f.folder.file("rm.dba"));
    ini.writeString("printer", "item", "Thermal 1,Office A4");
    ini.writeString("printer", "use", "Office A4");
    vt::printlib::writePrinterAndOffsets("1.rmf", "Thermal 1", 3500, -2500);
    f.runBatch([&](BatchPrintDialog* d) {
        EXPECT_EQ(d->ComboBox1->currentText(), "Thermal 1");
        EXPECT_EQ(d->ComboBox1->count(), 2);
        EXPECT_EQ(d->Edit1->text(), "0.35");
        EXPECT_EQ(d->Edit2->text(), "-0.25");
        press(d->UpDown1Down); // down arrow raises the vertical offset
        EXPECT_EQ(d->Edit1->text(), "0.45");
        vt::test::enter(d->Edit2, "0.57");
        press(d->BitBtn1);
        press(d->BitBtn3);
    });
    const auto s = vt::printlib::readTemplateSettings("1.rmf");
    EXPECT_EQ(s.offsetTop, 4500);
    EXPECT_EQ(s.offsetLeft, 5700);
}

} // namespace

namespace {

TEST(Batch, PauseWithNothingQueuedThenWithOnePageNeverReprintsAnEarlierOrder)
{
    BatchFixture f;
    f.tickedOrders(3);
    f.runBatch([&](BatchPrintDialog* d) {
        press(d->BitBtn2);
        f.tick(d); // order 1
        f.queue->finishOne();
        press(d->BitBtn2); // 暂停 with an empty queue
        f.tick(d);
        EXPECT_EQ(d->Label6->text(), "2 / 3");
        press(d->BitBtn2); // 继续: the next order
        f.tick(d);    // order 2
        EXPECT_EQ(d->Label6->text(), "2 / 3");
        press(d->BitBtn2); // 暂停 with order 2's page queued: it is withdrawn
        f.tick(d);
        EXPECT_EQ(f.queue->cancelled.size(), 1);
        EXPECT_EQ(d->Label6->text(), "2 / 3");
        press(d->BitBtn2); // 继续 from order 2
        for (int i = 0; i < 10 && !d->finished; ++i) {
            f.tick(d);
            f.queue->finishOne();
        }
        f.settle(); // 完成 once the run's marks have landed
        EXPECT_TRUE(d->finished);
        press(d->BitBtn3);
    });
    QStringList numbers;
    for (const auto& p : f.printed) numbers << p.text("memo24");
    EXPECT_EQ(numbers, QStringList({"Y1", "Y2", "Y2", "Y3"}));
}

TEST(Batch, EscapeDoesNotAbandonARunningBatch)
{
    BatchFixture f;
    f.tickedOrders(2);
    const int result = f.runBatch([&](BatchPrintDialog* d) {
        press(d->BitBtn2);
        f.tick(d); // order 1
        vt::test::key(d, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible());
        press(d->BitBtn2); // 暂停
        press(d->BitBtn3); // 取消 records the cancellation
    });
    EXPECT_EQ(result, 2);
}

TEST(Batch, DraggedByTheTitleStripOnly)
{
    BatchFixture f;
    f.tickedOrders(1);
    f.runBatch([&](BatchPrintDialog* d) {
        d->move(100, 100);
        const QPoint start = d->pos();
        auto drag = [&](QPoint local, QPoint by) {
            const QPoint g = d->mapToGlobal(local);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(g), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(d, &press);
            QMouseEvent move(QEvent::MouseMove, QPointF(local + by), QPointF(g + by), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(d, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local + by), QPointF(g + by), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(d, &release);
        };
        drag(QPoint(5, 40), QPoint(30, 20)); // below the strip's 360 x 29 caption: stays
        EXPECT_EQ(d->pos(), start);
        drag(QPoint(40, 10), QPoint(30, 20));
        EXPECT_EQ(d->pos(), start + QPoint(30, 20));
        press(d->BitBtn3);
    });
}

} // namespace

namespace {

// A page withdrawn by 暂停 never printed: its order goes back to how it was before the run
// (all rows of a merged order), so 取消 leaves it unprinted and 继续 prints and marks it again.
TEST(Batch, WithdrawnPageLeavesItsOrderUnprintedOnCancel)
{
    const struct { const char* what; int kind; bool merged; bool resume; } cases[] = {
        {"waybill, single order, cancel", 23, false, false},
        {"waybill, merged order, cancel", 23, true, false},
        {"note, single order, cancel", 26, false, false},
        {"note, merged order, cancel", 26, true, false},
        {"waybill, merged order, resume", 23, true, true},
        {"note, merged order, resume", 26, true, true},
    };
    const char* mark[] = {"快单打印", "outb", "printime", "货单打印", "gid"};
    for (const auto& c : cases) {
        BatchFixture f;
        const qint64 first = f.addOrder({{"tid", "S1"}, {"gid", 1}, {"快递单号", "Y1"}, {"品名", "袜子"}});
        QList<qint64> withdrawn;
        if (c.merged) {
            withdrawn << f.addOrder({{"tid", "M"}, {"gid", 1}, {"ordercount", 3}, {"快递单号", "Y2"}, {"品名", "帽子"}});
            // rows printed once before keep their earlier values
            withdrawn << f.addOrder({{"tid", "M"}, {"gid", 3}, {"orderno", 2}, {"ordercount", 3}, {"快单打印", true},
                                     {"outb", 2}, {"printime", QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30))},
                                     {"货单打印", true}, {"品名", "围巾"}});
            withdrawn << f.addOrder({{"tid", "M"}, {"gid", 3}, {"orderno", 3}, {"ordercount", 3}, {"品名", "手套"}});
        } else {
            withdrawn << f.addOrder({{"tid", "S2"}, {"gid", 1}, {"快递单号", "Y2"}, {"品名", "帽子"}});
        }
        const qint64 last = f.addOrder({{"tid", "S3"}, {"gid", 1}, {"快递单号", "Y3"}, {"品名", "鞋"}});
        QMap<qint64, QVariantList> before;
        for (qint64 id : withdrawn)
            for (const char* col : mark) before[id] << f.field(id, col);

        const int result = f.runBatch([&](BatchPrintDialog* d) {
            press(d->BitBtn2);
            f.tick(d); // first order
            f.queue->finishOne();
            f.tick(d); // the second order's page waits in the queue
            ASSERT_EQ(f.queue->queued.size(), 1) << c.what;
            press(d->BitBtn2); // 暂停
            f.tick(d);    // withdraws that page
            EXPECT_EQ(f.queue->cancelled.size(), 1) << c.what;
            if (c.resume) {
                press(d->BitBtn2); // 继续
                for (int i = 0; i < 10 && !d->finished; ++i) {
                    f.tick(d);
                    f.queue->finishOne();
                }
                f.settle(); // 完成 once the run's marks have landed
                EXPECT_TRUE(d->finished) << c.what;
            }
            press(d->BitBtn3); // 取消, or 完成 after resuming
        }, c.kind, 1);

        const char* printedFlag = c.kind == 26 ? "货单打印" : "快单打印";
        EXPECT_EQ(result, c.resume ? 1 : 2) << c.what;
        EXPECT_TRUE(f.field(first, printedFlag).toBool()) << c.what;
        EXPECT_EQ(f.field(last, printedFlag).toBool(), c.resume) << c.what;
        for (qint64 id : withdrawn) {
            if (c.resume) {
                EXPECT_TRUE(f.field(id, printedFlag).toBool()) << c.what << " row " << id;
                continue;
            }
            QVariantList now;
            for (const char* col : mark) now << f.field(id, col);
            EXPECT_EQ(now, before[id]) << c.what << " row " << id;
        }
        if (!c.resume)
            EXPECT_FALSE(f.field(withdrawn[0], printedFlag).toBool()) << c.what;
    }
}

} // namespace

// A run saves its marks in groups: whenever it stops (a failed mark, 暂停) and, while it waits,
// after a short time, every order printed so far reads as marked from another connection.
TEST(Batch, MarksOfARunAreSavedWhenItStopsOrWaits)
{
    {
        BatchFixture f;
        f.queue->autoFinish = true;
        const auto ids = f.tickedOrders(3);
        f.db.execNative(QStringLiteral("create trigger stop_mark before update of 快单打印 on shou when old.id=%1 "
                                       "begin select raise(abort,'disk I/O error'); end").arg(ids[1]));
        f.runBatch([&](BatchPrintDialog* d) {
            press(d->BitBtn2);
            f.tick(d);
            f.tick(d); // order 2 prints, its mark fails (landing while the next tick begins)
            f.tick(d); // the failure stops the run before order 3's page is handed over
            EXPECT_FALSE(d->Timer1->isActive());
            f.settle();
            EXPECT_TRUE(f.marked(ids[0]));
            EXPECT_FALSE(f.marked(ids[1]));
            EXPECT_EQ(f.field(ids[1], "outb").toInt(), 0);
            press(d->BitBtn2); // 暂停
            press(d->BitBtn3);
        });
        EXPECT_EQ(f.queue->sent.size(), 2);
        EXPECT_FALSE(f.marked(ids[2]));
        EXPECT_TRUE(f.shown.join('|').contains("打印标记无法保存")) << f.shown.join('|').toStdString();
    }
    {
        BatchFixture f;
        const auto ids = f.tickedOrders(3);
        f.runBatch([&](BatchPrintDialog* d) {
            press(d->BitBtn2);
            f.tick(d);
            d->Timer1->stop(); // the run waits for the printer
            QElapsedTimer t;
            t.start();
            while (!f.marked(ids[0]) && t.elapsed() < 180000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_TRUE(f.marked(ids[0]));
            press(d->BitBtn2); // 暂停 withdraws order 1's page: it goes back to unprinted
            f.tick(d);
            EXPECT_FALSE(f.marked(ids[0]));
            press(d->BitBtn3);
        });
        EXPECT_FALSE(f.marked(ids[0]));
    }
}

// The marks' commit waits for the disk (here: for another machine reading the file) on the marks'
// worker: the tick that printed the order returns at once, the dialog answers input meanwhile and
// goes on (to 完成) only once the mark has landed; a dialog closed while it waits returns from the
// call only after it has landed.
TEST(Batch, TheMarksCommitWhileTheDialogAnswersInput)
{
    for (const bool closeAtOnce : {false, true}) {
        SCOPED_TRACE(closeAtOnce ? "closed while the marks wait" : "完成 once the marks are in");
        BatchFixture f;
        f.queue->autoFinish = true;
        const auto ids = f.tickedOrders(2);
        vt::test::HeldFileWaits waits; // sees the marks' worker, whose connection opens with the first mark
        vt::db::Connection other;
        ASSERT_TRUE(other.open(f.db.path()));
        auto letGo = [&] {
            if (other.inTransaction())
                other.execNative("COMMIT");
        };
        QTimer closed;
        closed.setInterval(1);
        f.runBatch([&](BatchPrintDialog* d) {
            press(d->BitBtn2); // 全部
            f.tick(d);         // order 1
            f.settle();
            // Another machine reads the file: a commit now waits until it is done.
            other.execNative("BEGIN");
            other.scalar("select count(*) from shou");
            f.tick(d); // order 2: its mark is committed
            ASSERT_TRUE(f.module()->marksPending()) << "the commit ran before the tick returned";
            ASSERT_TRUE(waits.waitForAWaiter());
            // The dialog answers input; nothing reads the file meanwhile (a read would wait too).
            KeyRecorder keys;
            d->BitBtn3->installEventFilter(&keys);
            QCoreApplication::postEvent(d->BitBtn3, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
            EXPECT_TRUE(vt::test::waitUntil([&] { return keys.keys == 1; }));
            EXPECT_FALSE(d->finished);
            if (closeAtOnce) {
                // The other machine finishes once the dialog has closed, while the call waits
                // for the marks.
                QObject::connect(&closed, &QTimer::timeout, [&, d] {
                    if (!d->isVisible()) {
                        closed.stop();
                        letGo();
                    }
                });
                closed.start();
                press(d->SpeedButton2);
                return;
            }
            letGo();
            for (int i = 0; i < 5 && !d->finished; ++i)
                f.tick(d);
            ASSERT_TRUE(vt::test::waitUntil([&] { return d->finished; }));
            EXPECT_TRUE(f.marked(ids[0]));
            EXPECT_TRUE(f.marked(ids[1]));
            press(d->BitBtn3);
        });
        letGo();
        // The call has returned: every mark has landed.
        EXPECT_FALSE(f.module()->marksPending());
        EXPECT_TRUE(f.marked(ids[0]));
        EXPECT_TRUE(f.marked(ids[1]));
        EXPECT_FALSE(f.shown.join('|').contains("打印标记无法保存")) << f.shown.join('|').toStdString();
    }
}

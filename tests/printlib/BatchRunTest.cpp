// The batch dialog run by its own timer against a queue that holds our jobs and whose answers
// the test holds: 暂停 and 继续 given while the queue is asked, each order printed and marked
// once, a withdrawn page printed again, the marks on disk before the next page leaves, a commit
// of the marks that fails, and the offsets typed for the run.
#include "Fixture.h"
#include "printlib/PrintSettings.h"
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include "tests/support/Hand.h"
#include "tests/support/HeldFileWaits.h"
#include "tests/support/WaitUntil.h"
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

using vt::printlib::BatchPrintDialog;
using vt::test::press;

namespace {

// The recording queue whose questions and hand-overs a test may hold; it notes a question or a
// hand-over that comes while a page is being handed over (a second print inside a print's wait),
// and, given the order file, how many orders read as marked on disk at each hand-over.
class HoldingQueue : public vt::test::RecordingPrinterQueue {
public:
    using RecordingPrinterQueue::RecordingPrinterQueue;

    QList<vt::os::QueueJob> jobs(const QString& printer) override
    {
        if (inSubmit_ > 0)
            askedDuringPrint = true;
        ++asks;
        hold(holdAsks_, asksHeld_);
        return RecordingPrinterQueue::jobs(printer);
    }
    int submit(const QString& printer, const QString& pdfPath, const QString& title, int pages, const QSizeF& pageMm,
               QString* error) override
    {
        if (inSubmit_++ > 0)
            printDuringPrint = true;
        if (!markColumn.isEmpty()) {
            vt::db::Connection own;
            own.open(dbPath);
            markedAtSubmit << own.scalar("select count(*) from shou where " + markColumn + "=true").toInt();
        }
        hold(holdSubmits_, submitsHeld_);
        const int id = RecordingPrinterQueue::submit(printer, pdfPath, title, pages, pageMm, error);
        --inSubmit_;
        return id;
    }
    void holdAsks(bool on) { set(holdAsks_, on); }
    void holdSubmits(bool on) { set(holdSubmits_, on); }
    int asksHeld() { std::lock_guard l(m_); return asksHeld_; }
    int submitsHeld() { std::lock_guard l(m_); return submitsHeld_; }
    void finishAll()
    {
        while (!queued.isEmpty())
            finishOne();
    }

    std::atomic<bool> askedDuringPrint{false};
    std::atomic<bool> printDuringPrint{false};
    std::atomic<int> asks{0};
    QString dbPath, markColumn;  // with a column: the marked orders are counted at each hand-over
    QList<int> markedAtSubmit;   // written by the page thread, read once the run has ended

private:
    void hold(bool& flag, int& held)
    {
        std::unique_lock l(m_);
        if (!flag)
            return;
        ++held;
        wake_.wait(l, [&] { return !flag; });
        --held;
    }
    void set(bool& flag, bool on)
    {
        std::lock_guard l(m_);
        flag = on;
        wake_.notify_all();
    }
    std::mutex m_;
    std::condition_variable wake_;
    bool holdAsks_ = false, holdSubmits_ = false;
    int asksHeld_ = 0, submitsHeld_ = 0;
    std::atomic<int> inSubmit_{0};
};

// While one lives, connections opened meanwhile go through a file layer whose rollback journals
// cannot be synced to the disk: a commit fails there as on a full or failing disk, while the
// statements before it (which sync nothing) succeed.
class FailingJournalSync {
public:
    FailingJournalSync() { sqlite3_vfs_register(&layer().vfs, 1); }
    ~FailingJournalSync() { sqlite3_vfs_register(layer().plain, 1); }
    FailingJournalSync(const FailingJournalSync&) = delete;
    FailingJournalSync& operator=(const FailingJournalSync&) = delete;
    // Syncs of a journal fail from now on; off: they go to the disk again.
    void fail(bool on) { layer().failing = on; }
    int failed() const { return layer().failed; }

private:
    struct File {
        sqlite3_file base;
        bool journal;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    struct Layer {
        sqlite3_vfs vfs{};
        sqlite3_vfs* plain = nullptr;
        sqlite3_io_methods methods{};
        std::atomic<bool> failing{false};
        std::atomic<int> failed{0};
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }
    static Layer& layer()
    {
        // Lives as long as the process: connections opened through it may outlive the test.
        static Layer* l = [] {
            auto* n = new Layer;
            n->plain = sqlite3_vfs_find(nullptr);
            n->vfs = *n->plain;
            n->vfs.pNext = nullptr;
            n->vfs.zName = "vt-failing-journal-sync";
            n->vfs.szOsFile = int(sizeof(File)) + n->plain->szOsFile;
            n->vfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
                auto* file = reinterpret_cast<File*>(f);
                std::memset(file, 0, sizeof(File));
                file->journal = flags & SQLITE_OPEN_MAIN_JOURNAL;
                const int rc = layer().plain->xOpen(layer().plain, name, file->real(), flags, out);
                if (file->real()->pMethods) {
                    // the methods of the files the plain layer opens, with the sync replaced
                    layer().methods = *file->real()->pMethods;
                    layer().methods.iVersion = std::min(layer().methods.iVersion, 2);
                    fill(layer().methods);
                    file->base.pMethods = &layer().methods;
                }
                return rc;
            };
            return n;
        }();
        return *l;
    }
    static void fill(sqlite3_io_methods& m)
    {
        m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
        m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); };
        m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
        m.xSync = [](sqlite3_file* f, int flags) {
            if (reinterpret_cast<File*>(f)->journal && layer().failing) {
                ++layer().failed;
                return SQLITE_IOERR_FSYNC;
            }
            return real(f)->pMethods->xSync(real(f), flags);
        };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
        m.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        m.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); };
        m.xFileControl = [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); };
        m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        m.xShmMap = [](sqlite3_file* f, int r, int s, int e, void volatile** p) {
            return real(f)->pMethods->xShmMap(real(f), r, s, e, p);
        };
        m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); };
        m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
    }
};

struct RunFixture : vt::test::PrintFixture {
    std::shared_ptr<HoldingQueue> hq = std::make_shared<HoldingQueue>(&printed);
    RunFixture()
    {
        hq->autoFinish = false;
        vt::printlib::ReportModule::setPrinterQueue(hq);
        vt::printlib::writePrinterAndOffsets("1.rmf", "Thermal 1", 0, 0);
    }
    QList<qint64> orders(int n)
    {
        QList<qint64> ids;
        for (int i = 0; i < n; ++i)
            ids << addOrder({{"gid", 1}, {"快递单号", QString("Y%1").arg(i + 1)}, {"品名", QString("货%1").arg(i + 1)}});
        return ids;
    }
    // The batch of kind 23 or 26 on template 1, its dialog left to its own timer.
    void run(const std::function<void(BatchPrintDialog*)>& driver, int kind = 23)
    {
        vt::ui::Script script;
        script.onModal("BatchPrintDialog", [&](QDialog* d) {
            auto* batch = static_cast<BatchPrintDialog*>(d);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(batch));
            driver(batch);
            return int(QDialog::Accepted);
        });
        call(kind, 1, "0", "gid<2");
        for (const QString& t : script.texts())
            if (!t.contains("BatchPrintDialog"))
                shown << t;
    }
    QStringList numbers() const
    {
        QStringList out;
        for (const auto& p : printed) out << p.text("memo24");
        return out;
    }
    QStringList shown; // boxes the batch showed
};

// Two of our pages queued, the normal state: 暂停 and then 继续, each given while the dialog asks
// the queue. The run goes on at the first order not handed to the queue, and nothing asks the
// queue or prints while an order is printed.
TEST(BatchRun, PauseAndResumeDuringAQueueQuestionPrintEachOrderOnce)
{
    RunFixture f;
    const auto ids = f.orders(4);
    QTimer poll;
    f.run([&](BatchPrintDialog* d) {
        press(d->BitBtn2); // 全部
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->sent.size() == 2; }));
        f.hq->holdAsks(true);
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->asksHeld() == 1; }));
        press(d->BitBtn2); // 暂停 while the queue is asked
        ASSERT_EQ(d->BitBtn2->text(), "继续");
        f.hq->holdAsks(false); // both pages still queued: nothing is withdrawn
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->asksHeld() == 0 && !d->askingQueue(); }));
        EXPECT_TRUE(f.hq->cancelled.isEmpty());
        f.hq->holdAsks(true); // the paused dialog watches the queue
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->asksHeld() == 1; }));
        // A tick started beside the answer would come long after the print has begun.
        d->Timer1->setInterval(3000);
        press(d->BitBtn2); // 继续 while the queue is asked
        f.hq->finishAll(); // the printer prints both pages
        // The next page is held at the hand-over until a question of the queue comes meanwhile,
        // or the dialog waits for nothing but this print.
        f.hq->holdSubmits(true);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (f.hq->submitsHeld() > 0 && (f.hq->askedDuringPrint || (!d->Timer1->isActive() && !d->askingQueue()))) {
                poll.stop();
                d->Timer1->setInterval(110);
                f.hq->autoFinish = true;
                f.hq->holdSubmits(false);
            }
        });
        poll.start(1);
        f.hq->holdAsks(false);
        ASSERT_TRUE(vt::test::waitUntil([&] { return d->finished || f.hq->askedDuringPrint || !f.shown.isEmpty(); }));
        ASSERT_TRUE(vt::test::waitUntil([&] { return d->finished; }, 30000));
        press(d->BitBtn3); // 完成
    });
    f.hq->holdSubmits(false);
    EXPECT_FALSE(f.hq->askedDuringPrint) << "a tick asked the queue while an order was printed";
    EXPECT_FALSE(f.hq->printDuringPrint);
    EXPECT_EQ(f.numbers(), QStringList({"Y1", "Y2", "Y3", "Y4"}));
    for (qint64 id : ids)
        EXPECT_TRUE(f.field(id, "快单打印").toBool()) << id;
    EXPECT_TRUE(f.shown.isEmpty()) << f.shown.join('|').toStdString();
}

// 暂停 while the queue is asked, with our one page queued: that page is withdrawn, and 继续 prints
// its order again, however long the paused dialog stood.
TEST(BatchRun, APageWithdrawnByAPauseDuringAQueueQuestionIsPrintedAgain)
{
    for (const int kind : {23, 26}) {
        SCOPED_TRACE(kind);
        RunFixture f;
        const auto ids = f.orders(3);
        f.run([&](BatchPrintDialog* d) {
            press(d->BitBtn2); // 全部
            ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->sent.size() == 2; }));
            f.hq->finishOne(); // the first page is out; the second waits in the queue
            f.hq->holdAsks(true);
            ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->asksHeld() == 1; }));
            d->Timer1->setInterval(3000);
            press(d->BitBtn2); // 暂停
            f.hq->holdAsks(false);
            ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->cancelled.size() == 1; }));
            // A question asked after the withdrawal, or none coming.
            const int asks = f.hq->asks;
            ASSERT_TRUE(vt::test::waitUntil([&] {
                return (f.hq->asks > asks && !d->askingQueue()) || (!d->Timer1->isActive() && !d->askingQueue());
            }));
            d->Timer1->setInterval(110);
            f.hq->autoFinish = true;
            press(d->BitBtn2); // 继续
            ASSERT_TRUE(vt::test::waitUntil([&] { return d->finished; }, 30000));
            press(d->BitBtn3); // 完成
        }, kind);
        const char* mark = kind == 26 ? "货单打印" : "快单打印";
        if (kind == 23)
            EXPECT_EQ(f.numbers(), QStringList({"Y1", "Y2", "Y2", "Y3"}));
        EXPECT_EQ(f.hq->sent.size(), 4);
        for (qint64 id : ids)
            EXPECT_TRUE(f.field(id, mark).toBool()) << id;
        EXPECT_TRUE(f.shown.isEmpty()) << f.shown.join('|').toStdString();
    }
}

// The batch's query read again while paused, without an order printed before (so every later
// order stands one place earlier): 继续 still prints the order whose page 暂停 withdrew, and
// nothing else twice.
TEST(BatchRun, AWithdrawnPageIsPrintedAgainByItsOrderWhenTheBatchIsReadAgain)
{
    RunFixture f;
    const auto ids = f.orders(3);
    f.run([&](BatchPrintDialog* d) {
        press(d->BitBtn2); // 全部
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->sent.size() == 2; }));
        f.hq->finishOne(); // Y1 is out; Y2 waits in the queue
        f.hq->holdAsks(true);
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->asksHeld() == 1; }));
        d->Timer1->setInterval(3000);
        press(d->BitBtn2); // 暂停
        f.hq->holdAsks(false);
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->cancelled.size() == 1; }));
        ASSERT_TRUE(vt::test::waitUntil([&] { return !d->askingQueue(); }));
        vt::db::Dataset& q = f.module()->ADOQuery1;
        q.close();
        q.setSql(QStringLiteral("select * from shou where gid=1 and id<>%1 order by id").arg(ids[0]));
        q.open();
        d->Timer1->setInterval(110);
        f.hq->autoFinish = true;
        press(d->BitBtn2); // 继续
        ASSERT_TRUE(vt::test::waitUntil([&] { return d->finished; }, 30000));
        press(d->BitBtn3); // 完成
    });
    EXPECT_EQ(f.numbers(), QStringList({"Y1", "Y2", "Y2", "Y3"}));
    for (qint64 id : ids)
        EXPECT_TRUE(f.field(id, "快单打印").toBool()) << id;
    EXPECT_TRUE(f.shown.isEmpty()) << f.shown.join('|').toStdString();
}

// A process killed right after a page left prints at most that page again: when a page is
// handed to the queue, every order handed over before it reads as marked from another
// connection.
TEST(BatchRun, EveryEarlierOrderIsMarkedOnDiskWhenAPageLeaves)
{
    for (const int kind : {23, 26}) {
        SCOPED_TRACE(kind);
        RunFixture f;
        f.hq->autoFinish = true;
        f.hq->dbPath = f.db.path();
        f.hq->markColumn = kind == 26 ? "货单打印" : "快单打印";
        f.orders(5);
        f.run([&](BatchPrintDialog* d) {
            press(d->BitBtn2); // 全部
            ASSERT_TRUE(vt::test::waitUntil([&] { return d->finished; }, 60000));
            press(d->BitBtn3);
        }, kind);
        EXPECT_EQ(f.hq->markedAtSubmit, QList<int>({0, 1, 2, 3, 4}));
        EXPECT_EQ(f.db.scalar("select count(*) from shou where " + f.hq->markColumn + "=true").toInt(), 5);
    }
}

// Another machine reads the file while the run goes on: the first order's mark waits on the disk,
// and the next page waits for it with the dialog taking input (no busy wait refusing it). Once the
// reader is done, the run goes on and prints and marks each order once.
TEST(BatchRun, APageWaitingForTheMarksLeavesTheDialogTakingInput)
{
    RunFixture f;
    f.hq->autoFinish = true;
    const auto ids = f.orders(3);
    vt::test::HeldFileWaits waits;
    vt::db::Connection other;
    ASSERT_TRUE(other.open(f.db.path()));
    other.execNative("BEGIN");
    other.scalar("select count(*) from shou");
    struct Keys : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++count;
            return false;
        }
    } keys;
    f.run([&](BatchPrintDialog* d) {
        press(d->BitBtn2); // 全部
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->sent.size() == 1 && f.module()->marksPending(); }));
        ASSERT_TRUE(waits.waitForAWaiter()); // order 1's mark waits for the reader
        // The next tick has come to its page's hand-over, and given it up for now.
        ASSERT_TRUE(vt::test::waitUntil([&] { return f.hq->asks >= 2 && !d->askingQueue(); }));
        d->BitBtn3->installEventFilter(&keys);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::postEvent(d->BitBtn3, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
            ASSERT_TRUE(vt::test::waitUntil([&] { return keys.count == i + 1; }, 20000)) << "the dialog refused input";
        }
        EXPECT_EQ(f.hq->sent.size(), 1);
        other.execNative("COMMIT");
        ASSERT_TRUE(vt::test::waitUntil([&] { return d->finished; }, 60000));
        press(d->BitBtn3);
    });
    if (other.inTransaction())
        other.execNative("COMMIT");
    EXPECT_EQ(f.numbers(), QStringList({"Y1", "Y2", "Y3"}));
    for (qint64 id : ids)
        EXPECT_TRUE(f.field(id, "快单打印").toBool()) << id;
    EXPECT_TRUE(f.shown.isEmpty()) << f.shown.join('|').toStdString();
}

// The disk refuses the commit of the first order's mark (its statements went through): the seller
// is told, no further page is handed to the queue, and no order reads as marked or is named done.
TEST(BatchRun, ACommitOfTheMarksThatFailsIsToldAndStopsTheRun)
{
    for (const int kind : {23, 26}) {
        SCOPED_TRACE(kind);
        FailingJournalSync disk;
        RunFixture f;
        f.hq->autoFinish = true;
        const auto ids = f.orders(3);
        disk.fail(true);
        f.run([&](BatchPrintDialog* d) {
            press(d->BitBtn2); // 全部
            auto told = [] { return vt::ui::Script::current()->texts().join('|').contains("打印标记无法保存"); };
            ASSERT_TRUE(vt::test::waitUntil([&] { return told() || d->finished; }, 30000));
            // The stopped run goes on doing nothing: a tick would have handed the next page over.
            ASSERT_TRUE(vt::test::waitUntil([&] { return !d->Timer1->isActive() && !d->askingQueue(); }));
            EXPECT_GT(disk.failed(), 0);
            disk.fail(false);
            EXPECT_FALSE(d->finished);
            EXPECT_EQ(f.hq->sent.size(), 1);
            press(d->BitBtn2); // 暂停
            press(d->BitBtn3); // 取消
        }, kind);
        disk.fail(false);
        ASSERT_EQ(f.shown.size(), 1) << f.shown.join('|').toStdString();
        EXPECT_TRUE(f.shown[0].contains("打印标记无法保存")) << f.shown[0].toStdString();
        EXPECT_EQ(f.hq->sent.size(), 1);
        const char* mark = kind == 26 ? "货单打印" : "快单打印";
        for (qint64 id : ids)
            EXPECT_FALSE(f.field(id, mark).toBool()) << id;
    }
}

// The offsets shown when 全部 or 单张 is pressed are the run's: saved, and the print moved by them
// as the main print dialog moves it (0.35 cm is 3500 stored, 3.5 mm on paper). An offset that is
// no number is refused by name: nothing saved, nothing printed.
TEST(BatchRun, TheOffsetsTypedAreTheRunsAndTextThatIsNoNumberIsRefused)
{
    const struct {
        const char* top;
        const char* left;
        bool single;
        bool ok;
        int storedTop, storedLeft;
        const char* refused;
    } cases[] = {
        {"0.35", "-0.25", false, true, 3500, -2500, ""},
        {"0.35", "-0.25", true, true, 3500, -2500, ""},
        {"0", "0", false, true, 0, 0, ""},
        {"1,5", "0，5", true, true, 15000, 5000, ""},
        {"abc", "0", false, false, 3500, 1200, "abc"},
        {"0.1", "1.2.3", true, false, 3500, 1200, "1.2.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " / " + c.left + (c.single ? " 单张" : " 全部"));
        RunFixture f;
        f.hq->autoFinish = true;
        f.orders(2);
        vt::printlib::writePrinterAndOffsets("1.rmf", "Thermal 1", 3500, 1200);
        f.run([&](BatchPrintDialog* d) {
            EXPECT_EQ(d->Edit1->text(), "0.35");
            vt::test::enter(d->Edit1, QString::fromUtf8(c.top));
            vt::test::enter(d->Edit2, QString::fromUtf8(c.left));
            if (c.single) {
                press(d->BitBtn1);
                press(d->BitBtn1);
            } else {
                press(d->BitBtn2);
                if (c.ok)
                    ASSERT_TRUE(vt::test::waitUntil([&] { return d->finished; }, 30000));
                else
                    EXPECT_EQ(d->BitBtn2->text(), "全部");
            }
            press(d->BitBtn3);
        });
        const auto s = vt::printlib::readTemplateSettings("1.rmf");
        EXPECT_EQ(s.offsetTop, c.storedTop);
        EXPECT_EQ(s.offsetLeft, c.storedLeft);
        if (!c.ok) {
            EXPECT_TRUE(f.printed.isEmpty());
            ASSERT_EQ(f.shown.size(), c.single ? 2 : 1); // each press is refused
            for (const QString& t : f.shown)
                EXPECT_TRUE(t.contains(QStringLiteral("“%1”不是有效的数字").arg(QString::fromUtf8(c.refused)))) << t.toStdString();
            continue;
        }
        EXPECT_TRUE(f.shown.isEmpty()) << f.shown.join('|').toStdString();
        ASSERT_EQ(f.printed.size(), 2);
        for (const auto& p : f.printed) {
            EXPECT_DOUBLE_EQ(p.options.offsetTop, c.storedTop / 1000.0);
            EXPECT_DOUBLE_EQ(p.options.offsetLeft, c.storedLeft / 1000.0);
        }
    }
}

} // namespace

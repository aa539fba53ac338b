/*
 * Exercises the program's message boxes, modal windows, file dialogs and GUI-thread calls with
 * nobody at the screen. The scripted tests put a Script on the stack first; while it lives, the
 * dialog calls take their answers from it and leave records in it, which the test reads back. The
 * thread test turns the event loop itself while a worker calls in. The two file dialog tests use
 * no Script: a dialog opens and blocks the call, so a timer started beforehand reads its list from
 * inside that wait and then rejects it.
 */
#include "platform/ui/Dialogs.h"
#include "tests/support/Hand.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QHeaderView>
#include <QTreeView>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

using namespace vt::ui;

namespace {

// A small window as the application builds them: a box and an OK button that accepts.
class TForm99 : public QDialog {
public:
    TForm99()
    {
        setWindowTitle(QStringLiteral("测试窗口"));
        auto* l = new QVBoxLayout(this);
        CheckBox1 = new QCheckBox(this);
        Button1 = new QPushButton(QStringLiteral("确定"), this);
        l->addWidget(CheckBox1);
        l->addWidget(Button1);
        // The click asks before it closes anything: only Yes reaches accept(). A test that presses
        // the button therefore has two dialogs to answer for, the window and this box.
        connect(Button1, &QPushButton::clicked, this, [this] {
            if (messageBox(QStringLiteral("保存吗？"), QStringLiteral("提示信息"), Buttons::YesNo) == Yes)
                accept();
        });
    }
    void showEvent(QShowEvent* e) override
    {
        ++shownCount;
        QDialog::showEvent(e);
    }
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    int shownCount = 0;
};

} // namespace

TEST(UiScript, AnswersInOrderWithDefaultsAndRecordsEverything)
{
    Script script;
    // Two answers serve the whole run: the first YesNo question takes No, the OK box takes
    // nothing, and the YesNoCancel question takes Cancel. The queue is then empty, so q3 and q4
    // get the defaults, Yes and Ok.
    script.answer(No);
    script.answer(Cancel);

    showMessage(QStringLiteral("软件已经启动，不能重复打开！"));
    EXPECT_EQ(messageBox(QStringLiteral("确定要退出程序吗？"), QStringLiteral("提示信息"), Buttons::YesNo), No);
    EXPECT_EQ(messageBox(QStringLiteral("info"), QStringLiteral("c"), Buttons::Ok, Icon::Information), Ok)
        << "an OK box takes no queued answer";
    EXPECT_EQ(messageBox(QStringLiteral("q2"), QStringLiteral("c"), Buttons::YesNoCancel), Cancel);
    EXPECT_EQ(messageBox(QStringLiteral("q3"), QStringLiteral("c"), Buttons::YesNo), Yes);
    EXPECT_EQ(messageBox(QStringLiteral("q4"), QStringLiteral("c"), Buttons::OkCancel), Ok);
    showError(QStringLiteral("boom"));

    const QList<Shown>& s = script.shown();
    // The calls that ask nothing are recorded too, in call order, from showMessage at 0 to
    // showError at 6. The ASSERT stops the test before the indexes below could run past the end.
    ASSERT_EQ(s.size(), 7);
    EXPECT_EQ(s[0].kind, Shown::Message);
    EXPECT_EQ(s[0].caption, applicationTitle());
    EXPECT_EQ(s[1].kind, Shown::Question);
    EXPECT_EQ(s[1].caption, QStringLiteral("提示信息"));
    EXPECT_EQ(s[1].answer, No);
    EXPECT_EQ(s[6].kind, Shown::Error);
    EXPECT_EQ(script.texts(), (QStringList{QStringLiteral("软件已经启动，不能重复打开！"), QStringLiteral("确定要退出程序吗？"),
                                           QStringLiteral("info"), QStringLiteral("q2"), QStringLiteral("q3"),
                                           QStringLiteral("q4"), QStringLiteral("boom")}));
    EXPECT_TRUE(script.wasShown(QStringLiteral("boom")));
    // Only a whole text matches; a part of a shown one does not.
    EXPECT_FALSE(script.wasShown(QStringLiteral("bo")));
}

TEST(UiScript, NestedScriptAnswersUntilItEnds)
{
    Script outer;
    outer.answer(No);
    {
        Script inner;
        EXPECT_EQ(Script::current(), &inner);
        // The inner script has no answer queued and gives the default Yes; it does not reach for
        // the outer script's No.
        EXPECT_EQ(messageBox(QStringLiteral("inner"), QString(), Buttons::YesNo), Yes);
        EXPECT_EQ(inner.shown().size(), 1);
    }
    EXPECT_EQ(Script::current(), &outer);
    // The No queued before the inner script began is still there, and the inner question is
    // missing from the outer record.
    EXPECT_EQ(messageBox(QStringLiteral("outer"), QString(), Buttons::YesNo), No);
    EXPECT_EQ(outer.texts(), QStringList{QStringLiteral("outer")});
}

TEST(UiScript, ModalHandlerDrivesTheWindow)
{
    Script script;
    TForm99 form;
    // The handler is chosen by this name. TForm99 has no Q_OBJECT, so its meta-object class name
    // is plain QDialog and would not tell it from other dialogs.
    form.setObjectName(QStringLiteral("Form99"));
    // Registered first but for another window, so it has to be passed over. Were handlers taken in
    // order alone, this one would accept the window with CheckBox1 still unchecked.
    script.onModal(QStringLiteral("Other"), [](QDialog*) { return int(QDialog::Accepted); });
    script.onModal(QStringLiteral("Form99"), [](QDialog* d) {
        // qobject_cast would need Q_OBJECT in TForm99; the static_cast holds because form is the
        // window that bears this name.
        auto* f = static_cast<TForm99*>(d);
        EXPECT_TRUE(f->isVisible());
        f->CheckBox1->setChecked(true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f->windowHandle()));
        vt::test::press(f->Button1);
        // By now the click has asked its question, received the queued Yes and called accept(), so
        // the result is Accepted.
        return f->result();
    });
    // Meant for the question behind the button; the window's own result comes from its handler.
    script.answer(Yes);

    EXPECT_EQ(execModal(&form), QDialog::Accepted);
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.shownCount, 1);
    EXPECT_FALSE(form.isVisible());

    // The handler was used up; the next time nobody answers and the window is rejected.
    EXPECT_EQ(execModal(&form), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());

    // The window's record stands before that of the box asked from inside it, although its answer
    // is known only when the handler returns. The third record is the second execModal.
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.shown()[0].kind, Shown::Modal);
    EXPECT_EQ(script.shown()[0].caption, QStringLiteral("测试窗口"));
    EXPECT_EQ(script.shown()[0].answer, QDialog::Accepted);
    EXPECT_EQ(script.shown()[1].text, QStringLiteral("保存吗？"));
    EXPECT_EQ(script.shown()[2].kind, Shown::Modal);
    EXPECT_EQ(script.shown()[2].answer, QDialog::Rejected);
}

TEST(UiScript, ModalMatchesByClassName)
{
    Script script;
    QDialog d;
    bool ran = false;
    // The dialog has no object name, so the class name must match. 5 is neither Accepted (1) nor
    // Rejected (0), which shows that the handler's value comes back unchanged.
    script.onModal(QStringLiteral("QDialog"), [&](QDialog*) { ran = true; return 5; });
    EXPECT_EQ(execModal(&d), 5);
    EXPECT_TRUE(ran);
    EXPECT_EQ(script.shown().value(0).text, QStringLiteral("QDialog"));
}

TEST(UiScript, FileDialogsTakeQueuedNames)
{
    Script script;
    // One name for two dialogs: the save dialog uses it up, and the open dialog, finding none,
    // returns an empty name and is recorded as Cancel.
    script.fileName(QStringLiteral("/tmp/a.xls"));
    EXPECT_EQ(getSaveFileName(nullptr, QStringLiteral("保存"), QString(), QString()), QStringLiteral("/tmp/a.xls"));
    EXPECT_EQ(getOpenFileName(nullptr, QStringLiteral("打开"), QString(), QString()), QString()) << "cancelled";
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[0].kind, Shown::FileDialog);
    EXPECT_EQ(script.shown()[1].answer, Cancel);
}

TEST(UiThread, RunOnGuiThreadFromAWorkerWaitsAndCarriesErrors)
{
    QThread* gui = QThread::currentThread();
    std::atomic<bool> done{false};
    // ranOn and threw need no atomics: they are read only after the join, when the worker has
    // finished.
    QThread* ranOn = nullptr;
    bool threw = false;
    std::atomic<int> posted{0};
    std::thread worker([&] {
        runOnGuiThread([&] { ranOn = QThread::currentThread(); });
        try {
            runOnGuiThread([] { throw std::runtime_error("x"); });
        } catch (const std::runtime_error&) {
            threw = true;
        }
        // This call does not wait, so done may be set before posted has gone up.
        postToGuiThread([&] { ++posted; });
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    // Turning events here is what runs the worker's calls; joining at once would leave both
    // threads waiting for each other. The loop waits for posted as well as done, because the
    // posted call refers to locals of this test.
    while ((!done || posted == 0) && clock.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(ranOn, gui);
    EXPECT_TRUE(threw);
    EXPECT_EQ(posted, 1);

    // On the GUI thread the call runs at once.
    bool direct = false;
    // No events are processed between the call and the check, so a merely queued call would leave
    // direct false.
    runOnGuiThread([&] { direct = true; });
    EXPECT_TRUE(direct);
}

// The program's file dialogs speak Chinese whatever LANG says (the test runs under LANG=C too):
// file kinds, sizes and dates come out as the program's zh_CN locale writes them.
TEST(UiFileDialog, SizesDatesAndKindsAreChineseWhateverTheSystemLanguage)
{
    // A default-constructed QLocale copies the current default, which is put back after the dialog
    // closes.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("子目录"));
    QFile f(dir.filePath(QStringLiteral("订单.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789AB");
    f.close();
    // Read after close(), when the twelve bytes are written and the time has settled.
    const QDateTime modified = QFileInfo(f.fileName()).lastModified();

    QMap<QString, QStringList> rows; // name -> size, kind, date
    QTimer look;
    look.setInterval(20);
    QElapsedTimer clock;
    clock.start();
    // Connected before the dialog opens, because getOpenFileName returns only once this handler
    // has rejected the dialog.
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        QAbstractItemModel* m = view ? view->model() : nullptr;
        if (m) {
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < m->rowCount(root); ++r) {
                QStringList cells;
                for (int c = 1; c <= 3; ++c)
                    cells << m->index(r, c, root).data().toString();
                // The model fills in gradually, so each tick overwrites the rows of the one before
                // and the last reading counts.
                rows[m->index(r, 0, root).data().toString()] = cells;
            }
        }
        // Complete means the folder and the file are both listed and the file's date, the third
        // cell, has arrived.
        const bool complete = rows.size() == 2 && !rows.value(QStringLiteral("订单.csv")).value(2).isEmpty();
        // The time limit rejects too, so a list that never fills fails the checks below.
        if (complete || clock.elapsed() > 180000)
            d->reject();
    });
    look.start();
    EXPECT_EQ(getOpenFileName(nullptr, QStringLiteral("导入订单"), dir.path(), QStringLiteral("*.csv")), QString());
    look.stop();
    QLocale::setDefault(before);

    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QStringList file = rows.value(QStringLiteral("订单.csv"));
    // value() gives an empty list for a row never seen; stopping here protects the indexes below.
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file[0], QStringLiteral("12 字节"));
    EXPECT_TRUE(file[1].contains(QStringLiteral("文"))) << file[1].toStdString(); // 文档, 文件
    EXPECT_EQ(file[2], chinese.toString(modified, QLocale::ShortFormat));
    EXPECT_EQ(rows.value(QStringLiteral("子目录")).value(1), QStringLiteral("文件夹"))
        << rows.value(QStringLiteral("子目录")).join('|').toStdString();
}

// The file dialog shows its four columns whole: name, size, kind and date each as wide as the
// texts of the folder need, side by side in the list without scrolling it sideways.
TEST(UiFileDialog, ColumnsShowWhole)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("数据备份"));
    // Names as the platform's report exports carry them.
    for (const char* name : {"淘宝已卖出宝贝订单报表2026年12月15日.csv", "ExportOrderDetailList202612151030.csv", "other1.csv"}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(123456, 'x'));
    }

    QStringList cut;
    bool seen = false;
    QTimer look;
    look.setInterval(20);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        // One folder and three files make four rows; the date in the first row shows that the
        // details have arrived too.
        const bool loaded = view && view->model() && view->model()->rowCount(view->rootIndex()) == 4
            && !view->model()->index(0, 3, view->rootIndex()).data().toString().isEmpty();
        if (!loaded && clock.elapsed() < 180000)
            return;
        if (loaded) {
            seen = true;
            // Pending layout events run first, so that the widths measured are the final ones.
            QApplication::processEvents();
            int total = 0;
            for (int c = 0; c < 4; ++c) {
                // A column needs the wider of its cells and its header: cells of 120 px under a
                // header of 80 px need 120. The cast is there because QTreeView makes
                // sizeHintForColumn protected, while the base class has it public.
                const int need = std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c), view->header()->sectionSizeHint(c));
                const int has = view->header()->sectionSize(c);
                total += has;
                if (has < need)
                    cut << QStringLiteral("column %1: %2 of %3 px").arg(c).arg(has).arg(need);
            }
            if (total > view->viewport()->width())
                cut << QStringLiteral("columns %1 px in a list %2 px wide").arg(total).arg(view->viewport()->width());
        }
        d->reject();
    });
    look.start();
    getOpenFileName(nullptr, QStringLiteral("导入订单"), dir.path(), QString());
    look.stop();
    QLocale::setDefault(before);
    // Without this check a list that never loaded would pass, since cut would be empty with
    // nothing measured.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(cut.isEmpty()) << cut.join("; ").toStdString();
}

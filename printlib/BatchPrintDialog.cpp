#include "printlib/BatchPrintDialog.h"
#include "printlib/PrintSettings.h"
#include "printlib/ReportModule.h"
#include "printlib/WaybillFetch.h"
#include "platform/os/PrinterQueue.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RunAside.h"
#include "platform/ui/WindowDrag.h"
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace vt::printlib {

namespace {

QWidget* buttonPanel(QPushButton* b)
{
    auto* panel = new QWidget;
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("background: rgb(115,170,232);"));
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("color: white; border: none; padding: 6px 18px;"));
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(b);
    return panel;
}

} // namespace

BatchPrintDialog::BatchPrintDialog(ReportModule* module) : m_(module)
{
    setObjectName(QStringLiteral("BatchPrintDialog"));
    setWindowTitle(QStringLiteral("打印"));
    // the top-left strip acts as the caption of this borderless window
    vt::ui::dragWindowBy(this, this, {.inside = [](const QPoint& p) { return p.x() < 360 && p.y() < 29; }, .consume = true});
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(396, 203);
    setStyleSheet(QStringLiteral("QDialog { background: rgb(239,239,239); }"));

    auto* strip = new QWidget;
    strip->setFixedHeight(25);
    strip->setAutoFillBackground(true);
    strip->setStyleSheet(QStringLiteral("background: rgb(60,120,200);"));
    Label2 = new QLabel(QStringLiteral("打印"));
    Label2->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    Label6 = new QLabel;
    Label6->setStyleSheet(QStringLiteral("color: white;"));
    SpeedButton2 = new QToolButton;
    SpeedButton2->setText(QStringLiteral("×"));
    SpeedButton2->setAutoRaise(true);
    auto* sl = new QHBoxLayout(strip);
    sl->setContentsMargins(8, 0, 4, 0);
    sl->addWidget(Label2);
    sl->addSpacing(12);
    sl->addWidget(Label6);
    sl->addStretch();
    sl->addWidget(SpeedButton2);

    ComboBox1 = new QComboBox;
    ComboBox1->setEditable(true);
    auto* printerRow = new QHBoxLayout;
    printerRow->addWidget(new QLabel(QStringLiteral("打印机名称：")));
    printerRow->addWidget(ComboBox1, 1);

    auto* GroupBox1 = new QGroupBox(QStringLiteral("打印偏移"));
    Edit1 = new QLineEdit(QStringLiteral("0.00"));
    Edit2 = new QLineEdit(QStringLiteral("0.00"));
    UpDown1Up = new QToolButton; UpDown1Up->setArrowType(Qt::UpArrow);
    UpDown1Down = new QToolButton; UpDown1Down->setArrowType(Qt::DownArrow);
    UpDown2Left = new QToolButton; UpDown2Left->setArrowType(Qt::LeftArrow);
    UpDown2Right = new QToolButton; UpDown2Right->setArrowType(Qt::RightArrow);
    auto* g = new QGridLayout(GroupBox1);
    g->addWidget(new QLabel(QStringLiteral("上下偏移（厘米）：")), 0, 0);
    g->addWidget(Edit1, 0, 1);
    g->addWidget(UpDown1Up, 0, 2);
    g->addWidget(UpDown1Down, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("左右偏移（厘米）：")), 1, 0);
    g->addWidget(Edit2, 1, 1);
    g->addWidget(UpDown2Left, 1, 2);
    g->addWidget(UpDown2Right, 1, 3);

    BitBtn1 = new QPushButton(QStringLiteral("单张"));
    BitBtn2 = new QPushButton(QStringLiteral("全部"));
    BitBtn3 = new QPushButton(QStringLiteral("取消"));
    Panel3 = buttonPanel(BitBtn1);
    panel86 = buttonPanel(BitBtn2);
    Panel2 = buttonPanel(BitBtn3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Panel3);
    buttons->addWidget(panel86);
    buttons->addWidget(Panel2);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->addWidget(strip);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 4, 10, 0);
    body->addLayout(printerRow);
    body->addWidget(GroupBox1);
    body->addLayout(buttons);
    root->addLayout(body);

    Timer1 = new QTimer(this);
    Timer1->setInterval(110);
    Timer1->setSingleShot(true);

    connect(BitBtn1, &QPushButton::clicked, this, reported([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, reported([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, reported([this] { BitBtn3Click(); }));
    connect(SpeedButton2, &QToolButton::clicked, this, reported([this] { SpeedButton2Click(); }));
    connect(Timer1, &QTimer::timeout, this, reported([this] { Timer1Timer(); }));
    connect(UpDown1Up, &QToolButton::clicked, this, [this] { stepOffset(Edit1, -0.1); });
    connect(UpDown1Down, &QToolButton::clicked, this, [this] { stepOffset(Edit1, 0.1); });
    connect(UpDown2Right, &QToolButton::clicked, this, [this] { stepOffset(Edit2, 0.1); });
    connect(UpDown2Left, &QToolButton::clicked, this, [this] { stepOffset(Edit2, -0.1); });
    connect(Edit1, &QLineEdit::textEdited, this, [this] { offsetsChanged = true; });
    connect(Edit2, &QLineEdit::textEdited, this, [this] { offsetsChanged = true; });
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] {
        if (!filling_) printerChanged = true;
    });
}

BatchPrintDialog::~BatchPrintDialog()
{
    joinQueueAsk();
}

void BatchPrintDialog::reject()
{
    // Escape does not close the dialog: 取消 and the close button record how the batch ended
}

void BatchPrintDialog::stepOffset(QLineEdit* edit, double delta)
{
    bool ok = false;
    const int now = offsetTextToStored(edit->text(), &ok);
    if (!ok) {
        // a field that is no number is named and stays as typed
        vt::ui::messageBox(offsetRefusedMessage(edit->text()), QStringLiteral("提示信息"), vt::ui::Buttons::Ok,
                           vt::ui::Icon::Warning);
        return;
    }
    edit->setText(storedOffsetToText(now + int(delta * 10000 + (delta > 0 ? 0.5 : -0.5))));
    offsetsChanged = true;
}

void BatchPrintDialog::start(int kind)
{
    Label6->clear();
    passedOver_.clear();
    unmarked_.clear();
    m_->takeMarkRefusals();
    Panel3->setVisible(kind == WaybillPrintTask);
    if (kind == NotePrintTask) {
        noteCounter = 0;
        noteTotal = m_->ADOQuery1.recordCount();
    }
    BitBtn1->setText(QStringLiteral("单张"));
    showRunState(RunState::Ready);
    BitBtn3->setText(QStringLiteral("取消"));
    panel86->setVisible(true);
    FormShow();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    active_ = true;
    vt::ui::execModal(this);
    active_ = false;
    Timer1->stop();
    // An answer of the queue still under way belongs to this run alone.
    joinQueueAsk();
    ++askSerial_;
    asking_ = false;
    // The call returns once every mark of the run has landed.
    m_->groupMarks(false);
    m_->flushMarks();
    // A run closed before its end still names them.
    nameUnmarked();
}

void BatchPrintDialog::nameUnmarked()
{
    unmarked_ << m_->takeMarkRefusals();
    if (unmarked_.isEmpty())
        return;
    const QStringList orders = std::exchange(unmarked_, {});
    vt::ui::messageBox(QStringLiteral("以下订单已送往打印机，但打印期间已被合并或修改，未标记为已打印：\n") + orders.join(u'\n'),
                       QStringLiteral("提示信息"), vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
}

void BatchPrintDialog::FormShow()
{
    totalCount = m_->ADOQuery1.recordCount();
    Label6->setText(QStringLiteral("1 / %1").arg(totalCount));
    BitBtn3->setEnabled(true);
    SpeedButton2->setEnabled(true);
    finished = false;
    settingsApplied_ = false;
    printing_ = false;
    watchPaused_ = false;
    withdrawnId_ = 0;
    jobOrder_.clear();
    ourJobs_.clear();
    marksBefore_.clear();
    sentCount = 0;
    queuedPages = 0;
    offsetsChanged = false;
    filling_ = true;
    ComboBox1->clear();
    // the list the main program stored, then the printers of the machine's queue it lacks
    QStringList printers = printerList();
    vt::os::PrinterQueue& queue = ReportModule::printerQueue();
    for (const QString& p : queue.printers())
        if (!printers.contains(p))
            printers << p;
    ComboBox1->addItems(printers);
    const QString use = vt::printlib::systemDefaultPrinter(QString::fromUtf8(kDefaultPrinterName));
    const TemplateSettings s = readTemplateSettings(m_->templateSection, use);
    QString name = s.printerName;
    printerChanged = false;
    if (name == QString::fromUtf8(kDefaultPrinterName)) {
        // without a stored system default, the queue's own default printer
        name = vt::printlib::systemDefaultPrinter(queue.defaultPrinter());
        printerChanged = true;
    }
    // An empty or vanished printer: the system default, or the only printer there is.
    const QStringList installed = queue.printers();
    if (name.isEmpty() || !installed.contains(name)) {
        const QString chosen = vt::os::choosePrinter(QString(), installed, queue.defaultPrinter());
        if (!chosen.isEmpty() && chosen != name) {
            name = chosen;
            printerChanged = true;
        }
    }
    // A stored printer the machine no longer has is named as missing, never offered as chosen.
    const bool missing = !name.isEmpty() && !installed.contains(name);
    ComboBox1->setEditText(missing ? QString() : name);
    ComboBox1->lineEdit()->setPlaceholderText(missing ? QStringLiteral("打印机“%1”已不存在，请选择打印机").arg(name) : QString());
    Edit1->setText(storedOffsetToText(s.offsetTop));
    Edit2->setText(storedOffsetToText(s.offsetLeft));
    filling_ = false;
}

bool BatchPrintDialog::applySettings()
{
    const QString box = ComboBox1->currentText();
    bool okTop = false, okLeft = false;
    const int top = offsetTextToStored(Edit1->text(), &okTop);
    const int left = offsetTextToStored(Edit2->text(), &okLeft);
    if (!okTop || !okLeft) {
        // nothing is saved and nothing printed with an offset the seller did not mean
        vt::ui::messageBox(offsetRefusedMessage(!okTop ? Edit1->text() : Edit2->text()), QStringLiteral("提示信息"),
                           vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
        return false;
    }
    if (offsetsChanged || printerChanged) {
        writePrinterAndOffsets(m_->templateSection, box, top, left);
        offsetsChanged = false;
    }
    // The run prints with the offsets shown, as the main print dialog does (stored / 1000 in mm).
    m_->printOptions.offsetTop = top / 1000.0;
    m_->printOptions.offsetLeft = left / 1000.0;
    if (printerChanged) {
        systemDefaultPrinter = vt::printlib::systemDefaultPrinter(box);
        if (box != systemDefaultPrinter && box != QString::fromUtf8(kDefaultPrinterName))
            m_->enginePrinter = m_->resolvePrinter(box);
    }
    if (m_->enginePrinter.isEmpty())
        m_->enginePrinter = m_->resolvePrinter(box);
    return true;
}

bool BatchPrintDialog::printerChosen()
{
    if (!m_->enginePrinter.isEmpty())
        return true;
    // as the print would say, before a number is asked for a label that cannot be printed
    vt::ui::messageBox(vt::os::noPrinterMessage(ReportModule::printerQueue().printers().isEmpty()), QStringLiteral("提示信息"),
                       vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
    return false;
}

bool BatchPrintDialog::printAndMark(bool untick, bool aside)
{
    // print first: an order whose print failed is never left marked printed
    if (!m_->printOrder()) {
        m_->groupMarks(false); // the run stops here: the marks so far are saved
        return false;
    }
    ourJobs_.insert(m_->lastJobId);
    jobOrder_.insert(m_->lastJobId, m_->ADOQuery1.asInteger(QStringLiteral("id")));
    auto before = std::make_shared<ReportModule::MarkBackup>();
    // a mark that cannot be saved stops the run (reported); the order stays unprinted
    if (!m_->markPrinted(untick, before, aside)) {
        m_->groupMarks(false);
        return false;
    }
    if (!m_->markRefusal.isEmpty())
        unmarked_ << m_->markRefusal; // nothing written: nothing to put back either
    else
        marksBefore_.insert(m_->lastJobId, before);
    return true;
}

void BatchPrintDialog::endRun()
{
    Timer1->stop();
    m_->groupMarks(false);
    panel86->setVisible(false);
    BitBtn3->setEnabled(false);
    auto done = [this] {
        BitBtn3->setText(QStringLiteral("完成"));
        BitBtn3->setEnabled(true);
        // The keyboard goes to 完成: the 全部 it stood on is gone, and Enter ends the batch.
        BitBtn3->setFocus();
        finished = true;
    };
    // The run is done once the marks of its last group have landed; the orders refused a mark
    // are named then.
    m_->afterMarks([this, done] {
        nameUnmarked();
        if (finishDelayMs <= 0) done();
        else QTimer::singleShot(finishDelayMs, this, done);
    });
}

void BatchPrintDialog::closeLater(int ms)
{
    auto close = [this] { done(QDialog::Accepted); active_ = false; };
    if (ms <= 0) close();
    else QTimer::singleShot(ms, this, close);
}

void BatchPrintDialog::BitBtn1Click()
{
    if (printing_)
        return; // a print is under way
    if (!applySettings())
        return;
    settingsApplied_ = true;
    if (!printerChosen())
        return;
    printing_ = true;
    struct Done { bool& b; ~Done() { b = false; } } done{printing_};
    vt::db::Dataset& q = m_->ADOQuery1;
    if (q.eof() || q.recordCount() == 0) {
        closeLater(0);
        return;
    }
    Label6->setText(QStringLiteral("%1 / %2").arg(q.recNo()).arg(q.recordCount()));
    if (m_->thermalTemplate() && q.asString(QStringLiteral("快递单号")).trimmed().isEmpty()) {
        const int r = m_->FetchWaybillNumber();
        if (r == 0) return;
        if (r == 6 || r == kPassedOver) {
            BitBtn1->setText(QStringLiteral("下一张"));
            vt::ui::messageBox(r == 6 ? QStringLiteral("退款中订单无法打印，如强制打印可单独选定后再次打印！")
                                      : m_->passedOverText + QStringLiteral("！"),
                               QStringLiteral("提示信息"));
            q.next();
            return;
        }
    }
    if (!printAndMark(true))
        return;
    ++sentCount;
    q.next();
    if (q.eof()) {
        Panel3->setVisible(false);
        endRun();
    } else {
        BitBtn1->setText(QStringLiteral("下一张"));
    }
}

void BatchPrintDialog::beginNumberWait(std::function<void()> stop)
{
    numberStop_ = std::move(stop);
    singleEnabledBeforeWait_ = BitBtn1->isEnabled();
    closeEnabledBeforeWait_ = SpeedButton2->isEnabled();
    if (run_ != RunState::Running) {
        stopShown_ = true;
        BitBtn2->setText(QStringLiteral("停止"));
    }
    BitBtn1->setEnabled(false);
    BitBtn3->setEnabled(false);
    SpeedButton2->setEnabled(false);
    Label6->setText(QStringLiteral("正在获取单号，请稍等..."));
}

void BatchPrintDialog::showRunState(RunState state)
{
    run_ = state;
    stopShown_ = false;
    BitBtn2->setText(state == RunState::Running  ? QStringLiteral("暂停")
                     : state == RunState::Paused ? QStringLiteral("继续")
                                                 : QStringLiteral("全部"));
}

void BatchPrintDialog::endNumberWait()
{
    numberStop_ = nullptr;
    if (stopShown_)
        showRunState(run_);
    BitBtn1->setEnabled(singleEnabledBeforeWait_);
    SpeedButton2->setEnabled(closeEnabledBeforeWait_);
    // 取消 waits only while the whole run goes on
    BitBtn3->setEnabled(run_ != RunState::Running);
    Label6->setText(QStringLiteral("%1 / %2").arg(std::max(shownPosition, m_->ADOQuery1.recNo())).arg(totalCount));
}

void BatchPrintDialog::BitBtn2Click()
{
    if (numberStop_) {
        // the wait ends now; a run goes on paused, as after 暂停 between two orders
        const auto stop = numberStop_;
        stop();
        if (run_ != RunState::Running)
            return;
    } else if (printing_ && run_ != RunState::Running) {
        return; // a single label prints: the run starts after it
    }
    // A state change only: a tick under way (a question to the queue, a print) goes on with the
    // state as it then is, and no second tick starts beside it.
    if (run_ == RunState::Ready) {
        if (!applySettings())
            return;
        if (!printerChosen())
            return;
        Panel3->setVisible(false);
        showRunState(RunState::Running);
        BitBtn3->setEnabled(false);
        queuedPages = 0;
        sentCount = 1;
        settingsApplied_ = true;
        tickSoon();
    } else if (run_ == RunState::Running) {
        showRunState(RunState::Paused);
        BitBtn3->setEnabled(true);
        m_->groupMarks(false);
        withdrawnId_ = 0;
        watchPaused_ = true;
        tickSoon(); // keeps watching the queue while paused
    } else {
        showRunState(RunState::Running);
        BitBtn3->setEnabled(false);
        watchPaused_ = false;
        // The run goes on at the first order not handed to the queue, or at the one whose page
        // 暂停 withdrew; never at an order whose page is still queued.
        // The withdrawn order is found by its key; one the batch no longer holds is not printed.
        if (withdrawnId_ > 0 && m_->ADOQuery1.locate(QStringLiteral("id"), std::exchange(withdrawnId_, 0))) {
            const int at = m_->ADOQuery1.recNo();
            if (m_->taskKind == NotePrintTask)
                noteCounter = at - 1;
            sentCount = at;
        }
        tickSoon();
    }
}

void BatchPrintDialog::tickSoon()
{
    if (!asking_ && !printing_)
        Timer1->start();
}

void BatchPrintDialog::Timer1Timer()
{
    Timer1->stop();
    if (asking_ || printing_)
        return; // the tick under way goes on with the run
    // The queue is asked on a thread of its own (a round trip to the scheduler each tick) and the
    // tick goes on with its answer; the window takes input meanwhile.
    const QString chosen = ComboBox1->currentText();
    asking_ = true;
    joinQueueAsk();
    const int serial = askSerial_;
    queueAsk_ = std::thread([this, chosen, serial] {
        QString printer;
        QList<vt::os::QueueJob> jobs;
        try {
            printer = m_->resolvePrinter(chosen);
            jobs = ReportModule::printerQueue().jobs(printer);
        } catch (...) {
            // no answer: an empty queue, as an unreachable scheduler gives
        }
        QMetaObject::invokeMethod(this, [this, printer, jobs, serial] { QueueAnswered(serial, printer, jobs); },
                                  Qt::QueuedConnection);
    });
}

void BatchPrintDialog::joinQueueAsk()
{
    if (queueAsk_.joinable())
        queueAsk_.join();
}

void BatchPrintDialog::QueueAnswered(int serial, const QString& printer, const QList<vt::os::QueueJob>& jobs)
{
    if (serial != askSerial_)
        return; // an answer of an earlier run
    joinQueueAsk();
    // The tick goes on: until it ends no other tick, callback or button starts a print.
    printing_ = true;
    asking_ = false;
    answerTick(printer, jobs);
    printing_ = false;
    // 暂停 given during the tick: the queue is watched from now on.
    if (run_ == RunState::Paused && watchPaused_ && !Timer1->isActive() && serial == askSerial_)
        Timer1->start();
}

void BatchPrintDialog::answerTick(const QString& printer, const QList<vt::os::QueueJob>& jobs)
{
    queuedPages = 0;
    int ourPages = 0;
    const vt::os::QueueJob* ourQueued = nullptr;
    for (const vt::os::QueueJob& j : jobs) {
        queuedPages += j.pages;
        if (ourJobs_.contains(j.id)) {
            ourPages += std::max(j.pages, 1);
            ourQueued = &j;
        }
    }
    // the order the printer works on: of ours, sent minus still queued
    shownPosition = std::min(sentCount - ourPages, totalCount);
    Label6->setText(QStringLiteral("%1 / %2").arg(shownPosition).arg(totalCount));

    if (run_ == RunState::Paused) {
        if (ourPages == 1 && ourQueued) {
            // only our own page in progress is withdrawn; other programs' jobs stay. Its order
            // goes back to unprinted: 继续 prints and marks it again, 取消 leaves it unprinted.
            const int job = ourQueued->id;
            bool cancelled = false;
            vt::ui::runAside([&] { cancelled = ReportModule::printerQueue().cancel(printer, job); });
            if (cancelled) {
                m_->restoreMarks(marksBefore_.take(job));
                withdrawnId_ = jobOrder_.value(job);
                watchPaused_ = false; // nothing of ours left to withdraw
            }
        }
        return; // watched again once the tick has ended, unless a page was withdrawn
    }
    if (queuedPages > 1 || jobs.size() > queuedPages) {
        Timer1->start();
        return;
    }
    // The marks so far land while the next page is made; it is handed over once they have.
    if (m_->takeMarksFailure()) {
        m_->groupMarks(false); // a group that could not be saved stops the run (reported)
        return;
    }
    vt::db::Dataset& q = m_->ADOQuery1;
    if (m_->taskKind == NotePrintTask && run_ == RunState::Running && noteCounter < noteTotal) {
        ++noteCounter;
        q.moveTo(noteCounter);
    }
    const bool atEnd = q.eof() || q.recordCount() == 0 || (m_->taskKind == NotePrintTask && noteCounter >= noteTotal && noteTotal == 0);
    if (atEnd || !active_) {
        if (!jobs.isEmpty()) {
            Timer1->start();
            return;
        }
        if (!passedOver_.isEmpty()) {
            const QStringList passed = std::exchange(passedOver_, {});
            vt::ui::messageBox(QStringLiteral("以下订单未在本机打印：\n") + passed.join(QStringLiteral("；\n")) + QStringLiteral("。"),
                               QStringLiteral("提示信息"));
        }
        endRun();
        return;
    }
    if (run_ != RunState::Running)
        return;
    ++sentCount;
    m_->fillPending = true;
    // a stop below leaves this order unsent: pause and resume start again from it
    if (m_->taskKind == NotePrintTask) {
        if (!printInRun()) {
            --sentCount;
            --noteCounter;
            return; // stopped (the failed note stays unmarked), or the note waits for the marks
        }
        Timer1->start();
        if (noteCounter >= noteTotal) {
            Timer1->stop();
            endRun();
        }
        return;
    }
    if (m_->thermalTemplate() && q.asString(QStringLiteral("快递单号")).trimmed().isEmpty()) {
        const int r = m_->FetchWaybillNumber();
        if (r == 0) {
            --sentCount;
            m_->groupMarks(false);
            return;
        }
        if (r == 6 || r == kPassedOver) {
            // Another machine's order is named when the run ends.
            if (r == kPassedOver) {
                --sentCount;
                passedOver_ << m_->passedOverText;
            }
            q.next();
            Timer1->start();
            return;
        }
    }
    if (!printInRun()) {
        --sentCount;
        return;
    }
    q.next();
    Timer1->start();
}

bool BatchPrintDialog::printInRun()
{
    // The page waits a moment at its hand-over for the marks before it; a commit that takes
    // longer (the disk, another machine reading the file) is waited for with the window taking
    // input, and the same order is tried again once the marks have landed.
    m_->marksWaitMs = kMarksWaitMs;
    const bool printed = printAndMark(false, true);
    m_->marksWaitMs = -1;
    if (!printed && m_->printDeferred) {
        const int serial = askSerial_;
        m_->afterMarks([this, serial] {
            if (serial == askSerial_ && run_ == RunState::Running)
                tickSoon();
        });
    }
    return printed;
}

void BatchPrintDialog::BitBtn3Click()
{
    Timer1->stop();
    m_->groupMarks(false);
    if (m_->taskResult == PrintedOrNumbered && !finished) {
        m_->taskResult = CancelledAfterPrinting;
        BitBtn3->setEnabled(false);
        SpeedButton2->setEnabled(false);
        closeLater(cancelDelayMs);
        return;
    }
    closeLater(0);
}

void BatchPrintDialog::SpeedButton2Click()
{
    m_->groupMarks(false);
    if (m_->taskResult == PrintedOrNumbered && !finished) {
        Timer1->stop();
        m_->taskResult = CancelledAfterPrinting;
        BitBtn3->setEnabled(false);
        SpeedButton2->setEnabled(false);
        closeLater(cancelDelayMs);
        return;
    }
    closeLater(0);
}

} // namespace vt::printlib

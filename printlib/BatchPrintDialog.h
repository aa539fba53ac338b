#pragma once
// The batch print dialog: prints the ticked orders one at a time, paced by the printer queue
// (the next order goes out only when at most one page is queued), with single step, all,
// pause, resume and cancel, and the template's printer and offsets.
#include "printlib/ReportModule.h"
#include "platform/os/PrinterQueue.h"
#include <QDialog>
#include <QHash>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

namespace vt::printlib {

class BatchPrintDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchPrintDialog(ReportModule* module);
    ~BatchPrintDialog() override;

    // Shows the dialog modally for a batch of kind 23 or 26 (the order query is open).
    void start(int kind);

    QLabel* Label2;
    QLabel* Label6;
    QToolButton* SpeedButton2;
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QToolButton* UpDown1Up;
    QToolButton* UpDown1Down;
    QToolButton* UpDown2Left;
    QToolButton* UpDown2Right;
    QWidget* Panel3;
    QPushButton* BitBtn1;
    QWidget* panel86;
    QPushButton* BitBtn2;
    QWidget* Panel2;
    QPushButton* BitBtn3;
    QTimer* Timer1;

    bool offsetsChanged = false;
    bool printerChanged = false;
    int sentCount = 0;
    int totalCount = 0;
    int queuedPages = 0;
    int shownPosition = 0;
    int noteCounter = 0;
    int noteTotal = 0;
    QString systemDefaultPrinter;
    bool finished = false;       // the run has ended ("完成")

    // Where the whole run stands; 全部 shows Ready, 暂停 Running, 继续 Paused.
    enum class RunState { Ready, Running, Paused };
    RunState runState() const { return run_; }

    // While a number request is awaited the dialog keeps turning: 暂停 (停止 for a single label)
    // ends the wait at once through stop; the other buttons wait. endNumberWait puts them back.
    void beginNumberWait(std::function<void()> stop);
    void endNumberWait();
    bool waitingForNumber() const { return bool(numberStop_); }

    // Waits before "完成" and before closing after a cancel; tests set them to 0.
    int finishDelayMs = 3000;
    int cancelDelayMs = 2000;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void SpeedButton2Click();
    void Timer1Timer();
    void reject() override;

public:
    // A tick's question to the printer queue is under way; the tick goes on with its answer.
    bool askingQueue() const { return asking_; }

private:
    void FormShow();
    // The rest of a tick, with the queue's answer.
    void QueueAnswered(int serial, const QString& printer, const QList<vt::os::QueueJob>& jobs);
    void answerTick(const QString& printer, const QList<vt::os::QueueJob>& jobs);
    void joinQueueAsk();
    // The printer and the offsets typed for this run: saved and used by its prints. False (the
    // seller told, nothing saved) when an offset is not a number.
    bool applySettings();
    // The next tick, unless a tick is under way: that one goes on with the run.
    void tickSoon();
    void endRun();
    void closeLater(int ms);
    void stepOffset(QLineEdit* edit, double delta);
    // Prints the current order and marks it; aside: the mark lands while the next page is made.
    bool printAndMark(bool untick, bool aside = false);
    // printAndMark of a run's tick, whose page waits at most kMarksWaitMs for the marks before it.
    bool printInRun();
    static constexpr int kMarksWaitMs = 100;
    // False (the seller told) when the run has no printer to print to.
    bool printerChosen();

    ReportModule* m_;
    RunState run_ = RunState::Ready;
    // 全部, 暂停 or 继续 for the run's state.
    void showRunState(RunState state);
    bool stopShown_ = false; // 停止 stands in for it while a number is awaited outside a whole run
    bool settingsApplied_ = false;
    // A tick (its question to the queue, and then its print and mark) is under way: nothing
    // else starts a tick or a print meanwhile.
    bool printing_ = false;
    bool watchPaused_ = false; // paused: the queue is watched until our page in progress is withdrawn
    QHash<int, qint64> jobOrder_; // by job id: the key (row id) of the order it printed
    qint64 withdrawnId_ = 0;      // the key of the order whose page 暂停 withdrew; 0: none
    bool active_ = false;
    bool filling_ = false;
    QSet<int> ourJobs_;
    QHash<int, std::shared_ptr<ReportModule::MarkBackup>> marksBefore_; // by job id, filled by the marks' worker
    std::function<void()> numberStop_;
    QStringList passedOver_; // another machine's orders this run passed over, named at its end
    QStringList unmarked_;   // printed orders whose mark was refused (merged or changed meanwhile)
    void nameUnmarked();
    bool closeEnabledBeforeWait_ = true;
    bool singleEnabledBeforeWait_ = true; // by job id: values before the order was marked
    std::thread queueAsk_;  // the tick's question to the queue
    bool asking_ = false;
    int askSerial_ = 0;     // the run an answer belongs to
};

} // namespace vt::printlib

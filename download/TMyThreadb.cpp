#include "download/TMyThreadb.h"

#include "download/DownloadSlice.h"
#include "orderlist/TForm14.h"
#include "download/DownloadWorkers.h"
#include "orderlist/OrderListClauses.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>

namespace {

const QString kWaitStatus = QStringLiteral("等待发货");

MergeSnapshot takeMergeSnapshot()
{
    MergeSnapshot s;
    DownloadSlice* f = downloadSlice();
    if (!f)
        return s;
    s.status = f->ComboBox5 ? f->ComboBox5->currentText() : QString();
    s.autoMerge = f->CheckBox47 && f->CheckBox47->isChecked();
    s.newOrdersPending = f->NewOrdersPending;
    s.merge = s.newOrdersPending == 1 && s.autoMerge && (s.status == kWaitStatus || s.status == QStringLiteral("货到付款"));
    return s;
}

} // namespace

QString vt::download::mergeText(bool autoMerge)
{
    return autoMerge ? QStringLiteral("正在检查相同地址电话订单，请耐心等待...")
                     : QStringLiteral("正在生成内件信息，请耐心等待...");
}

void vt::download::startMergeWorker(bool autoMerge, const QString& closingMessage)
{
    DownloadSlice* f = downloadSlice();
    if (!f)
        return;
    f->MergeProgressText = mergeText(autoMerge);
    f->NewOrdersPending = 1;
    // The worker takes its snapshot (NewOrdersPending included) as it is created.
    f->MergeWorker.reset(new TMyThreadb(true, f->MergeProgressText, Form14 ? Form14->Label1 : nullptr));
    f->MergeWorker->Snapshot.closingMessage = closingMessage;
    f->MergeWorker->Resume();
}

TMyThreadb::TMyThreadb(bool /*createSuspended*/, const QString& startText, QLabel* label)
    : ProgressLabel(label), StartText(startText), slice_(downloadSlice())
{
    // A QThread never runs before start(): every worker is created suspended.
    if (!qApp || QThread::currentThread() == qApp->thread())
        Snapshot = takeMergeSnapshot();
}

TMyThreadb::~TMyThreadb()
{
    vt::download::stopWorker(this);
}

void TMyThreadb::UpdateLabel()
{
    if (ProgressLabel)
        ProgressLabel->setText(StartText);
}

void TMyThreadb::run()
{
    vt::ui::runOnGuiThread([this] {
        UpdateLabel();
        if (Form14)
            Form14->show();
    });
    try {
        // At program exit only the window is released.
        // The merge of a recipient's waiting orders, then the contents text, on this thread.
        if (slice_ && Snapshot.merge && !isInterruptionRequested())
            slice_->WorkerMergeStep();
        if (slice_ && !isInterruptionRequested())
            slice_->WorkerContentsStep(ProgressLabel);
    } catch (...) {
        // The download that started this worker has ended; the list refresh still runs.
    }
    try {
        finish();
    } catch (...) {
        // A list that cannot be reopened must not take the program down; the window is released.
        vt::ui::runOnGuiThread([] {
            if (Form14)
                Form14->close();
        });
    }
}

void TMyThreadb::finish()
{
    const bool stopping = isInterruptionRequested();
    vt::ui::runOnGuiThread([&] {
        DownloadSlice* f = downloadSlice();
        if (!f) {
            if (Form14)
                Form14->close();
            return;
        }
        if (!stopping)
            f->RefreshOrderList(true);
        if (Form14) {
            if (!Snapshot.closingMessage.isEmpty() && !stopping)
                Form14->ShowFinalMessage(Snapshot.closingMessage);
            else
                Form14->close();
        }
        if (f->MergeOnce == 0) {
            if (f->CheckBox47)
                f->CheckBox47->setChecked(false);
            f->MergeOnce = 1;
        }
    });
}

#include "download/TMyThreadb.h"

#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "download/DownloadWorkers.h"
#include "editing/MergeWorker.h"
#include "orderlist/OrderListClauses.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>

namespace {

const QString kWait = QStringLiteral("等待发货");

MergeSnapshot takeMergeSnapshot()
{
    MergeSnapshot s;
    if (!Form1)
        return s;
    s.status = Form1->ComboBox5 ? Form1->ComboBox5->currentText() : QString();
    s.autoMerge = Form1->CheckBox47 && Form1->CheckBox47->isChecked();
    s.newOrdersPending = Form1->NewOrdersPending;
    s.merge = s.newOrdersPending == 1 && s.autoMerge && (s.status == kWait || s.status == QStringLiteral("货到付款"));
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
    if (!Form1)
        return;
    Form1->ProgressText = mergeText(autoMerge);
    Form1->NewOrdersPending = 1;
    // The worker takes its snapshot (NewOrdersPending included) as it is created.
    Form1->MergeThread.reset(new TMyThreadb(true, Form1->ProgressText, Form14 ? Form14->Label1 : nullptr));
    Form1->MergeThread->Snapshot.closingMessage = closingMessage;
    Form1->MergeThread->Resume();
}

TMyThreadb::TMyThreadb(bool /*createSuspended*/, const QString& startText, QLabel* label)
    : ProgressLabel(label), StartText(startText)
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
        if (Snapshot.merge && !isInterruptionRequested())
            vt::editing::workerMergeStep(this, Snapshot.status);
        if (!isInterruptionRequested())
            vt::editing::workerContentsStep(this);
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
        if (!Form1) {
            if (Form14)
                Form14->close();
            return;
        }
        if (!stopping)
            Form1->RefreshOrderList(true);
        if (Form14) {
            if (!Snapshot.closingMessage.isEmpty() && !stopping)
                Form14->ShowFinalMessage(Snapshot.closingMessage);
            else
                Form14->close();
        }
        if (Form1->MergeOnce == 0) {
            if (Form1->CheckBox47)
                Form1->CheckBox47->setChecked(false);
            Form1->MergeOnce = 1;
        }
    });
}

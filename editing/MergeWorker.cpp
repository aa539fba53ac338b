#include "editing/MergeWorker.h"

#include "platform/ui/Session.h"
#include "app/TForm1.h"
#include "download/TMyThreadb.h"
#include "editing/EditingSlice.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QLabel>
#include <QPointer>

#include <optional>

namespace vt::editing {

namespace {

// The label shows the text at a left position in design pixels. The worker does not wait for
// the GUI thread while it holds the database's write lock.
Progress labelProgress(TMyThreadb* w, int designLeft)
{
    const QPointer<QLabel> label = w->ProgressLabel;
    return [label, designLeft](const QString& text) {
        vt::ui::postToGuiThread([label, text, designLeft] {
            if (QLabel* l = label) {
                l->setText(text);
                l->adjustSize();
                l->move(vt::ui::scaled(designLeft), l->y());
            }
        });
    };
}

// Opens the worker's own connection on the working database.
void openOwn(vt::db::Connection& c, const QString& path)
{
    QString error;
    if (!c.open(path, &error))
        throw vt::db::DbError(error);
}

void report(const QString& text)
{
    if (!text.isEmpty())
        vt::ui::runOnGuiThread([text] { vt::ui::showMessage(text); });
}

// The merge snapshot taken by the worker's first step, run with the contents text by its second.
thread_local std::optional<MergeSnapshot> pendingMerge;

} // namespace

void workerMergeStep(TMyThreadb* /*worker*/, const QString& /*status*/)
{
    MergeSnapshot s;
    vt::ui::runOnGuiThread([&] {
        if (Form1)
            s = Form1->TakeMergeSnapshot();
    });
    if (mergeGate(s))
        pendingMerge = s;
}

void workerContentsStep(TMyThreadb* worker)
{
    const MergeSnapshot merge = pendingMerge.value_or(MergeSnapshot());
    pendingMerge.reset();
    ContentsSnapshot s;
    QString path;
    bool ready = false;
    vt::ui::runOnGuiThread([&] {
        if (!Form1)
            return;
        Form1->StatusTabReset();
        s = Form1->TakeContentsSnapshot();
        path = Form1->ADOConnection2.path();
        ready = true;
    });
    if (!ready)
        return;
    QString failure;
    {
        std::lock_guard lock(EditingSlice::RunLock());
        QString step = mergeGate(merge) ? QStringLiteral("合并订单失败！") : QStringLiteral("生成内件信息失败！");
        try {
            vt::db::Connection c;
            openOwn(c, path);
            MergeThenContents(c, merge, s, labelProgress(worker, 35), labelProgress(worker, 50), step);
        } catch (const vt::db::DbError& e) {
            failure = step + QStringLiteral("\n") + e.message();
        }
    }
    report(failure);
}

} // namespace vt::editing

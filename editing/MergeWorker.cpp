// The merge worker's two steps (the merge, then the contents text): the first takes the
// merge's inputs on the GUI thread, the second the contents text's and runs both in one
// transaction on a connection of its own, showing the progress in the worker's label through
// the GUI-thread hand-over.
#include "editing/EditingSlice.h"

#include "platform/ui/Session.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QLabel>
#include <QPointer>

#include <malloc.h>
#include <optional>

using namespace vt::editing;

namespace {

// The label shows the text at a left position in design pixels. The worker does not wait for
// the GUI thread while it holds the database's write lock.
Progress labelProgress(const QPointer<QLabel>& label, int designLeft)
{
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

void EditingSlice::WorkerMergeStep()
{
    MergeSnapshot s;
    vt::ui::runOnGuiThread([&] { s = TakeMergeSnapshot(); });
    if (mergeGate(s))
        pendingMerge = s;
}

void EditingSlice::WorkerContentsStep(const QPointer<QLabel>& label)
{
    const MergeSnapshot merge = pendingMerge.value_or(MergeSnapshot());
    pendingMerge.reset();
    ContentsSnapshot s;
    QString path;
    vt::ui::runOnGuiThread([&] {
        StatusTabReset();
        s = TakeContentsSnapshot();
        path = ADOConnection2.path();
    });
    QString failure;
    {
        std::lock_guard lock(RunLock());
        QString step = mergeGate(merge) ? QStringLiteral("合并订单失败！") : QStringLiteral("生成内件信息失败！");
        try {
            vt::db::Connection c;
            openOwn(c, path);
            MergeAndContentsRun(c, merge, s, labelProgress(label, 35), labelProgress(label, 50), step);
        } catch (const vt::db::DbError& e) {
            failure = step + QStringLiteral("\n") + e.message();
        }
    }
    // The texts of a large list go back to the system before the list is read again: the
    // allocator would keep them for this thread alone.
    malloc_trim(0);
    report(failure);
}

#pragma once
// The merge worker's two steps (the merge, then the contents text): the first takes the
// merge's inputs on the GUI thread, the second the contents text's and runs both in one
// transaction on a connection of its own, showing the progress in the worker's label through
// the GUI-thread hand-over.
#include <QString>

class TMyThreadb;

namespace vt::editing {

void workerMergeStep(TMyThreadb* worker, const QString& status);
void workerContentsStep(TMyThreadb* worker);

} // namespace vt::editing

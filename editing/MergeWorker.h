#pragma once
// The merge worker's two database steps (the merge, then the contents text): each takes
// its inputs on the GUI thread, works on a connection of its own and shows its progress in
// the worker's label through the GUI-thread hand-over.
#include <QString>

class TMyThreadb;

namespace vt::editing {

void workerMergeStep(TMyThreadb* worker, const QString& status);
void workerContentsStep(TMyThreadb* worker);

} // namespace vt::editing

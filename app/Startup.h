#pragma once
#include <QStringList>

namespace vt::app {

// The process entry after the QApplication exists: single instance, splash, windows,
// message loop. Returns the process exit code.
int runCorvane(const QStringList& args);

} // namespace vt::app

#pragma once
// Creation of every window of the program, in its fixed order.

namespace vt::app {

// Creates the windows in order; the main window first (its FormCreate runs inside).
// Stops early when a window's creation asked the application to end (a cancelled login).
void createWindows();

} // namespace vt::app

#pragma once
// Application-wide state of the running program.

namespace vt::ui {

// Asks the application to end; takes effect at the next message loop (a modal loop returns
// at once as cancelled, the main loop is not entered or ends).
void terminate();
bool terminated();
// For tests that run start-up more than once in one process.
void resetTerminated();

// Pixels per inch of the screen the program runs on.
int screenPpi();
// A design pixel size scaled to the screen: value * ppi / 96, truncated.
int scaled(int value);

} // namespace vt::ui

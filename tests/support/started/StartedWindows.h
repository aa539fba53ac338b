#pragma once
// The program's windows as the start makes them, reached without the folders' slices: made,
// deleted, the main window as a widget and its page items. Code that reads the slices includes
// ProgramWindows.h, which adds them.

class QDateEdit;
class QMainWindow;
class QToolButton;

namespace vt::test {

// The program's windows created as at start-up over the folder VANTREL_HOME names; false when the
// start ended early (a cancelled login, a missing file).
bool createProgramWindows();
// Ends every worker the program started, then deletes every window the program made (the splash
// included), the main window last. The workers go first: until they have ended they may still
// hand their results to a window.
void deleteProgramWindows();

// The main window the start made (Form1) as a widget; null before.
QMainWindow* mainWidget();

// The navigation bar's page items.
enum class Page { Orders, Settings, History, Statistics };
QToolButton* pageItem(Page page);
// The history page's date range.
QDateEdit* historyFrom();
QDateEdit* historyTo();

} // namespace vt::test

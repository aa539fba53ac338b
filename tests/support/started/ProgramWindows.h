#pragma once
// The program's main window for code outside the program's folders (the benches, the tests'
// started-program fixture): made as the program makes it and reached through the folders' slices,
// so such code never names the window class nor includes app/. WaybillSlice holds every folder's
// slice but the navigation bar, whose page items are reached through pageItem().
#include "waybill/WaybillSlice.h"

#include <QString>
#include <QStringList>

class QDateEdit;
class QMainWindow;
class QToolButton;

namespace vt::test {

// The main window made bare (its constructor only: no start-up work, no database open) as Form1;
// deleted again, and Form1 cleared, with this object.
class BareMainWindow {
public:
    BareMainWindow();
    ~BareMainWindow();
    BareMainWindow(const BareMainWindow&) = delete;
    BareMainWindow& operator=(const BareMainWindow&) = delete;

    WaybillSlice& slices();
    // The start-up work the main window does when the program creates it (FormCreate).
    void startUp();
};

// The process entry as the program runs it (single instance, splash, login, windows, message
// loop); returns its exit code.
int runProgram(const QStringList& args);
// The program's windows created as at start-up over the folder VANTREL_HOME names; false when the
// start ended early (a cancelled login, a missing file).
bool createProgramWindows();
// Ends every worker the program started, then deletes every window the program made (the splash
// included), the main window last. The workers go first: until they have ended they may still
// hand their results to a window.
void deleteProgramWindows();

// The main window the start made (Form1) through its slices, and as a widget; null before.
WaybillSlice* mainWindow();
QMainWindow* mainWidget();

// The navigation bar's page items.
enum class Page { Orders, Settings, History, Statistics };
QToolButton* pageItem(Page page);
// The history page's date range.
QDateEdit* historyFrom();
QDateEdit* historyTo();

} // namespace vt::test

#pragma once
// The program's main window for code outside the program's folders (the benches): made as the
// program makes it and reached through the folders' slices, so such code never names the window
// class nor includes app/. WaybillSlice holds every folder's slice but the navigation bar, whose
// page items are reached through pageItem() (StartedWindows.h).
#include "tests/support/started/StartedWindows.h"
#include "waybill/WaybillSlice.h"

#include <QString>
#include <QStringList>

#include <memory>

class QApplication;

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

// The application object as the program makes it before anything else (the browser engine
// prepared first, then the program's own application class), for a process that starts the
// program from its own beginning.
std::unique_ptr<QApplication> makeProgramApplication(int& argc, char** argv);

// The process entry as the program runs it (single instance, splash, login, windows, message
// loop); returns its exit code.
int runProgram(const QStringList& args);

// The main window the start made (Form1) through its slices; null before.
WaybillSlice* mainWindow();

} // namespace vt::test

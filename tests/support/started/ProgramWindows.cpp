/*
 * Makes, reaches and deletes the program's windows through its global form pointers. The bare main
 * window and the full start both fill Form1, so only one of them may be in use at a time. The free
 * accessors give null until Form1 is set, and what they return must not be used after the main
 * window is deleted. Teardown stops the workers first, then deletes the windows and clears their
 * pointers.
 */
#include "tests/support/started/ProgramWindows.h"

#include "app/Startup.h"
#include "app/TForm1.h"
#include "app/TForm17.h"
#include "app/VantrelApplication.h"
#include "app/Windows.h"
#include "download/TForm19.h"
#include "download/TForm6.h"
#include "download/TForm9.h"
#include "download/TFormqr.h"
#include "editing/TForm10.h"
#include "editing/TForm8.h"
#include "orderlist/TForm14.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "orderlist/TForm22.h"
#include "orderlist/TForm3.h"
#include "platform/browser/Browser.h"
#include "platform/ui/TForm30.h"
#include "printing/TForm13.h"
#include "printing/TForm2.h"
#include "printing/TForm28.h"
#include "printing/TForm4.h"
#include "printing/TForm5.h"
#include "transfer/TForm18.h"
#include "transfer/TForm20.h"
#include "transfer/TForm21.h"
#include "transfer/TForm24.h"
#include "waybill/TForm11.h"
#include "waybill/TForm12.h"
#include "waybill/TForm27.h"
#include "waybill/TForm29.h"

#include <QApplication>

namespace vt::test {

namespace {

// Takes the global pointer by reference so that it is cleared along with the window. A window that
// was not made is null, which delete ignores. The pointer still holds its old value while the
// window's destructor runs.
template <typename W>
void deleteWindow(W*& w)
{
    delete w;
    w = nullptr;
}

} // namespace

// Overwrites Form1 without looking at it, so no other main window may exist at this point.
BareMainWindow::BareMainWindow() { Form1 = new TForm1; }

BareMainWindow::~BareMainWindow() { deleteWindow(Form1); }

WaybillSlice& BareMainWindow::slices() { return *Form1; }

void BareMainWindow::startUp() { Form1->FormCreate(); }

std::unique_ptr<QApplication> makeProgramApplication(int& argc, char** argv)
{
    vt::browser::prepareApplication();
    return std::make_unique<VantrelApplication>(argc, argv);
}

int runProgram(const QStringList& args) { return vt::app::runCorvane(args); }

bool createProgramWindows()
{
    // Success is read from Form1 alone, so a main window left from before would count as a good
    // start.
    vt::app::createWindows();
    return Form1 != nullptr;
}

void deleteProgramWindows()
{
    // Every worker, not only the downloads: an import, a history query or a peer call still
    // running would report to a window deleted below.
    if (Form1)
        Form1->StopWorkers();
    // The windows made on demand go first; the rest goes with the main window.
    deleteWindow(Form21);
    deleteWindow(Form18);
    deleteWindow(Form20);
    deleteWindow(Form24);
    deleteWindow(Form19);
    deleteWindow(Form17);
    deleteWindow(Form10);
    deleteWindow(Form9);
    deleteWindow(Form8);
    deleteWindow(Form6);
    deleteWindow(Formqr);
    deleteWindow(Form11);
    deleteWindow(Form12);
    deleteWindow(Form27);
    deleteWindow(Form29);
    deleteWindow(Form28);
    deleteWindow(Form13);
    deleteWindow(Form5);
    deleteWindow(Form4);
    deleteWindow(Form3);
    deleteWindow(Form2);
    deleteWindow(Form16);
    deleteWindow(Form15);
    deleteWindow(Form14);
    deleteWindow(Form22);
    deleteWindow(Form30);
    deleteWindow(Form1);
    // Events posted during the teardown are delivered here instead of in the next wait of a later
    // test.
    QApplication::processEvents();
}

WaybillSlice* mainWindow() { return Form1; }

QMainWindow* mainWidget() { return Form1; }

QToolButton* pageItem(Page page)
{
    if (!Form1)
        return nullptr;
    switch (page) {
    case Page::Orders: return Form1->SpeedButton1;
    case Page::Settings: return Form1->SpeedButton2;
    case Page::History: return Form1->SpeedButton3;
    case Page::Statistics: return Form1->SpeedButton44;
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

QDateEdit* historyFrom() { return Form1 ? Form1->DateTimePicker3 : nullptr; }

QDateEdit* historyTo() { return Form1 ? Form1->DateTimePicker4 : nullptr; }

} // namespace vt::test

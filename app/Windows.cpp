#include "app/Windows.h"
#include "app/Startup.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowFit.h"
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "app/ProgramUpdateWindow.h"
#include "platform/ui/TForm30.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "printing/TForm2.h"
#include "printing/TForm13.h"
#include "printing/TForm28.h"
#include "printing/TForm4.h"
#include "printing/TForm5.h"
#include "waybill/TForm11.h"
#include "waybill/TForm27.h"
#include "waybill/TForm29.h"
#include "waybill/TForm12.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <functional>
#include <utility>

namespace vt::app {

namespace {

// Qt's own texts (file and print dialogs, standard buttons, context menus) in Chinese, whatever
// the system's language: the program speaks Chinese throughout. Loaded once per process.
void loadQtTranslations()
{
    static bool loaded = false;
    if (loaded || !QCoreApplication::instance())
        return;
    loaded = true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    for (const char* catalogue : {"qtbase", "qtwebengine"}) {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (t->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(t);
        else
            delete t;
    }
}

} // namespace

void createWindows()
{
    loadQtTranslations();
    vt::ui::focusShownWindows();
    // The one list of the windows, in creation order. Each entry creates its window and sets
    // the window's global pointer; the windows in comments are made when first used.
    const std::pair<const char*, std::function<void()>> windows[] = {
        {"TForm1", [] { Form1 = new TForm1; Form1->FormCreate(); }},
        {"TForm15", [] { Form15 = new TForm15; }},
        {"TForm2", [] { Form2 = new TForm2; Form2->FormCreate(); }},
        // 4 TForm17 notice viewer
        {"TForm3", [] { Form3 = new ProgramUpdateWindow; Form3->StartNewestVersionRead(Form1->ProgramFolder); }},
        {"TForm4", [] { Form4 = new TForm4; }},
        {"TForm5", [] { Form5 = new TForm5; }},
        // 8 TForm6 platform authorisation
        // 9 TFormqr shop QR picture
        // 10 TForm7 order details
        // 11 TForm8 courier-site browser
        // 12 TForm9 two-browser window
        // 13 TForm10 order entry
        {"TForm11", [] { Form11 = new TForm11; }},
        {"TForm12", [] { Form12 = new TForm12; Form1->BuildWaybillParts(); }},
        {"TForm13", [] { Form13 = new TForm13; }},
        {"TForm14", [] { Form14 = new TForm14; }},
        {"TForm16", [] { Form16 = new TForm16; Form16->FormCreate(); }},
        // 19 TForm18 order import
        // 20 TForm19 browser download
        // 21 TForm20 custom export
        // 22 TForm21 import column mapping
        // 23 TForm24 backup and restore
        {"TForm27", [] { Form27 = new TForm27(*Form1); }},
        {"TForm28", [] { Form28 = new TForm28; }},
        {"TForm29", [] { Form29 = new TForm29; Form29->FormCreate(); }},
        {"TForm30", [] { Form30 = new TForm30; }},
    };
    for (const auto& w : windows) {
        w.second();
        if (vt::ui::terminated())
            return;
        turnSplash();
    }
}

} // namespace vt::app

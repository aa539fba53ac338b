#pragma once
// The program's windows created as at start-up over a temporary program folder holding the
// shipped data, the printing library and the updater; the first login creates the master account.
#include "app/TForm1.h"
#include "app/TForm14.h"
#include "app/TForm3.h"
#include "app/TForm30.h"
#include "app/Windows.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "orderlist/Password.h"
#include <QLineEdit>
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "printing/TForm13.h"
#include "printing/TForm2.h"
#include "printing/TForm28.h"
#include "printing/TForm4.h"
#include "printing/TForm5.h"
#include "waybill/ShipDialog.h"
#include "waybill/ShipParcels.h"
#include "waybill/TForm12.h"
#include "waybill/TForm29.h"
#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QFile>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vt::test {

class StartedProgram : public ::testing::Test {
protected:
    // Runs before the windows are created, on the fresh program folder.
    virtual void prepareFolder() {}

    void SetUp() override
    {
        vt::ui::resetTerminated();
        pf.createDatabases();
        pf.copyShippedData();
        const QString bin = QStringLiteral(VT_BIN_DIR) + "/";
        QFile::link(bin + "libprint.so", pf.file("libprint.so"));
        QFile::link(bin + "update", pf.file("update"));
        // The maker's web host, which the start asks for the newest version, is no outside
        // machine: a closed local port unless the test starts a fake maker host.
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "host", "http://127.0.0.1:9/");
        prepareFolder();
        script.onModal("TForm15", [](QDialog* d) {
            Form15->Edit2->setText(vt::login::defaultPassword());
            Form15->SpeedButton1->click();
            return d->result();
        });
        vt::app::createWindows();
        ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
        ASSERT_NE(Form1, nullptr);
        ASSERT_NE(Form16->LoggedInRowId, 0);
    }

    void TearDown() override
    {
        if (Form1)
            Form1->StopDownloadWorkers();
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
        deleteWindow(Form30);
        deleteWindow(Form1);
        QApplication::processEvents();
        vt::ui::resetTerminated();
    }

    // The main window shown as a 1024 x 768 screen holds it, whatever the start made of it.
    static void showAt1024x768()
    {
        Form1->show();
        QApplication::processEvents();
        Form1->setWindowState(Qt::WindowNoState);
        Form1->resize(1024, 768);
        QApplication::processEvents();
    }

    template <typename W>
    static void deleteWindow(W*& w)
    {
        delete w;
        w = nullptr;
    }

    TempProgramFolder pf;
    vt::ui::Script script;
};

} // namespace vt::test

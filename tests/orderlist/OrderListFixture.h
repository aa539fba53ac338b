#pragma once
// A main window over a temporary program folder, with steps to connect its databases and open
// the order list as start-up does; and a small picture for fake picture hosts.
#include "OrderFixture.h"
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "tests/support/ProgramFolder.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>

namespace vt::test {

// A PNG of side x side pixels in one colour.
inline QByteArray pngBytes(int side, Qt::GlobalColor colour)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override { openWindow(); }
    void TearDown() override
    {
        delete form;
        Form1 = nullptr;
    }

    // A new main window (in place of any earlier one) that uses the program folder.
    void openWindow()
    {
        delete form;
        Form1 = form = new TForm1;
        form->ProgramFolder = folder.path();
    }

    // Fresh databases with the small order list in order.dba; `more` changes them further.
    void createOrders(const std::function<void(vt::db::Connection&)>& more = {})
    {
        folder.createDatabases();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(folder.file("order.dba")));
        insertFixture(c);
        if (more)
            more(c);
    }

    // The working database, with the shop's tuser row open.
    [[nodiscard]] bool connectOrders()
    {
        if (!form->ADOConnection2.open(folder.file("order.dba")))
            return false;
        form->ADOTable1.setConnection(&form->ADOConnection2);
        form->ADOTable1.setTable("tuser");
        form->ADOTable1.open();
        return true;
    }

    [[nodiscard]] bool connectBackup()
    {
        if (!form->ADOConnection1.open(folder.file("backup.dba")))
            return false;
        form->ADOQuery4.setConnection(&form->ADOConnection1);
        return true;
    }

    // The order list's own start-up steps on the connected working database.
    void openOrderList()
    {
        form->ADOQuery1.setConnection(&form->ADOConnection2);
        form->ADOQuery3.setConnection(&form->ADOConnection2);
        form->ReadStartupSettings();
        form->OpenDefaultOrderList();
        form->OpenGridTable();
    }

    // Queries the orders paid from 2024-03-05 10:00 up to 2024-03-06.
    void queryFixtureWindow()
    {
        form->DateTimePicker1->setDate(QDate(2024, 3, 5));
        form->ComboBox1->setCurrentText("10");
        form->ComboBox2->setCurrentText("00");
        form->DateTimePicker2->setDate(QDate(2024, 3, 6));
        form->SpeedButton22->click();
    }

    TempProgramFolder folder;
    TForm1* form = nullptr;
};

} // namespace vt::test

#pragma once
// The main window over a temporary program folder, as the download folder's tests open it, and
// the download controls set to a fixed list window.
#include "app/TForm1.h"
#include "tests/support/MainWindowSetup.h"
#include "tests/support/PressShown.h"
#include "platform/text/Clock.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <gtest/gtest.h>

namespace vt::test {

// The order queries on Form1's connection, and the 下载 button with the list window from
// The download's list window: 2024-03-01 00:00 to tomorrow 23:59 and the first status (等待发货).
inline void setDownloadWindow(TForm1* form)
{
    form->DateTimePicker1->setDate(QDate(2024, 3, 1));
    form->ComboBox1->setCurrentText("00");
    form->ComboBox2->setCurrentText("00");
    form->DateTimePicker2->setDate(vt::text::Clock::today().addDays(1));
    form->ComboBox3->setCurrentText("23");
    form->ComboBox4->setCurrentText("59");
    form->ComboBox5->setCurrentIndex(0);
}

// 2024-03-01 00:00 to tomorrow 23:59 and the first status.
inline void prepareDownload()
{
    Form1->orders().rows().setConnection(&Form1->ADOConnection2);
    Form1->ADOQuery3.setConnection(&Form1->ADOConnection2);
    Form1->BuildDownloadControls();
    setDownloadWindow(Form1);
}

// The shop chosen in the main window's shop box on 基础设置, as the seller chooses it; the box
// lists the shops as the program's start leaves it.
inline void pickShop(const TempProgramFolder& pf, const QString& name)
{
    // 基础设置 opens with the goods list of the history file.
    if (!Form1->ADOConnection1.isOpen()) {
        ASSERT_TRUE(Form1->ADOConnection1.open(pf.file("backup.dba")));
        Form1->ADOQuery4.setConnection(&Form1->ADOConnection1);
    }
    Form1->FillShopLookups();
    ASSERT_NO_FATAL_FAILURE(bringIntoView(Form1->DBLookupComboBox1));
    ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(Form1->DBLookupComboBox1, name));
}

} // namespace vt::test

#pragma once
// The main window over a temporary program folder, as the download folder's tests open it, and
// the download controls set to a fixed list window.
#include "app/TForm1.h"
#include "tests/support/MainWindowSetup.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <gtest/gtest.h>

namespace vt::test {

// The order queries on Form1's connection, and the 下载 button with the list window from
// 2024-03-01 00:00 to tomorrow 23:59 and the first status.
inline void prepareDownload()
{
    Form1->ADOQuery1.setConnection(&Form1->ADOConnection2);
    Form1->ADOQuery3.setConnection(&Form1->ADOConnection2);
    Form1->BuildDownloadControls();
    Form1->DateTimePicker1->setDate(QDate(2024, 3, 1));
    Form1->ComboBox1->setCurrentText("00");
    Form1->ComboBox2->setCurrentText("00");
    Form1->DateTimePicker2->setDate(QDate::currentDate().addDays(1));
    Form1->ComboBox3->setCurrentText("23");
    Form1->ComboBox4->setCurrentText("59");
    Form1->ComboBox5->setCurrentIndex(0);
}

} // namespace vt::test

// The started-program fixture's steps that reach the main window's members: built once here, so
// the fixture's header needs no main-window header.
#include "tests/app/StartedProgram.h"

#include "app/TForm1.h"

#include <QGuiApplication>

namespace vt::test {

void StartedOnXScreen::SetUp()
{
    // Either mark lets the test run; otherMark_ may be null, so it is tested before its variable
    // is looked up.
    if (qEnvironmentVariableIsEmpty(childMark_) && (!otherMark_ || qEnvironmentVariableIsEmpty(otherMark_)))
        GTEST_SKIP() << "runs as the child of its test on a bare X screen";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    StartedProgram::SetUp();
    // A failed assertion in the base SetUp returns from that function only, so without this check
    // Form1 could be used while null.
    if (HasFatalFailure())
        return;
    Form1->ServerBaseUrl = QStringLiteral("http://127.0.0.1:9/");
    showAt1024x768();
}

QStringList StartedProgram::orderPageTids()
{
    QStringList out;
    // GridValue counts rows from 1: r = 0 reads row 1.
    for (int r = 0; r < Form1->GridRowCount(); ++r)
        out << Form1->GridValue(r + 1, "tid").toString();
    // Sorted, so callers compare the orders whatever the grid's own order is.
    out.sort();
    return out;
}

void StartedProgram::listAroundToday()
{
    press(Form1->SpeedButton1); // 订单处理
    Form1->DateTimePicker1->setDate(vt::text::Clock::today().addDays(-1));
    Form1->ComboBox1->setCurrentText(QStringLiteral("00"));
    Form1->DateTimePicker2->setDate(vt::text::Clock::today().addDays(1));
    Form1->ComboBox5->setCurrentIndex(0);
    Form1->OpenGridTable();
    settleOrderList();
}

void StartedProgram::listAllTicked()
{
    listAroundToday();
    // Sets gid on every row of the table, listed or not, behind the grid's back; the list must be
    // opened again to show it.
    Form1->ADOConnection2.exec("update shou set gid=1");
    Form1->OpenGridTable();
    settleOrderList();
}

} // namespace vt::test

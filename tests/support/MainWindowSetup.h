#pragma once
// The main window over a temporary program folder: order.dba open on its connection, with the
// shop table open. For test programs that link the main window.
#include "app/TForm1.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

namespace vt::test {

inline void openMainWindow(const TempProgramFolder& pf)
{
    Form1 = new TForm1;
    Form1->ProgramFolder = pf.path();
    ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
    Form1->ADOTable1.setConnection(&Form1->ADOConnection2);
    Form1->ADOTable1.setTable("tuser");
    Form1->ADOTable1.open();
}

} // namespace vt::test

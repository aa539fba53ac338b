// The started program on an X screen whose clipboard nobody holds (the program that copied has
// ended): Ctrl+V in a text box of several lines pastes nothing and the program goes on with what
// was typed. Runs in a child process of this binary on its own Xvfb screen.
#include "app/TForm1.h"
#include "StartedProgram.h"
#include "tests/support/BareScreen.h"
#include "tests/support/Hand.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

const char* const kPasteChild = "VT_PASTE_X_SCREEN_CHILD";

TEST(PasteOnXScreen, EmptyClipboardKeepsTheText)
{
    vt::test::expectChildPassed(vt::test::runOnBareScreen(QStringLiteral("PasteOnXScreenChild.*"), kPasteChild), 1);
}

class PasteOnXScreenChild : public vt::test::StartedOnXScreen {
protected:
    PasteOnXScreenChild() : StartedOnXScreen(kPasteChild) {}
};

TEST_F(PasteOnXScreenChild, CtrlVWithNothingOnTheClipboard)
{
    press(Form1->SpeedButton21);
    press(Form1->SpeedButton36); // 意见建议
    QPlainTextEdit* box = Form1->Memo1;
    ASSERT_TRUE(box->isVisible() && !box->isReadOnly());
    press(box);
    vt::test::typeText(box->window()->windowHandle(), QStringLiteral("王芳"));
    ASSERT_TRUE(QApplication::clipboard()->text().isEmpty());
    vt::test::key(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("王芳"));
}

} // namespace

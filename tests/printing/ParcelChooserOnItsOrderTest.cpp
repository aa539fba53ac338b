// The parcel chooser (一单多包) from the program as it starts: 快递单打印 on an order of two parcels
// opens it for that order; it stays open beside the list while the seller prints another order,
// or while a second connection standing for another machine renumbers the order. 确认 prints the
// order the chooser was opened for, and nothing when that order no longer holds the numbers it
// lists. Enter in its 快递单号 confirms the number shown there, headless and under a window manager
// (openbox on its own Xvfb screen, in a child process of this binary). Input goes through the
// windows as a hand gives it.
#include "tests/app/LandingShop.h"
#include "tests/support/BareScreen.h"
#include "tests/support/Hand.h"
#include "tests/support/PrivatePdfQueue.h"

#include "printing/TForm28.h"
#include "printing/TForm5.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <QPushButton>
#include <QToolButton>

namespace {

using vt::test::waitUntil;

const char* const kParcelChooserChild = "VT_PARCEL_CHOOSER_MANAGED_CHILD";

class ParcelChooserOnItsOrder : public vt::test::LandingShop {
protected:
    void SetUp() override
    {
        LandingShop::SetUp();
        if (HasFatalFailure())
            return;
        // T1 went as two parcels.
        form->ADOConnection2.exec("update shou set 快递单号='YD-A1 YD-A2',重量=2 where tid='T1'");
        press(form->SpeedButton22); // 查询
        ASSERT_EQ(form->GridRowCount(), 3);
    }

    bool printed(const char* tid)
    {
        return form->ADOConnection2.scalar("select 快单打印 from shou where tid=:t", {{":t", QString::fromLatin1(tid)}}).toBool();
    }
    // 快递单打印 on the order: the chooser for an order of several parcels, else the print dialog.
    void pressPrint(const char* tid)
    {
        ASSERT_NO_FATAL_FAILURE(clickOrder(QString::fromLatin1(tid)));
        press(form->SpeedButton5); // 快递单打印
    }

    // The chooser opened on T1 takes the keyboard in 快递单号: the down key shows the first parcel's
    // number and Enter opens the print dialog for that number, as 确认 does; with 全部 shown, for all.
    void enterConfirmsTheNumberShown()
    {
        const struct {
            int downs;
            const char* chosen;
        } cases[] = {{1, "YD-A1"}, {2, "YD-A2"}, {0, "nall"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.chosen);
            ASSERT_NO_FATAL_FAILURE(pressPrint("T1"));
            ASSERT_TRUE(Form28 && Form28->isVisible());
            // A window manager hands the keyboard over once it has put the window up.
            ASSERT_TRUE(waitUntil([] { return Form28->ComboBox1->hasFocus(); })) << "the keyboard is not in 快递单号";
            auto dialogs = [this] {
                int n = 0;
                for (const vt::ui::Shown& s : script.shown())
                    n += s.kind == vt::ui::Shown::Modal && s.text == QStringLiteral("TForm5");
                return n;
            };
            const int before = dialogs();
            QString chosen;
            bool opened = false;
            script.onModal("TForm5", [&](QDialog*) {
                opened = true;
                chosen = Form5->ChosenWaybillNumber;
                return int(QDialog::Rejected);
            });
            for (int i = 0; i < c.downs; ++i)
                QTest::keyClick(Form28->windowHandle(), Qt::Key_Down);
            QTest::keyClick(Form28->windowHandle(), Qt::Key_Return);
            EXPECT_TRUE(opened) << "Enter did not confirm";
            EXPECT_EQ(dialogs() - before, 1) << "one Enter, one print dialog";
            EXPECT_EQ(chosen.toStdString(), c.chosen);
            EXPECT_FALSE(Form28->isVisible());
            if (Form28->isVisible())
                press(Form28->BitBtn3); // 取消
        }
    }
};

// The chooser opened on T1; meanwhile the seller prints T2 and cancels the print dialog, or
// another machine gives T1 another number. 确认 then prints T1 (and marks only T1 printed), or
// prints nothing and names T1.
TEST_F(ParcelChooserOnItsOrder, ConfirmPrintsTheOrderItWasOpenedFor)
{
    const vt::test::PrivatePdfQueue pdfQueue;
    if (!pdfQueue.why().isEmpty())
        GTEST_SKIP() << pdfQueue.why().toStdString();
    const QString changed = QStringLiteral("订单T1在此窗口打开后已被修改（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！");
    const struct {
        const char* meanwhile;
        bool printsT1;
    } cases[] = {
        {"T2's print dialog opened and cancelled", true},
        {"update shou set 快递单号='YD-B1' where tid='T1'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        form->ADOConnection2.exec("update shou set 快单打印=false where tid='T1'");
        press(form->SpeedButton22); // 查询
        ASSERT_NO_FATAL_FAILURE(pressPrint("T1"));
        ASSERT_TRUE(Form28 && Form28->isVisible());
        if (c.printsT1) {
            script.onModal("TForm5", [](QDialog*) {
                press(Form5->BitBtn3); // 取消
                return int(QDialog::Rejected);
            });
            ASSERT_NO_FATAL_FAILURE(pressPrint("T2"));
            ASSERT_TRUE(Form28->isVisible());
            script.onModal("TForm5", [&](QDialog* d) {
                vt::test::enter(Form5->ComboBox1, pdfQueue.name());
                press(Form5->BitBtn2); // 确定
                return d->result();
            });
        } else {
            ASSERT_NO_FATAL_FAILURE(otherMachine(QString::fromUtf8(c.meanwhile)));
        }
        script.clear();
        press(Form28->BitBtn2); // 确认
        EXPECT_FALSE(Form28->isVisible());
        EXPECT_EQ(printed("T1"), c.printsT1);
        EXPECT_FALSE(printed("T2"));
        EXPECT_FALSE(printed("T3"));
        EXPECT_EQ(script.wasShown(changed), !c.printsT1) << shown();
        if (c.printsT1)
            EXPECT_TRUE(waitUntil([&] { return !pdfQueue.pdfs().isEmpty(); }));
    }
    EXPECT_EQ(pdfQueue.files(), 1);
}

TEST_F(ParcelChooserOnItsOrder, EnterInTheNumberConfirmsTheNumberShown)
{
    enterConfirmsTheNumberShown();
}

// The same under openbox: the child process of ParcelChooserKeys.UnderOpenbox; skipped elsewhere.
class ParcelChooserUnderOpenbox : public ParcelChooserOnItsOrder {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kParcelChooserChild))
            GTEST_SKIP() << "runs as the child of its test under openbox";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ParcelChooserOnItsOrder::SetUp();
    }
};

TEST_F(ParcelChooserUnderOpenbox, EnterInTheNumberConfirmsTheNumberShown)
{
    enterConfirmsTheNumberShown();
}

TEST(ParcelChooserKeys, UnderOpenbox)
{
    vt::test::expectChildPassed(
        vt::test::runUnderWindowManager(QStringLiteral("ParcelChooserUnderOpenbox.*"), kParcelChooserChild, 240000), 1);
}

} // namespace

// Esc typed while a list or picker is open in a window, from the program as it starts: the key
// closes that list alone and the window stays with what it holds; the next Esc acts on the window.
#include "editing/TForm10.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/WaitUntil.h"
#include "waybill/TForm11.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class EscapeOpenList : public vt::test::ShownProgram {
protected:
    // Esc typed on the keyboard: it goes to the window that holds it, the open list's own when
    // one is open.
    static void typeEscape(QWidget* window)
    {
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* target = popup ? popup : window;
        ASSERT_NE(target->windowHandle(), nullptr);
        QTest::keyClick(target->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
    }
};

TEST_F(EscapeOpenList, OrderEntryKeepsItsWindowWhenThePickerCloses)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton58); // 新增订单
    ASSERT_TRUE(Form10 && Form10->isVisible());

    // The province panel.
    vt::test::openList(Form10->ComboBox1);
    ASSERT_TRUE(Form10->Panel8->isVisible());
    typeEscape(Form10);
    EXPECT_FALSE(Form10->Panel8->isVisible());
    ASSERT_TRUE(Form10->isVisible()) << "Esc closed the order-entry window with the province panel open";

    // A province picked, then the city list dropped down.
    vt::test::openList(Form10->ComboBox1);
    QToolButton* zhejiang = Form10->ProvinceLabel(QStringLiteral("Label56")); // 浙江
    ASSERT_NE(zhejiang, nullptr);
    press(zhejiang);
    ASSERT_EQ(Form10->ComboBox1->currentText(), QStringLiteral("浙江省"));
    vt::test::openList(Form10->ComboBox2);
    ASSERT_TRUE(Form10->ComboBox2->view()->isVisible());
    typeEscape(Form10);
    EXPECT_FALSE(Form10->ComboBox2->view()->isVisible());
    ASSERT_TRUE(Form10->isVisible()) << "Esc closed the order-entry window with the city list open";
    EXPECT_EQ(Form10->ComboBox1->currentText(), QStringLiteral("浙江省"));

    // Nothing open: Esc acts on the window, which asks about the province picked.
    script.answer(vt::ui::No);
    typeEscape(Form10);
    EXPECT_TRUE(vt::test::waitUntil([] { return !Form10->isVisible(); })) << messages().join('|').toStdString();
}

TEST_F(EscapeOpenList, ShipDialogKeepsItsWindowWhenTheWayListCloses)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton12); // 发货
    ASSERT_TRUE(Form11 && Form11->isVisible());
    vt::test::openList(Form11->ComboBox1);
    ASSERT_TRUE(Form11->ComboBox1->view()->isVisible());
    typeEscape(Form11);
    EXPECT_FALSE(Form11->ComboBox1->view()->isVisible());
    ASSERT_TRUE(Form11->isVisible()) << "Esc closed the ship dialog with its list open";
    typeEscape(Form11);
    EXPECT_FALSE(Form11->isVisible());
}

} // namespace

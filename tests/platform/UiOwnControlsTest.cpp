// A window's own controls by name: controls of windows parented to it are never found.
#include "platform/ui/OwnControls.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

using vt::ui::ownChildren;
using vt::ui::ownControl;

TEST(OwnControls, ChildWindowsKeepTheirControls)
{
    QWidget main;
    // A dialog made before the main window's button, with a control of the same name: a plain
    // search by name finds the dialog's.
    auto* dialog = new QDialog(&main);
    auto* foreign = new QPushButton(dialog);
    foreign->setObjectName("SpeedButton7");
    auto* onlyInDialog = new QCheckBox(dialog);
    onlyInDialog->setObjectName("CheckBox1");
    auto* panel = new QWidget(&main);
    auto* own = new QPushButton(panel);
    own->setObjectName("SpeedButton7");
    auto* action = new QAction(&main);
    action->setObjectName("N1");

    ASSERT_EQ(main.findChild<QPushButton*>("SpeedButton7"), foreign);
    EXPECT_EQ(ownControl<QPushButton>(&main, "SpeedButton7"), own);
    EXPECT_EQ(ownChildren(&main, "SpeedButton7"), QList<QObject*>{own});
    EXPECT_EQ(ownControl<QCheckBox>(&main, "CheckBox1"), nullptr);
    EXPECT_NE(main.findChild<QCheckBox*>("CheckBox1"), nullptr);
    EXPECT_EQ(ownControl<QAction>(&main, "N1"), action);
    EXPECT_EQ(ownControl<QCheckBox>(&main, "SpeedButton7"), nullptr); // the name, of the wrong type
    EXPECT_EQ(ownControl<QPushButton>(nullptr, "SpeedButton7"), nullptr);
    // The dialog's own search finds its own.
    EXPECT_EQ(ownControl<QPushButton>(dialog, "SpeedButton7"), foreign);
}

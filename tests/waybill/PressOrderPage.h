#pragma once
// The order page's tab bars reached as the seller reaches them: a tab half under its bar's scroll
// arrows is brought out with the arrows first.
#include "app/TForm1.h"
#include "orderlist/OrderGridModel.h"
#include "tests/support/PressShown.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vt::test {

// The part of a tab bar its scroll arrows leave uncovered.
inline QRect uncoveredTabArea(QTabBar* bar)
{
    QRect free = bar->rect();
    for (QToolButton* arrow : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (!arrow->isVisible())
            continue;
        const QRect g = arrow->geometry();
        if (g.center().x() > free.center().x())
            free.setRight(qMin(free.right(), g.left() - 1));
        else
            free.setLeft(qMax(free.left(), g.right() + 1));
    }
    return free;
}

// Presses tab i of a bar; a tab the scroll arrows cover is scrolled into view with them first.
inline void pressTabInView(QTabBar* bar, int i)
{
    ASSERT_TRUE(i >= 0 && i < bar->count()) << bar->objectName().toStdString() << " tab " << i;
    ASSERT_NO_FATAL_FAILURE(showWindowOf(bar));
    if (!bar->isVisible())
        ASSERT_NO_FATAL_FAILURE(bringIntoView(bar));
    const std::string name = bar->tabText(i).toStdString();
    for (int n = 0; n < bar->count() && !uncoveredTabArea(bar).contains(bar->tabRect(i)); ++n) {
        const bool right = bar->tabRect(i).center().x() > uncoveredTabArea(bar).center().x();
        auto* arrow = bar->findChild<QToolButton*>(right ? "ScrollRightButton" : "ScrollLeftButton");
        ASSERT_TRUE(arrow && arrow->isVisible()) << name << " lies under the bar's edge and no arrow brings it out";
        const QRect before = bar->tabRect(i);
        ASSERT_NO_FATAL_FAILURE(pressShown(arrow));
        ASSERT_TRUE(waitUntil([&] { return bar->tabRect(i) != before; })) << name << ": the arrow did not scroll";
    }
    ASSERT_TRUE(uncoveredTabArea(bar).contains(bar->tabRect(i))) << name << " stays under the scroll arrows";
    ASSERT_NO_FATAL_FAILURE(pressShown(bar, bar->tabRect(i).center()));
}

// Presses the courier tab captioned `caption` on the order page.
inline void pressCourierTab(TForm1* form, const QString& caption)
{
    const int i = form->CourierTabs().indexOf(caption);
    ASSERT_GE(i, 0) << caption.toStdString();
    ASSERT_NO_FATAL_FAILURE(pressTabInView(form->TabControl1, i));
    ASSERT_EQ(form->TabControl1->currentIndex(), i) << caption.toStdString();
}

} // namespace vt::test

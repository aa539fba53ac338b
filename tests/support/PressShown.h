#pragma once
// A press as the seller gives it on a window the test built: the window shown, the control in
// view, enabled and on top at the point pressed, then the press through the window. For test
// programs that link the main window.
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace vt::test {

inline void pressShown(QWidget* w, QPoint at = QPoint(-1, -1));

// Brings w into view on the main window as the seller does: the window shown, the page that
// holds it chosen on the navigation bar, the tabs that hold it pressed.
inline void bringIntoView(QWidget* w)
{
    ASSERT_NO_FATAL_FAILURE(showWindowOf(w));
    if (w->window() == Form1) {
        const std::pair<QWidget*, QToolButton*> pages[] = {
            {Form1->TabSheet1, Form1->SpeedButton1},  {Form1->TabSheet2, Form1->SpeedButton3},
            {Form1->TabSheet3, Form1->SpeedButton2},  {Form1->TabSheet4, Form1->SpeedButton44},
            {Form1->TabSheet5, Form1->SpeedButton21}, {Form1->TabSheet6, Form1->SpeedButton26}};
        for (const auto& [page, item] : pages)
            if (page && item && page->isAncestorOf(w) && !page->isVisible())
                ASSERT_NO_FATAL_FAILURE(pressShown(item));
    }
    // The tabs holding w, outermost first.
    QList<QWidget*> chain;
    for (QWidget* c = w; c && !c->isWindow(); c = c->parentWidget())
        chain.prepend(c);
    for (QWidget* c : chain)
        if (auto* tabs = qobject_cast<QTabWidget*>(c))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(w) && tabs->currentIndex() != i)
                    ASSERT_NO_FATAL_FAILURE(pressShown(tabs->tabBar(), tabs->tabBar()->tabRect(i).center()));
}

// Presses w through its window (shown first when it is not). A control the seller cannot reach
// there (hidden, disabled, covered or outside the window) fails the test instead.
inline void pressShown(QWidget* w, QPoint at)
{
    ASSERT_NO_FATAL_FAILURE(showWindowOf(w));
    if (!w->isVisible())
        ASSERT_NO_FATAL_FAILURE(bringIntoView(w));
    scrollTo(w);
    const std::string name = w->objectName().toStdString();
    ASSERT_TRUE(w->isVisible()) << name << " is not in view";
    ASSERT_TRUE(w->isEnabled()) << name << " is disabled";
    if (at == QPoint(-1, -1)) {
        at = w->rect().center();
        // A box or a round button takes a press on its mark, which stands at its left end.
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
            at = QPoint(qMin(w->width(), w->height()) / 2, w->height() / 2);
    }
    QWidget* top = w->window();
    const QPoint inTop = w->mapTo(top, at);
    ASSERT_TRUE(top->rect().contains(inTop))
        << name << " lies outside its window: " << inTop.x() << "," << inTop.y() << " in " << top->width() << "x" << top->height();
    QWidget* hit = top->childAt(inTop);
    ASSERT_TRUE(w == top || hit == w || w->isAncestorOf(hit))
        << name << " is covered by " << (hit ? hit->objectName().toStdString() + " (" + hit->metaObject()->className() + ")" : "nothing");
    press(w, at);
}

} // namespace vt::test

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

// Shows the window of w when it is not shown, and waits until it takes input.
inline void showWindowOf(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QWidget* top = w->window();
    if (!top->isVisible())
        top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top->windowHandle())) << top->objectName().toStdString();
}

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

// The scrolled pages holding w scrolled until w is in their view, as the seller scrolls to it.
inline void scrollTo(QWidget* w)
{
    for (QWidget* c = w->parentWidget(); c && !c->isWindow(); c = c->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(c))
            scroll->ensureWidgetVisible(w);
    QApplication::processEvents();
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

// A drop-down box opened with a press on its arrow.
inline void openList(QComboBox* box)
{
    // The arrow's place is known once the box is laid out in view.
    ASSERT_NO_FATAL_FAILURE(showWindowOf(box));
    if (!box->isVisible())
        ASSERT_NO_FATAL_FAILURE(bringIntoView(box));
    ASSERT_NO_FATAL_FAILURE(pressShown(box, QPoint(box->width() - 6, box->height() / 2)));
}

// An entry of a drop-down box chosen as the seller chooses it: the list opened with a press on
// the box's arrow (a box may build its list then), the entry reached with the arrow keys and
// taken with Enter.
inline void pickFromList(QComboBox* box, const QString& text)
{
    ASSERT_NO_FATAL_FAILURE(openList(box));
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(waitUntil([list] { return list->isVisible(); })) << box->objectName().toStdString() << ": no list opened";
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << box->objectName().toStdString() << ": no entry " << text.toStdString();
    QWindow* popup = list->window()->windowHandle();
    // The keys move from the list's current row: a box without a current entry opens its list
    // on the first row.
    const int from = list->currentIndex().isValid() ? list->currentIndex().row() : box->currentIndex();
    for (int i = from; i < index; ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    for (int i = from; i > index; --i)
        QTest::keyClick(popup, Qt::Key_Up);
    QTest::keyClick(popup, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([list] { return !list->isVisible(); }));
}

} // namespace vt::test

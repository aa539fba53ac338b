// Every button and menu entry of the main window, its pages, the order grid's popup menus and the
// courier tabs' menus, walked after a normal start-up: each one is bound to a command, or is listed
// here with the reason it needs none.
#include "app/TForm1.h"
#include "app/Windows.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "printing/TForm2.h"
#include "tests/app/StartedProgram.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

namespace {

// QObject::isSignalConnected is protected; this reaches it for any object.
struct SignalPeek : QObject {
    static bool connected(const QObject* o, const QMetaMethod& signal)
    {
        return static_cast<const SignalPeek*>(o)->isSignalConnected(signal);
    }
};

template <typename Signal>
bool connected(const QObject* o, Signal signal)
{
    return SignalPeek::connected(o, QMetaMethod::fromSignal(signal));
}

// A readable name: objectName, else the class, the caption and the nearest named ancestor.
QString describe(const QObject* o)
{
    if (!o->objectName().isEmpty())
        return o->objectName();
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(o))
        text = b->text();
    else if (auto* a = qobject_cast<const QAction*>(o))
        text = a->text();
    const QObject* p = o->parent();
    while (p && p->objectName().isEmpty())
        p = p->parent();
    return QStringLiteral("%1 \"%2\" in %3").arg(o->metaObject()->className(), text, p ? p->objectName() : QStringLiteral("?"));
}

// Buttons Qt builds inside its own widgets (tab scrollers, calendars, spin boxes, table corners).
bool insideQtWidget(const QObject* o)
{
    if (o->objectName().startsWith(QLatin1String("qt_")))
        return true;
    if (QString::fromLatin1(o->metaObject()->className()) == QLatin1String("QTableCornerButton"))
        return true;
    for (const QObject* p = o->parent(); p; p = p->parent())
        if (qobject_cast<const QTabBar*>(p) || qobject_cast<const QCalendarWidget*>(p)
            || qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p)
            || qobject_cast<const QLineEdit*>(p) || qobject_cast<const QScrollBar*>(p)
            || qobject_cast<const QDialogButtonBox*>(p))
            return true;
    return false;
}

bool buttonBound(const QAbstractButton* b)
{
    if (connected(b, &QAbstractButton::clicked) || connected(b, &QAbstractButton::pressed)
        || connected(b, &QAbstractButton::released) || connected(b, &QAbstractButton::toggled))
        return true;
    if (b->group() && (connected(b->group(), &QButtonGroup::buttonClicked) || connected(b->group(), &QButtonGroup::idClicked)
                       || connected(b->group(), &QButtonGroup::buttonToggled) || connected(b->group(), &QButtonGroup::idToggled)))
        return true;
    if (auto* t = qobject_cast<const QToolButton*>(b)) {
        if (t->menu() && !t->menu()->actions().isEmpty())
            return true; // opens its menu, whose entries are walked themselves
        if (t->defaultAction())
            return connected(t->defaultAction(), &QAction::triggered) || connected(t->defaultAction(), &QAction::toggled);
        if (connected(t, &QToolButton::triggered))
            return true;
    }
    return false;
}

bool actionBound(const QAction* a)
{
    if (connected(a, &QAction::triggered) || connected(a, &QAction::toggled))
        return true;
    if (a->actionGroup() && connected(a->actionGroup(), &QActionGroup::triggered))
        return true;
    for (QObject* w : a->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(w); m && connected(m, &QMenu::triggered))
            return true;
    return false;
}

class CommandWalk : public vt::test::StartedProgram {};

// Controls that carry no command of their own, with the reason.
const QMap<QString, QString>& exceptions()
{
    static const QMap<QString, QString> list = {
        {"CheckBox5", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox6", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox7", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox8", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox9", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox10", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox11", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox12", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox13", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox14", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox15", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox16", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox17", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox18", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox19", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox20", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox21", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox22", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox23", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox24", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox25", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox26", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox27", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox28", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox29", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox30", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox31", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox32", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox33", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox34", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox35", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox36", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox37", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox38", "province filter box, read through ProvinceBoxes when the list is built"},
        {"CheckBox47", "setting: merge after download, read by the merge worker"},
        {"CheckBox49", "merge option, read by the merge"},
        {"CheckBox50", "province filter box 其它, read when the list is built"},
        {"RadioGroup2Exact", "history search mode, read when 查询 runs"},
        {"RadioGroup2Fuzzy", "history search mode, read when 查询 runs"},
    };
    return list;
}

TEST_F(CommandWalk, EveryButtonAndMenuEntryIsBound)
{
    ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
    ASSERT_NE(Form1, nullptr);

    // The main window's own children, plus popup menus created without a parent but owned by it.
    QList<QObject*> roots{Form1};
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && !m->parent())
            roots << m;

    std::set<QString> unbound;
    std::set<QString> seen;
    int buttons = 0, actions = 0;
    for (QObject* root : roots) {
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            if (insideQtWidget(b))
                continue;
            ++buttons;
            seen.insert(describe(b));
            if (!buttonBound(b))
                unbound.insert(describe(b));
        }
        for (QAction* a : root->findChildren<QAction*>()) {
            if (a->isSeparator() || a->menu() || insideQtWidget(a))
                continue;
            if (a->associatedObjects().isEmpty() && !qobject_cast<QMenu*>(a->parent()))
                continue; // an action shown nowhere is not an entry
            ++actions;
            seen.insert(describe(a));
            if (!actionBound(a))
                unbound.insert(describe(a));
        }
    }
    EXPECT_GT(buttons, 50);
    EXPECT_GT(actions, 10);

    QStringList unexpected;
    for (const QString& n : unbound)
        if (!exceptions().contains(n))
            unexpected << n;
    QStringList stale;
    for (auto it = exceptions().begin(); it != exceptions().end(); ++it)
        if (!unbound.count(it.key()))
            stale << it.key();
    EXPECT_TRUE(unexpected.isEmpty()) << "unbound: " << unexpected.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(stale.isEmpty()) << "listed but bound or gone: " << stale.join(QStringLiteral("\n")).toStdString();
}

} // namespace

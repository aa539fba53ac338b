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
#include <QMainWindow>
#include <QCheckBox>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

namespace {

// Connections Qt makes itself: a tool button watches its own pressed and released, a push
// button with a menu its pressed, a tool bar passes its buttons' triggered on, and every menu,
// menu bar, tool button and action group that shows an action watches the action's triggered.
// isSignalConnected counts those too, so only receivers beyond them count as ours.
struct SignalPeek : QObject {
    static int receivers(const QObject* o, const QMetaMethod& signal)
    {
        const QByteArray text = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
        return static_cast<const SignalPeek*>(o)->QObject::receivers(text.constData());
    }
};

int qtsOwn(const QObject* o, const QMetaMethod& signal)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(o)) {
        const bool tool = qobject_cast<const QToolButton*>(b);
        if (signal == QMetaMethod::fromSignal(&QAbstractButton::pressed)) {
            auto* p = qobject_cast<const QPushButton*>(b);
            return tool || (p && p->menu()) ? 1 : 0;
        }
        if (signal == QMetaMethod::fromSignal(&QAbstractButton::released))
            return tool ? 1 : 0;
        if (signal == QMetaMethod::fromSignal(&QToolButton::triggered))
            return qobject_cast<const QToolBar*>(b->parent()) ? 1 : 0;
        return 0;
    }
    if (auto* a = qobject_cast<const QAction*>(o); a && signal == QMetaMethod::fromSignal(&QAction::triggered)) {
        int n = a->actionGroup() ? 1 : 0;
        for (const QObject* w : a->associatedObjects())
            if (qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QToolButton*>(w))
                ++n;
        return n;
    }
    return 0;
}

// Receivers of the signal that our code connected.
template <typename Signal>
int ours(const QObject* o, Signal signal)
{
    const QMetaMethod m = QMetaMethod::fromSignal(signal);
    return SignalPeek::receivers(o, m) - qtsOwn(o, m);
}

template <typename Signal>
bool connected(const QObject* o, Signal signal)
{
    return ours(o, signal) > 0;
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

// A list is bound when one of its signals, its own class's included (drop-down, close-up), has a
// receiver of ours; Qt connects none of them itself.
bool comboBound(const QComboBox* c)
{
    const QMetaObject* m = c->metaObject();
    for (int i = QComboBox::staticMetaObject.methodOffset(); i < m->methodCount(); ++i)
        if (m->method(i).methodType() == QMetaMethod::Signal && SignalPeek::receivers(c, m->method(i)) > 0)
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
        {"ComboBox6", "field of the field filter, read by 查询 and when the value list drops down"},
        {"ComboBox8", "comparison of the number panel, read by its 确定"},
        {"ComboBox9", "second comparison of the number panel, read by its 确定"},
        {"ComboBox10", "saved 到达省份 choices, read when the value list drops down"},
        {"ComboBox22", "saved 抵达区域 choices, read when the value list drops down"},
        {"ComboBox11", "history start hour, read when 查询 runs"},
        {"ComboBox13", "history start minute, read when 查询 runs"},
        {"ComboBox14", "history end hour, read when 查询 runs"},
        {"ComboBox15", "history end minute, read when 查询 runs"},
        {"ComboBox17", "history search category, read when 查询 runs"},
        {"ComboBox20", "comparison of the history number panel, read by its 确定"},
        {"ComboBox21", "second comparison of the history number panel, read by its 确定"},
        {"QComboBox \"\" in Form7", "order-details remark, read when the details are saved"},
        {"RadioGroup2Fuzzy", "history search mode, read when 查询 runs"},
    };
    return list;
}

// The walk counts only our connections: every place Qt connects a control's signal itself
// leaves it unbound, and one connection of ours binds it.
TEST(CommandWalkCount, QtsOwnConnectionsAreNotOurs)
{
    QMainWindow w;
    auto* bar = w.addToolBar(QStringLiteral("bar"));
    auto* menu = w.menuBar()->addMenu(QStringLiteral("menu"));
    auto* group = new QActionGroup(&w);
    auto* grouped = menu->addAction(QStringLiteral("grouped"));
    group->addAction(grouped);
    auto* shared = menu->addAction(QStringLiteral("shared"));
    auto* popup = new QMenu(&w);
    popup->addAction(shared);
    auto* tool = new QToolButton(&w);
    tool->setDefaultAction(shared);
    auto* plainTool = new QToolButton(&w);
    auto* menuTool = new QToolButton(&w);
    menuTool->setMenu(popup);
    auto* push = new QPushButton(&w);
    push->setMenu(popup);
    auto* check = new QCheckBox(&w);
    auto* combo = new QComboBox(&w);
    combo->setEditable(true);
    auto* barAction = bar->addAction(QStringLiteral("bar"));
    auto* barButton = qobject_cast<QToolButton*>(bar->widgetForAction(barAction));
    ASSERT_NE(barButton, nullptr);
    const QList<QAbstractButton*> buttons{tool, plainTool, menuTool, push, check, barButton};
    const QList<QAction*> actions{grouped, shared, barAction, w.menuBar()->addAction(QStringLiteral("direct"))};
    for (QAbstractButton* b : buttons)
        EXPECT_FALSE(connected(b, &QAbstractButton::clicked) || connected(b, &QAbstractButton::pressed)
                     || connected(b, &QAbstractButton::released) || connected(b, &QAbstractButton::toggled))
            << b->metaObject()->className();
    EXPECT_FALSE(connected(barButton, &QToolButton::triggered));
    for (QAction* a : actions)
        EXPECT_FALSE(actionBound(a)) << a->text().toStdString();
    EXPECT_FALSE(comboBound(combo));

    for (QAbstractButton* b : buttons)
        QObject::connect(b, &QAbstractButton::pressed, &w, [] {});
    for (QAction* a : actions)
        QObject::connect(a, &QAction::triggered, &w, [] {});
    QObject::connect(combo, &QComboBox::activated, &w, [] {});
    for (QAbstractButton* b : buttons)
        EXPECT_TRUE(connected(b, &QAbstractButton::pressed)) << b->metaObject()->className();
    for (QAction* a : actions)
        EXPECT_TRUE(actionBound(a)) << a->text().toStdString();
    EXPECT_TRUE(comboBound(combo));
}

TEST_F(CommandWalk, EveryButtonMenuEntryAndListIsBound)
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
    int buttons = 0, actions = 0, combos = 0;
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
        for (QComboBox* c : root->findChildren<QComboBox*>()) {
            if (insideQtWidget(c))
                continue;
            ++combos;
            seen.insert(describe(c));
            if (!comboBound(c))
                unbound.insert(describe(c));
        }
    }
    EXPECT_GT(buttons, 50);
    EXPECT_GT(actions, 10);
    EXPECT_GT(combos, 5);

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

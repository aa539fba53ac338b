// Every button, check box, radio button, menu entry, list and item view (list, table, tree) of
// every window the program can open, walked after a normal start-up: each window opened by the
// press that opens it where the started program reaches it, else made as the program makes it. Each control has a receiver that
// our code connected (Qt's own connections do not count), or is listed with the reason it needs
// none.
#include "app/TForm1.h"
#include "app/TForm17.h"
#include "orderlist/TForm22.h"
#include "download/TForm19.h"
#include "download/TForm6.h"
#include "download/TForm9.h"
#include "download/TFormqr.h"
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "editing/TForm8.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/SettingsPage.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "printing/CloudPreview.h"
#include "printing/TForm4.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/PrivatePdfQueue.h"
#include "tests/support/WaitUntil.h"
#include "transfer/TForm24.h"
#include "transfer/TForm18.h"
#include "transfer/TForm20.h"
#include "transfer/TForm21.h"
#include "tests/support/OrderMenu.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Connections Qt makes itself: a tool button watches its own pressed and released, a push
// button with a menu its pressed, a button box its buttons' clicked, a tool bar passes its
// buttons' triggered on, and every menu, menu bar, tool button and action group that shows an
// action watches the action's triggered.
// Item views: QListWidget, QTableWidget and QTreeWidget watch their view's presses to pass them
// on as item events; every view, header included, watches the selection and current changes of
// the selection model it uses, and the convenience classes once more; a table or tree view
// watches its current row to submit the model, and its headers' resizes.
// isSignalConnected counts those too, so only receivers beyond them count as ours.
struct SignalPeek : QObject {
    static int count(const QObject* o, const QMetaMethod& signal)
    {
        const QByteArray text = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
        // QObject's own protected member, called on any object through a pointer to it.
        int (QObject::*peek)(const char*) const = &SignalPeek::receivers;
        return (o->*peek)(text.constData());
    }
};

bool itemConvenience(const QObject* o)
{
    return qobject_cast<const QListWidget*>(o) || qobject_cast<const QTableWidget*>(o) || qobject_cast<const QTreeWidget*>(o);
}

int qtsOwnOfItemView(const QObject* o, const QMetaMethod& signal)
{
    if (auto* h = qobject_cast<const QHeaderView*>(o)) {
        auto* table = qobject_cast<const QTableView*>(h->parent());
        auto* tree = qobject_cast<const QTreeView*>(h->parent());
        const bool installed = (table && (table->horizontalHeader() == h || table->verticalHeader() == h)) || (tree && tree->header() == h);
        return installed && signal == QMetaMethod::fromSignal(&QHeaderView::sectionResized) ? 1 : 0;
    }
    if (qobject_cast<const QAbstractItemView*>(o)) {
        static const QMetaMethod passedOn[] = {
            QMetaMethod::fromSignal(&QAbstractItemView::pressed),   QMetaMethod::fromSignal(&QAbstractItemView::clicked),
            QMetaMethod::fromSignal(&QAbstractItemView::doubleClicked), QMetaMethod::fromSignal(&QAbstractItemView::activated),
            QMetaMethod::fromSignal(&QAbstractItemView::entered),   QMetaMethod::fromSignal(&QTreeView::expanded),
            QMetaMethod::fromSignal(&QTreeView::collapsed),
        };
        return itemConvenience(o) && std::find(std::begin(passedOn), std::end(passedOn), signal) != std::end(passedOn) ? 1 : 0;
    }
    if (auto* s = qobject_cast<const QItemSelectionModel*>(o)) {
        const bool selection = signal == QMetaMethod::fromSignal(&QItemSelectionModel::selectionChanged)
                            || signal == QMetaMethod::fromSignal(&QItemSelectionModel::currentChanged);
        const bool row = signal == QMetaMethod::fromSignal(&QItemSelectionModel::currentRowChanged);
        int n = 0;
        for (const QWidget* w : QApplication::allWidgets())
            if (auto* v = qobject_cast<const QAbstractItemView*>(w); v && v->selectionModel() == s) {
                if (selection)
                    n += itemConvenience(v) ? 2 : 1;
                else if (row && (qobject_cast<const QTableView*>(v) || qobject_cast<const QTreeView*>(v)))
                    ++n;
            }
        return n;
    }
    return -1;
}

int qtsOwn(const QObject* o, const QMetaMethod& signal)
{
    if (const int n = qtsOwnOfItemView(o, signal); n >= 0)
        return n;
    if (auto* b = qobject_cast<const QAbstractButton*>(o)) {
        const bool tool = qobject_cast<const QToolButton*>(b);
        if (signal == QMetaMethod::fromSignal(&QAbstractButton::pressed)) {
            auto* p = qobject_cast<const QPushButton*>(b);
            return tool || (p && p->menu()) ? 1 : 0;
        }
        if (signal == QMetaMethod::fromSignal(&QAbstractButton::released))
            return tool ? 1 : 0;
        if (signal == QMetaMethod::fromSignal(&QAbstractButton::clicked))
            return qobject_cast<const QDialogButtonBox*>(b->parent()) ? 1 : 0;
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
    return SignalPeek::count(o, m) - qtsOwn(o, m);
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
            || qobject_cast<const QLineEdit*>(p) || qobject_cast<const QScrollBar*>(p))
            return true;
    return false;
}

// Our own composite controls connect their buttons themselves and pass a press on as their own
// event: such a button counts as bound only when that event reaches a receiver of ours. The
// composite, by class name (the library's classes are not linked here), and its event.
struct Composite {
    const char* className;
    const char* signal;
};
constexpr Composite kComposites[] = {
    {"vt::orderlist::RadioGroup", "itemIndexChanged(int)"},
    {"vt::printlib::UpDown", "changingEx(int)"},
};

// -1: not a button of a composite; else whether the composite's event is bound.
int compositeBound(const QAbstractButton* b)
{
    // The authorisation window's groups pass a press on to a handler they hold.
    if (b->group())
        if (auto* g = dynamic_cast<const RadioGroup*>(b->group()->parent()))
            return g->onClick ? 1 : 0;
    const QObject* holders[] = {b->parentWidget(), b->group() ? b->group()->parent() : nullptr};
    for (const QObject* o : holders) {
        if (!o)
            continue;
        for (const Composite& c : kComposites)
            if (QLatin1String(o->metaObject()->className()) == QLatin1String(c.className)) {
                const int i = o->metaObject()->indexOfSignal(c.signal);
                return i >= 0 && SignalPeek::count(o, o->metaObject()->method(i)) > 0 ? 1 : 0;
            }
    }
    return -1;
}

// A button of a button box also passes its press on as the box's event of its role.
bool boxBound(const QAbstractButton* b)
{
    auto* box = qobject_cast<const QDialogButtonBox*>(b->parent());
    if (!box)
        return false;
    if (connected(box, &QDialogButtonBox::clicked))
        return true;
    switch (box->buttonRole(const_cast<QAbstractButton*>(b))) {
    case QDialogButtonBox::AcceptRole:
    case QDialogButtonBox::YesRole:
        return connected(box, &QDialogButtonBox::accepted);
    case QDialogButtonBox::RejectRole:
    case QDialogButtonBox::NoRole:
        return connected(box, &QDialogButtonBox::rejected);
    case QDialogButtonBox::HelpRole:
        return connected(box, &QDialogButtonBox::helpRequested);
    default:
        return false;
    }
}

bool buttonBound(const QAbstractButton* b)
{
    if (const int composite = compositeBound(b); composite >= 0)
        return composite > 0;
    if (boxBound(b))
        return true;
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
        if (m->method(i).methodType() == QMetaMethod::Signal && SignalPeek::count(c, m->method(i)) > 0)
            return true;
    return false;
}

// A press in an item view reaches our code through the view's signals (its own class's included,
// hover aside), its context-menu request when the view asks for one, its selection model's
// current and selection changes, or its headers' clicks and resizes.
bool viewBound(const QAbstractItemView* v)
{
    static const std::set<QByteArray> hover{"entered", "viewportEntered", "iconSizeChanged", "itemEntered", "cellEntered"};
    const QMetaObject* m = v->metaObject();
    for (int i = QAbstractItemView::staticMetaObject.methodOffset(); i < m->methodCount(); ++i) {
        const QMetaMethod s = m->method(i);
        if (s.methodType() == QMetaMethod::Signal && !hover.count(s.name()) && SignalPeek::count(v, s) > qtsOwn(v, s))
            return true;
    }
    if (v->contextMenuPolicy() == Qt::CustomContextMenu && connected(v, &QWidget::customContextMenuRequested))
        return true;
    if (const QItemSelectionModel* s = v->selectionModel())
        if (connected(s, &QItemSelectionModel::currentChanged) || connected(s, &QItemSelectionModel::currentRowChanged)
            || connected(s, &QItemSelectionModel::currentColumnChanged) || connected(s, &QItemSelectionModel::selectionChanged))
            return true;
    QList<const QHeaderView*> headers;
    if (auto* t = qobject_cast<const QTableView*>(v))
        headers << t->horizontalHeader() << t->verticalHeader();
    else if (auto* t = qobject_cast<const QTreeView*>(v))
        headers << t->header();
    for (const QHeaderView* h : headers)
        if (h && (connected(h, &QHeaderView::sectionClicked) || connected(h, &QHeaderView::sectionDoubleClicked)
                  || connected(h, &QHeaderView::sectionResized)))
            return true;
    return false;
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
    auto* box = new QDialogButtonBox(&w);
    QPushButton* boxed = box->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    auto* combo = new QComboBox(&w);
    combo->setEditable(true);
    auto* barAction = bar->addAction(QStringLiteral("bar"));
    auto* barButton = qobject_cast<QToolButton*>(bar->widgetForAction(barAction));
    ASSERT_NE(barButton, nullptr);
    const QList<QAbstractButton*> buttons{tool, plainTool, menuTool, push, check, barButton, boxed};
    const QList<QAction*> actions{grouped, shared, barAction, w.menuBar()->addAction(QStringLiteral("direct"))};
    for (QAbstractButton* b : buttons)
        EXPECT_FALSE(connected(b, &QAbstractButton::clicked) || connected(b, &QAbstractButton::pressed)
                     || connected(b, &QAbstractButton::released) || connected(b, &QAbstractButton::toggled))
            << b->metaObject()->className();
    EXPECT_FALSE(connected(barButton, &QToolButton::triggered));
    for (QAction* a : actions)
        EXPECT_FALSE(actionBound(a)) << a->text().toStdString();
    EXPECT_FALSE(comboBound(combo));
    EXPECT_FALSE(buttonBound(boxed));
    EXPECT_FALSE(buttonBound(cancel));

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
    QObject::connect(box, &QDialogButtonBox::rejected, &w, [] {});
    EXPECT_TRUE(buttonBound(cancel));

    // A radio group of ours connects its buttons itself: they count once its own event is ours.
    auto* radios = new vt::orderlist::RadioGroup(QStringLiteral("radios"), {QStringLiteral("a"), QStringLiteral("b")}, &w);
    EXPECT_FALSE(buttonBound(radios->button(0)));
    QObject::connect(radios, &vt::orderlist::RadioGroup::itemIndexChanged, &w, [] {});
    EXPECT_TRUE(buttonBound(radios->button(0)));
}

// The same for item views: a fresh view of each kind, its selection model shared or not, sorted
// or not, is unbound; one connection of ours to any press signal binds it; the list of a combo
// box is Qt's own.
TEST(CommandWalkCount, QtsOwnItemViewConnectionsAreNotOurs)
{
    QWidget w;
    QStandardItemModel model(3, 3);
    struct Kind {
        const char* name;
        std::function<QAbstractItemView*()> make;
    };
    const Kind kinds[] = {
        {"QListWidget", [&] { auto* v = new QListWidget(&w); v->addItems({"a", "b"}); return v; }},
        {"QTableWidget", [&] { return new QTableWidget(2, 2, &w); }},
        {"QTableWidget sorted", [&] { auto* v = new QTableWidget(2, 2, &w); v->setSortingEnabled(true); return v; }},
        {"QTreeWidget", [&] { auto* v = new QTreeWidget(&w); new QTreeWidgetItem(v, {"a"}); return v; }},
        {"QTableView", [&] { auto* v = new QTableView(&w); v->setModel(&model); return v; }},
        {"QTableView sorted", [&] { auto* v = new QTableView(&w); v->setModel(&model); v->setSortingEnabled(true); return v; }},
        {"QTableView sharing its selection", [&] {
             auto* v = new QTableView(&w);
             v->setModel(&model);
             auto* other = new QTableView(&w);
             other->setModel(&model);
             other->setSelectionModel(v->selectionModel());
             return v;
         }},
        {"QTreeView", [&] { auto* v = new QTreeView(&w); v->setModel(&model); return v; }},
        {"QListView", [&] { auto* v = new QListView(&w); v->setModel(&model); return v; }},
    };
    // One connection of ours each, to the view made by make().
    using Bind = std::function<void(QAbstractItemView*)>;
    auto header = [](QAbstractItemView* v) -> QHeaderView* {
        if (auto* t = qobject_cast<QTableView*>(v))
            return t->horizontalHeader();
        if (auto* t = qobject_cast<QTreeView*>(v))
            return t->header();
        return nullptr;
    };
    const std::pair<const char*, Bind> binds[] = {
        {"clicked", [&](QAbstractItemView* v) { QObject::connect(v, &QAbstractItemView::clicked, &w, [] {}); }},
        {"doubleClicked", [&](QAbstractItemView* v) { QObject::connect(v, &QAbstractItemView::doubleClicked, &w, [] {}); }},
        {"pressed", [&](QAbstractItemView* v) { QObject::connect(v, &QAbstractItemView::pressed, &w, [] {}); }},
        {"activated", [&](QAbstractItemView* v) { QObject::connect(v, &QAbstractItemView::activated, &w, [] {}); }},
        {"context menu", [&](QAbstractItemView* v) {
             v->setContextMenuPolicy(Qt::CustomContextMenu);
             QObject::connect(v, &QWidget::customContextMenuRequested, &w, [] {});
         }},
        {"currentChanged", [&](QAbstractItemView* v) { QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, &w, [] {}); }},
        {"currentRowChanged", [&](QAbstractItemView* v) { QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, &w, [] {}); }},
        {"selectionChanged", [&](QAbstractItemView* v) { QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, &w, [] {}); }},
        {"item or cell event", [&](QAbstractItemView* v) {
             if (auto* l = qobject_cast<QListWidget*>(v))
                 QObject::connect(l, &QListWidget::itemClicked, &w, [] {});
             else if (auto* t = qobject_cast<QTableWidget*>(v))
                 QObject::connect(t, &QTableWidget::cellDoubleClicked, &w, [] {});
             else if (auto* t = qobject_cast<QTreeWidget*>(v))
                 QObject::connect(t, &QTreeWidget::itemChanged, &w, [] {});
             else if (auto* t = qobject_cast<QTreeView*>(v))
                 QObject::connect(t, &QTreeView::expanded, &w, [] {});
             else
                 QObject::connect(v, &QAbstractItemView::clicked, &w, [] {});
         }},
        {"sectionClicked", [&](QAbstractItemView* v) {
             if (QHeaderView* h = header(v))
                 QObject::connect(h, &QHeaderView::sectionClicked, &w, [] {});
             else
                 QObject::connect(v, &QAbstractItemView::clicked, &w, [] {});
         }},
        {"sectionResized", [&](QAbstractItemView* v) {
             if (QHeaderView* h = header(v))
                 QObject::connect(h, &QHeaderView::sectionResized, &w, [] {});
             else
                 QObject::connect(v, &QAbstractItemView::clicked, &w, [] {});
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        QAbstractItemView* fresh = k.make();
        EXPECT_FALSE(viewBound(fresh));
        // Hover and a context-menu request the view never makes bind nothing.
        QObject::connect(fresh, &QAbstractItemView::entered, &w, [] {});
        QObject::connect(fresh, &QWidget::customContextMenuRequested, &w, [] {});
        EXPECT_FALSE(viewBound(fresh));
        for (const auto& [what, bind] : binds) {
            QAbstractItemView* v = k.make();
            ASSERT_FALSE(viewBound(v)) << what;
            bind(v);
            EXPECT_TRUE(viewBound(v)) << what;
        }
    }

    auto* combo = new QComboBox(&w);
    combo->addItems({"a", "b"});
    EXPECT_TRUE(insideQtWidget(combo->view()));
}

// ---- every window ----

// The window a control belongs to: its nearest ancestor that is a window and no pop-up menu;
// none for a control of a menu made without a parent.
const QWidget* ownerWindow(const QObject* o)
{
    for (const QObject* p = o; p; p = p->parent())
        if (auto* w = qobject_cast<const QWidget*>(p); w && w->isWindow() && !qobject_cast<const QMenu*>(w))
            return w;
    return nullptr;
}

QString windowName(const QWidget* w)
{
    if (auto* m = qobject_cast<const QMenu*>(w))
        return QStringLiteral("menu ") + (m->objectName().isEmpty() ? m->title() : m->objectName());
    return QString::fromLatin1(w->metaObject()->className());
}

// The controls of the walked windows, each named "window/control".
struct Walk {
    std::set<QString> unbound, seen, windows;
    std::set<const QObject*> visited, roots;
    int buttons = 0, actions = 0, combos = 0, views = 0;

    // The window's own controls and those of the menus made without a parent that its buttons
    // open; a window inside it is walked as its own.
    void sweep(QWidget* window)
    {
        const QString name = windowName(window);
        windows.insert(name);
        QList<QObject*> tops{window};
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            QMenu* m = nullptr;
            if (auto* t = qobject_cast<QToolButton*>(b))
                m = t->menu();
            else if (auto* p = qobject_cast<QPushButton*>(b))
                m = p->menu();
            if (m && !m->parent() && ownerWindow(b) == window)
                tops << m;
        }
        auto mine = [&](const QObject* o) {
            const QWidget* owner = ownerWindow(o);
            return (owner == window || !owner) && !insideQtWidget(o) && visited.insert(o).second;
        };
        auto note = [&](const QObject* o, bool bound) {
            // A second control of the same description gets its number, so each one counts.
            const QString described = name + QLatin1Char('/') + describe(o);
            QString control = described;
            for (int n = 2; seen.count(control); ++n)
                control = described + QStringLiteral(" (%1)").arg(n);
            seen.insert(control);
            if (!bound)
                unbound.insert(control);
        };
        for (QObject* root : tops) {
            roots.insert(root);
            for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
                if (mine(b)) {
                    ++buttons;
                    note(b, buttonBound(b));
                }
            for (QAction* a : root->findChildren<QAction*>()) {
                if (a->isSeparator() || a->menu() || qobject_cast<QWidgetAction*>(a))
                    continue; // a tool bar's widget is walked as itself
                if (a->associatedObjects().isEmpty() && !qobject_cast<QMenu*>(a->parent()))
                    continue; // an action shown nowhere is not an entry
                if (mine(a)) {
                    ++actions;
                    note(a, actionBound(a));
                }
            }
            for (QComboBox* c : root->findChildren<QComboBox*>())
                if (mine(c)) {
                    ++combos;
                    note(c, comboBound(c));
                }
            for (QAbstractItemView* v : root->findChildren<QAbstractItemView*>())
                if (!qobject_cast<QHeaderView*>(v) && mine(v)) { // a header is walked with its view
                    ++views;
                    note(v, viewBound(v));
                }
        }
    }
};

// Controls that carry no command of their own, with the reason; named "window/control".
const QMap<QString, QString>& exceptions()
{
    static const QString province = QStringLiteral("province filter box, read through ProvinceBoxes when the list is built");
    static const QMap<QString, QString> list = [] {
        QMap<QString, QString> l = {
            {"TForm1/CheckBox47", "setting: merge after download, read by the merge worker"},
            {"TForm1/CheckBox49", "merge option, read by the merge"},
            {"TForm1/CheckBox50", "province filter box 其它, read when the list is built"},
            {"TForm1/QRadioButton \"包含\" in RadioGroup3", "include or exclude of the province panel, read by its 确定"},
            {"TForm1/QRadioButton \"不含\" in RadioGroup3", "include or exclude of the province panel, read by its 确定"},
            {"TForm1/RadioGroup2Exact", "history search mode, read when 查询 runs"},
            {"TForm1/RadioGroup2Fuzzy", "history search mode, read when 查询 runs"},
            {"TForm1/ComboBox6", "field of the field filter, read by 查询 and when the value list drops down"},
            {"TForm1/ComboBox8", "comparison of the number panel, read by its 确定"},
            {"TForm1/ComboBox9", "second comparison of the number panel, read by its 确定"},
            {"TForm1/ComboBox10", "saved 到达省份 choices, read when the value list drops down"},
            {"TForm1/ComboBox22", "saved 抵达区域 choices, read when the value list drops down"},
            {"TForm1/ComboBox11", "history start hour, read when 查询 runs"},
            {"TForm1/ComboBox13", "history start minute, read when 查询 runs"},
            {"TForm1/ComboBox14", "history end hour, read when 查询 runs"},
            {"TForm1/ComboBox15", "history end minute, read when 查询 runs"},
            {"TForm1/ComboBox17", "history search category, read when 查询 runs"},
            {"TForm1/ComboBox20", "comparison of the history number panel, read by its 确定"},
            {"TForm1/ComboBox21", "second comparison of the history number panel, read by its 确定"},
            {"TForm7/QComboBox \"\" in Form7", "order-details remark, read when the details are saved"},
            {"TForm5/ComboBox1", "printer name, filled by the print command, read by 确定"},
            {"TForm6/ComboBox3", "district box: its drop-down fills it through the box's own pop-up hook, which no signal shows"},
            {"TForm8/SpeedButton5", "never shown: holds the close button's lit picture"},
            {"TForm8/SpeedButton6", "never shown: holds the close button's plain picture"},
            {"TForm10/QCheckBox \"品名规格\" in Form10", "option of the option panel, read by its 确定"},
            {"TForm10/QCheckBox \"识别信息\" in Form10", "option of the option panel, read by its 确定"},
            {"TForm7/QTableWidget \"\" in Form7", "the order's goods, only for reading: nothing in it can be selected"},
            {"TForm11/ComboBox1", "ship way, read by 开始发货"},
            {"TForm13/DBGridEh1", "the picking list, only for reading: a press only selects, Qt's own"},
            {"TForm21/ComboBox1", "the file's column titles, read by the pairing button √"},
            {"TForm21/ComboBox3", "never shown: the order columns paired with the display names"},
            {"TForm21/QListWidget \"\" in Form1 (2)", "never shown: the order columns paired with the file's columns, read by 确定"},
            {"TForm24/RadioButton1", "never shown: the mode 数据备份, set by the command that opens the window, read by 确定"},
            {"TForm24/RadioButton2", "never shown: the mode 数据恢复, set by the command that opens the window, read by 确定"},
            {"TForm28/ComboBox1", "parcel number or 全部, read by 确定"},
            {"vt::printlib::TRMDesignerForm/SpeedButton6", "never shown: holds the close button's plain picture"},
            {"vt::printlib::TRMDesignerForm/QAction \"对齐网格\" in TRMDesignerForm", "snap option, read when an object is moved"},
            {"vt::printlib::TRMDesignerForm/QToolButton \"对齐网格\" in TRMDesignerForm", "the tool bar's button of the snap option"},
            {"vt::report::DesignerPageSetup/QCheckBox \"打印背景图（套打时不打印）\" in DesignerPageSetup", "option, read by 确定"},
            {"vt::report::DesignerPageSetup/QRadioButton \"纵向\" in DesignerPageSetup", "the other half of 横向, whose toggled runs on every change"},
            {"vt::report::PrinterChoice/printerBox", "the printer, read by 确定"},
        };
        for (int i = 5; i <= 38; ++i)
            l.insert(QStringLiteral("TForm1/CheckBox%1").arg(i), province);
        return l;
    }();
    return list;
}

// Every window the program can open, with how the walk opens it.
const QMap<QString, QString>& programWindows()
{
    static const QMap<QString, QString> list = {
        {"TForm1", "the main window, as the program starts"},
        {"TForm2", "模版 (快递单模版) pressed on the order page"},
        {"TForm3", "the update window, made at the start"},
        {"TForm4", "发货单 pressed on the order page"},
        {"TForm5", "the print dialog, made at the start"},
        {"TForm6", "获取授权 pressed on the settings page (modal)"},
        {"TFormqr", "生成二维码 pressed on the settings page"},
        {"TForm7", "订单详情 pressed on the order page"},
        {"TForm8", "中通 pressed in 订单详情"},
        {"TForm9", "the first tutorial link of 获取授权's help panel"},
        {"TForm10", "新增订单 pressed on the order page"},
        {"TForm11", "发货 pressed on the order page"},
        {"TForm12", "电子面单, made at the start"},
        {"TForm13", "备货单 pressed on the order page"},
        {"TForm14", "the progress window, made at the start"},
        {"TForm15", "the login, shown at the start"},
        {"TForm16", "权限设置 pressed on the settings page"},
        {"TForm17", "公告 pressed in the navigation bar"},
        {"TForm18", "订单导入 pressed on the order page"},
        {"TForm19", "订单下载 pressed on the order page, the seller's pages at the local peer"},
        {"TForm20", "订单导出--定制 picked from 更多"},
        {"TForm21", "导入 of a spreadsheet pressed in 订单导入"},
        {"TForm22", "the splash, made as the start makes it"},
        {"TForm24", "数据备份 pressed on the extension page"},
        {"TForm27", "several parcels, made at the start"},
        {"TForm28", "the parcel chooser, made at the start"},
        {"TForm29", "the ship question, made at the start"},
        {"TForm30", "the wait window, made at the start"},
        {"vt::ui::PeerWaitWindow", "the goods list's wait, 刷新 pressed on the goods page, the peer holding its answer"},
        {"NewAccountPassword", "新增 pressed in 权限设置 (modal)"},
        {"vt::printing::CloudPreview", "the cloud-print preview, made as the cloud print makes it"},
        {"vt::printlib::BatchPrintDialog", "the library's batch window, 快递单打印 pressed with two orders ticked"},
        {"vt::printlib::TRMDesignerForm", "the library's designer, 设计 pressed in 发货单"},
        {"vt::report::PreviewWindow", "预览 pressed in the designer"},
        {"vt::report::PrinterChoice", "打印 pressed in the designer's preview"},
        {"vt::report::DesignerPageSetup", "页面设置 pressed in the designer"},
    };
    return list;
}

// Two orders, both ticked, an authorised shop, and every peer (relay, gateway, courier and
// seller sites) one local server, which answers 404 unless it is told to hold its answers.
class CommandWalk : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        ASSERT_TRUE(peer.start());
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "C1", "C2", 1);
        c.exec("update tuser set 用户名='王五的店',sess='TOKEN-C',ver=0,type=''");
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), peer.baseUrl() + "/");
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeString("courier", QStringLiteral("中通"), peer.baseUrl() + "/");
        for (const char* site : {"trade", "tradeplain", "login", "seller", "sellerhome"})
            ini.writeString("browser", site, peer.baseUrl());
    }

    void TearDown() override
    {
        peer.stop();
        StartedProgram::TearDown();
    }

    // The shown window of a class, if any.
    static QWidget* shown(const QString& cls)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && QLatin1String(w->metaObject()->className()) == cls)
                return w;
        return nullptr;
    }

    // Runs `open` and walks the window of class `cls` it shows, then hides it.
    void opened(const QString& cls, const std::function<void()>& open)
    {
        open();
        QWidget* w = shown(cls);
        if (!w) {
            notOpened << cls;
            return;
        }
        walk.sweep(w);
        w->hide();
        QApplication::processEvents();
    }

    // Runs `open`, which shows a modal window of class `cls` through the program's seam; it is
    // walked while shown, `inside` opens what it opens, and it is closed.
    void openedModal(const QString& cls, const std::function<void()>& open, std::function<void(QDialog*)> inside = {})
    {
        bool& seen = modalSeen[cls];
        script.onModal(cls, [this, &seen, inside](QDialog* d) {
            seen = true;
            walk.sweep(d);
            if (inside)
                inside(d);
            return int(QDialog::Rejected);
        });
        open();
        if (!seen)
            notOpened << cls;
    }

    // Runs `open`, during which or after which a window of class `cls` shows (the library's modal
    // windows do not pass the seam, a wait window shows after a moment); it is walked when it
    // shows, then `close` ends it.
    void openedPolled(const QString& cls, const std::function<void()>& open, std::function<void(QWidget*)> close)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = shown(cls);
            if (!w || seen)
                return;
            seen = true;
            poll.stop();
            walk.sweep(w);
            QTimer::singleShot(0, w, [w, close] { close(w); });
        });
        poll.start();
        open();
        vt::test::waitUntil([&] { return seen; });
        poll.stop();
        if (!seen)
            notOpened << cls;
    }

    // Presses the shown button of a caption in w.
    static void pressCaption(QWidget* w, const char* caption)
    {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->text() == QString::fromUtf8(caption) && b->isVisible()) {
                vt::test::press(b);
                return;
            }
        ADD_FAILURE() << "no button " << caption << " in " << w->metaObject()->className();
    }
    static void closeDialog(QWidget* w)
    {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
    }

    // A window made as the program makes it, walked without being shown.
    template <typename W>
    void made(W* w)
    {
        walk.sweep(w);
    }

    vt::test::FakeHttpServer peer;
    Walk walk;
    QStringList notOpened;
    std::map<QString, bool> modalSeen;
};

TEST_F(CommandWalk, EveryControlOfEveryWindowIsBound)
{
    using vt::test::press;
    showAt1024x768();
    listAllTicked();
    ASSERT_EQ(Form1->GridRowCount(), 2);

    opened("TForm2", [] { press(Form1->SpeedButton6); });
    opened("TForm4", [] { press(Form1->SpeedButton20); });
    // The library's designer, from 设计 in 发货单, with its page setup and its preview, whose
    // 打印 asks for the printer.
    const vt::test::PrivatePdfQueue pdfQueue;
    openedPolled("vt::printlib::TRMDesignerForm", [] {
        press(Form1->SpeedButton20);
        press(Form4->SpeedButton6); // 设计
        Form4->hide();
    }, [this](QWidget* designer) {
        openedPolled("vt::report::DesignerPageSetup", [designer] { pressCaption(designer, "页面设置"); }, closeDialog);
        openedPolled("vt::report::PreviewWindow", [designer] { pressCaption(designer, "预览"); }, [this](QWidget* preview) {
            openedPolled("vt::report::PrinterChoice", [preview] { pressCaption(preview, "打印"); }, closeDialog);
            closeDialog(preview);
        });
        closeDialog(designer);
    });
    opened("TForm13", [] { press(Form1->SpeedButton23); });
    opened("TForm11", [] { press(Form1->SpeedButton12); });
    opened("TForm10", [] { press(Form1->SpeedButton58); });
    opened("TForm18", [] { press(Form1->SpeedButton57); });
    // 订单导入 of a spreadsheet: its column mapping.
    pf.writeFile("orders.xls", vt::text::toGbk(QStringLiteral("收货人,联系电话\r\n王五,13800000001\r\n")));
    opened("TForm21", [this] {
        press(Form1->SpeedButton57);
        // 普通订单: a file named .xls goes through the mapping
        press(Form18->RadioButton2, QPoint(6, Form18->RadioButton2->height() / 2));
        Form18->Edit2->setText(pf.file("orders.xls"));
        press(Form18->SpeedButton6); // 导入
        vt::test::waitUntil([] { return Form21 && Form21->isVisible(); });
        Form18->hide();
    });
    opened("TForm20", [] {
        press(Form1->SpeedButton29); // 更多
        if (Form1->PopupMenu2->isVisible())
            vt::test::pickMenuEntry(Form1->PopupMenu2, vt::test::orderMenuAction(Form1, QStringLiteral("N25")));
    });
    openedPolled("vt::printlib::BatchPrintDialog", [] { press(Form1->SpeedButton5); }, // 快递单打印
                 [](QWidget* d) { pressCaption(d, "取消"); });
    opened("TForm17", [] { press(Form1->SpeedButton56); });
    opened("TForm19", [] { press(Form1->SpeedButton10); }); // 订单下载 in the browser
    opened("TForm7", [] { press(Form1->SpeedButton17); }); // 订单详情
    opened("TForm8", [] {
        press(Form1->SpeedButton17);
        press(Form7->SpeedButton6); // 中通: its branch search
        Form7->hide();
    });

    // The settings page: its goods list's 刷新 waits for the peer, which holds its answer.
    press(Form1->SpeedButton2); // 基础设置
    peer.setNeverAnswer(true);
    openedPolled("vt::ui::PeerWaitWindow", [] { press(Form1->SpeedButton16); }, [](QWidget* w) {
        press(w->findChild<QPushButton*>(QStringLiteral("PeerWaitStop")));
    });
    peer.setNeverAnswer(false);
    // 获取授权, and the two-browser window its help panel's first tutorial opens.
    openedModal("TForm6", [] { press(Form1->SpeedButton7); }, [this](QDialog*) {
        opened("TForm9", [] {
            press(Form6->SpeedButton9); // 帮 助
            press(Form6->Label57, QPoint(8, Form6->Label57->height() / 2));
        });
    });
    opened("TFormqr", [] {
        Form1->Edit7->setText(QStringLiteral("https://shop.example.com/"));
        press(Form1->SpeedButton19);
    });
    // 权限设置, and the password its 新增 asks for a new account.
    openedModal("NewAccountPassword", [] {
        press(Form1->TabSheet3->findChild<QPushButton*>(QStringLiteral("SpeedButton55")));
        press(Form16->SpeedButton1); // 新增
        Form16->hide();
    });
    opened("TForm16", [] { press(Form1->TabSheet3->findChild<QPushButton*>(QStringLiteral("SpeedButton55"))); });

    press(Form1->SpeedButton21); // 功能扩展
    opened("TForm24", [] { press(Form1->SpeedButton43); });

    // Made as the program makes them: the splash, which the process start shows before the login,
    // and the cloud-print preview, which needs the print component on its local socket.
    {
        TForm22 splash;
        made(&splash);
        vt::printing::CloudPreview cloud(Form1);
        made(&cloud);
    }

    // The windows the start made, and the menus made without a parent that no button opens.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        if (auto* m = qobject_cast<QMenu*>(w); m && !m->parent() && !walk.roots.count(m))
            walk.sweep(w);
        else if (!qobject_cast<QMenu*>(w) && !cls.startsWith(QLatin1Char('Q')) && !walk.windows.count(cls))
            walk.sweep(w);
    }
    ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();

    EXPECT_TRUE(notOpened.isEmpty()) << "not opened: " << notOpened.join(", ").toStdString() << "\n"
                                     << script.texts().join('|').toStdString();
    QStringList unlisted, missing;
    for (const QString& w : walk.windows)
        if (!w.startsWith(QLatin1String("menu ")) && !programWindows().contains(w))
            unlisted << w;
    for (auto it = programWindows().begin(); it != programWindows().end(); ++it)
        if (!walk.windows.count(it.key()))
            missing << it.key();
    EXPECT_TRUE(unlisted.isEmpty()) << "windows not listed: " << unlisted.join(", ").toStdString();
    EXPECT_TRUE(missing.isEmpty()) << "windows not walked: " << missing.join(", ").toStdString();
    EXPECT_GT(walk.buttons, 200);
    EXPECT_GT(walk.actions, 10);
    EXPECT_GT(walk.combos, 20);
    EXPECT_GT(walk.views, 15);

    QStringList unexpected;
    for (const QString& n : walk.unbound)
        if (!exceptions().contains(n))
            unexpected << n;
    QStringList stale;
    for (auto it = exceptions().begin(); it != exceptions().end(); ++it)
        if (!walk.unbound.count(it.key()))
            stale << it.key();
    EXPECT_TRUE(unexpected.isEmpty()) << "unbound: " << unexpected.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(stale.isEmpty()) << "listed but bound or gone: " << stale.join(QStringLiteral("\n")).toStdString();
}

// The grant window's browser choice: the copy-link buttons of the steps show when the pages open
// in the default browser or the interface is not the platform's; the default browser brings the
// main panel back over the embedded one.
TEST_F(CommandWalk, TheGrantWindowsBrowserChoiceShowsTheCopyLinks)
{
    using vt::test::press;
    showAt1024x768();
    auto pressRadio = [](RadioGroup* g, const QString& caption) {
        for (QRadioButton* r : g->box->findChildren<QRadioButton*>())
            if (r->text() == caption)
                press(r, QPoint(6, r->height() / 2)); // on its dot: a wide button's middle is past its text
        ASSERT_EQ(g->itemText(), caption);
    };
    struct Step {
        const char* group; // "browser" or "interface"
        const char* caption;
        bool copyLinks;
    } steps[] = {
        {"browser", "通过默认浏览器授权", true},
        {"browser", "通过本系统直接授权", false},
        {"interface", "非淘菜鸟接口", false},
        {"browser", "通过默认浏览器授权", true},
        {"browser", "通过本系统直接授权", true},
    };
    bool done = false;
    script.onModal("TForm6", [&](QDialog* d) {
        [&] {
            ASSERT_EQ(Form6->RadioGroup1->itemIndex(), 0);
            ASSERT_EQ(Form6->RadioGroup2->itemIndex(), 0);
            EXPECT_FALSE(Form6->SpeedButton13->isVisible()) << "platform interface, embedded browser";
            for (const Step& s : steps) {
                SCOPED_TRACE(s.caption);
                const bool browser = QLatin1String(s.group) == QLatin1String("browser");
                Form6->Panel5->hide();
                ASSERT_NO_FATAL_FAILURE(pressRadio(browser ? Form6->RadioGroup1 : Form6->RadioGroup2, QString::fromUtf8(s.caption)));
                EXPECT_EQ(Form6->SpeedButton13->isVisible(), s.copyLinks);
                if (browser)
                    EXPECT_EQ(Form6->Panel5->isVisible(), s.copyLinks);
                Form6->Panel5->show();
            }
            done = true;
        }();
        return d->result();
    });
    press(Form1->SpeedButton2); // 基础设置
    press(Form1->SpeedButton7); // 获取授权
    EXPECT_TRUE(done) << script.texts().join('|').toStdString();
}

} // namespace

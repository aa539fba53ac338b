// The order page of the main window: filter bar, status and delivery-note tabs, the grid bar,
// the grid and the commands that build and run the list statement.
#include "platform/ui/Session.h"
#include "orderlist/SettingsSlice.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderListClauses.h"
#include "orderlist/OrderPageGrid.h"
#include "orderlist/OrderPageWidgets.h"
#include "orderlist/OrderTargets.h"
#include "orderlist/PictureCache.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RunAside.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QHash>
#include <optional>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vt::orderlist;

namespace {

// The one word for no restriction: the field filter in ComboBox7 and the row count in ComboBox16
// are both compared with this text, so a box filled with another spelling would be read as a real
// value.
const QString kAll = QStringLiteral("全部");

// A database failure as the user sees it: what failed in Chinese, the database's text as detail.
void showDatabaseError(const QString& what, const vt::db::DbError& e)
{
    // The arg call binds to the literal alone, not to the joined text, so a %1 that happens to
    // stand in what is left as it is.
    vt::ui::showError(what + QStringLiteral("\n（数据库信息：%1）").arg(e.message()));
}

// The order of the names is data: SpeedButton22Click takes the index plus one as the flag's
// number, and ComboBox7DropDown offers them after 全部, where each lands at that same number. A new
// name belongs at the end.
const QStringList& flagNames()
{
    static const QStringList names{QStringLiteral("红旗"), QStringLiteral("黄旗"), QStringLiteral("绿旗"),
                                   QStringLiteral("蓝旗"), QStringLiteral("紫旗")};
    return names;
}

// The button is made without a parent; adding it to a layout hands it to the layout's widget,
// which then deletes it. A button that is made here and added nowhere has no owner.
QToolButton* toolButton(const QString& text, const QString& name, const QString& tip = QString())
{
    auto* b = new QToolButton;
    b->setText(text);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoRaise(false);
    return b;
}

// Draws the item picture stretched over its cell, and the edit button (…) at the right of the
// current row's 快递单号 cell. A left click on that button runs NumberCellButtonClick; it counts
// only when the row was already current before the press, so the click that selects a row
// never opens the number menu.
class PictureDelegate : public QStyledItemDelegate {
public:
    // The view is the delegate's QObject parent, so the delegate is destroyed with the view it
    // draws for.
    PictureDelegate(OrderListSlice* f, QAbstractItemView* view)
        : QStyledItemDelegate(view), f_(f), view_(view), viewport_(view->viewport())
    {
        // An event filter runs before the viewport's own mouse handling, which is what moves the
        // current index. pressRow_ depends on that order: read in editorEvent, the current row
        // could already be the clicked one.
        view->viewport()->installEventFilter(this);
    }

    // Both the painting and the hit test take the button's place from here, so what is drawn and
    // what reacts agree. A QRect's right edge is left + width - 1, hence the + 1: a cell from x
    // 100 with width 80 ends at 179, and a button 18 wide starts at 162 and ends at 179.
    static QRect buttonRect(const QRect& cell)
    {
        const int w = qMin(cell.height(), vt::ui::scaled(18));
        return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
    }

    // The base class paints first, so background, selection and text lie below; the picture or the
    // button is then drawn over them. The picture takes the cell's rectangle as its target and
    // does not keep its proportions.
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        const auto* m = qobject_cast<const OrderGridModel*>(index.model());
        // Columns are told apart by field, not by position, because ticking 图片 inserts a column.
        // QList::value gives a default column for an index out of range instead of failing.
        if (m && m->columns().value(index.column()).field == QStringLiteral("pic")) {
            QStyledItemDelegate::paint(p, opt, index);
            const QImage img = index.data(Qt::UserRole + 1).value<QImage>();
            if (!img.isNull())
                p->drawImage(opt.rect, img);
            return;
        }
        QStyledItemDelegate::paint(p, opt, index);
        if (hasButton(index)) {
            // No button widget exists in the cell: the style draws the look of one from this
            // option, and editorEvent does the work of the click by comparing the mouse position
            // with the same rectangle.
            QStyleOptionButton b;
            b.rect = buttonRect(opt.rect);
            b.text = QStringLiteral("…");
            b.state = QStyle::State_Enabled | QStyle::State_Raised;
            // The widget's own style is used when there is one, so the button matches the grid;
            // the application's style is the fallback for an option without a widget.
            QStyle* st = opt.widget ? opt.widget->style() : QApplication::style();
            st->drawControl(QStyle::CE_PushButton, &b, p, opt.widget);
        }
    }

    // Each editor made is remembered, so that PostGridEdit can have its value written before the
    // rows change. The method is const by Qt's signature, which is why the list is mutable.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, opt, index);
        // A QPointer turns null when its widget is destroyed. Dropping the null entries here keeps
        // the list from growing with each cell that was ever edited.
        editors_.removeAll(QPointer<QWidget>());
        if (editor)
            editors_.append(editor);
        return editor;
    }

    // Writes every open editor's value to its cell and closes it, as leaving the cell does.
    void commitEditors()
    {
        auto* grid = qobject_cast<OrderGridView*>(view_.data());
        // The loop runs over a copy and the member is emptied first, so nothing that happens while
        // an editor is committed can change the list being walked. An editor destroyed on the way
        // shows as null and is skipped.
        const QList<QPointer<QWidget>> open = editors_;
        editors_.clear();
        for (const QPointer<QWidget>& editor : open)
            if (editor && grid)
                grid->commitEditor(editor);
    }

    // A click is a press and a release of the left button, both on the button. On a double click
    // the events are press, release, double press, release: the first pair runs the command, the
    // double press leaves armed_ false, and so the last release runs nothing more.
    bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& opt, const QModelIndex& index) override
    {
        const QEvent::Type t = e->type();
        if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick)
            && hasButton(index)) {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint pos = me->position().toPoint();
            // hasButton alone is not enough: once the press has moved the current row, the clicked
            // row has the button too. pressRow_ still holds the row from before the press, so the
            // click that selected the row fails this test.
            if (me->button() == Qt::LeftButton && buttonRect(opt.rect).contains(pos) && pressRow_ == index.row()) {
                const bool click = t == QEvent::MouseButtonRelease && armed_;
                // The state is settled before NumberCellButtonClick runs, so events handled while
                // that command is under way find the button no longer armed.
                armed_ = t == QEvent::MouseButtonPress;
                if (click) {
                    f_->GridMousePos = pos;
                    f_->NumberCellButtonClick();
                }
                return true; // the button's click neither edits the cell nor starts a drag
            }
        }
        return QStyledItemDelegate::editorEvent(e, model, opt, index);
    }

protected:
    // The row that was current when the mouse went down, before the view moves to the clicked row.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The viewport's events come while the view is being destroyed too: compared, not read.
        if (o == viewport_) {
            // With no current cell the row is -1, which equals no row of the grid, so the first
            // click into the grid cannot hit the button.
            if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) && view_)
                pressRow_ = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
            // The filter only observes; false lets the view handle the press as usual.
            return false;
        }
        // The view also installs its delegate as event filter on the editors it opens. Their
        // Enter, Tab, Escape and loss of focus are handled by the base class, so these events must
        // reach it.
        return QStyledItemDelegate::eventFilter(o, e);
    }

private:
    // Only the row is compared with the grid's current index, not the column: the button shows in
    // the number cell whichever cell of the row is current.
    bool hasButton(const QModelIndex& index) const
    {
        const auto* m = qobject_cast<const OrderGridModel*>(index.model());
        return m && view_ && view_->currentIndex().isValid() && view_->currentIndex().row() == index.row()
               && m->columns().value(index.column()).field == QStringLiteral("快递单号");
    }

    OrderListSlice* f_;
    QPointer<QAbstractItemView> view_;
    const QObject* viewport_; // only compared
    int pressRow_ = -1;
    bool armed_ = false; // pressed on the button, a release there clicks it
    mutable QList<QPointer<QWidget>> editors_; // made by the grid or its frozen columns
};

// Mouse position and release over the grid.
class GridMouseFilter : public QObject {
public:
    GridMouseFilter(OrderListSlice* f, QObject* parent) : QObject(parent), f_(f) {}
    // Moves without a pressed button arrive only because mouse tracking is switched on for the
    // viewports this is installed on. The event is passed on in each case, so selecting and
    // editing work as before.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove)
            f_->GridMousePos = static_cast<QMouseEvent*>(e)->position().toPoint();
        else if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            f_->DBGridEh1MouseUp(me->position().toPoint(), me->button() == Qt::RightButton);
        }
        return QObject::eventFilter(o, e);
    }
private:
    OrderListSlice* f_;
};

// Space on the grid ticks or unticks the current order, as a click on its tick does (a cell being
// edited has the keyboard itself and keeps the key).
class GridKeyFilter : public QObject {
public:
    GridKeyFilter(OrderListSlice* f, QObject* parent) : QObject(parent), f_(f) {}
    // The key is turned into a click on the gid cell of the current row, so ticking by keyboard
    // takes the same path, waits and checks as ticking by mouse.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QObject::eventFilter(o, e);
        auto* k = static_cast<QKeyEvent*>(e);
        auto* view = qobject_cast<QAbstractItemView*>(o);
        // Shift, Ctrl and Alt with Space are left to the view; the keypad modifier is masked out
        // because it says only where the key sits.
        if (k->key() != Qt::Key_Space || (k->modifiers() & ~Qt::KeypadModifier) || !view || !view->currentIndex().isValid())
            return QObject::eventFilter(o, e);
        const QList<GridColumn>& columns = f_->MemTableEh1->columns();
        // The tick's column is looked up by field, as its position is not fixed here. Returning
        // true swallows the key; otherwise the grid's AnyKeyPressed trigger could open an editor
        // with the space as its first character.
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].field == QStringLiteral("gid")) {
                f_->DBGridEh1CellClick(view->currentIndex().siblingAtColumn(c));
                return true;
            }
        return QObject::eventFilter(o, e);
    }
private:
    OrderListSlice* f_;
};

// Runs the window's resize handler.
class ResizeFilter : public QObject {
public:
    ResizeFilter(OrderListSlice* f, QObject* parent) : QObject(parent), f_(f) {}
    // One class serves two objects. The window's resize runs FormResize, which arranges the bar as
    // well; a resize of the bar itself, which may come without one of the window, only arranges
    // the bar. The new width is already set when the event arrives.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Resize) {
            if (o == f_->MainWindow)
                f_->FormResize();
            else
                f_->ArrangeFilterBar();
        }
        return QObject::eventFilter(o, e);
    }
private:
    OrderListSlice* f_;
};

// The status and delivery-note tabs change only by a click, which runs their command; a wheel
// turn would move the selection without re-running the list.
class NoWheelFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // True ends the event here, so the tab bar never sees the wheel.
        if (e->type() == QEvent::Wheel)
            return true;
        return QObject::eventFilter(o, e);
    }
};

// Takes a layout apart, keeping the listed widgets and deleting everything else in it.
void clearLayout(QLayout* layout, const QSet<QWidget*>& keep)
{
    // Taking item 0 until none is left empties the layout without keeping an index. A kept widget
    // stays a child of its parent and merely has no place until it is added to a layout again.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (!keep.contains(w))
                delete w;
        } else if (QLayout* l = item->layout()) {
            clearLayout(l, keep);
        }
        // For a widget this frees just the wrapper around it. A nested layout is its own layout
        // item, so here the delete frees the layout the recursive call has emptied.
        delete item;
    }
}

// Fills the box with count two-digit entries from 00 on: with 24 the last is 23, and 5 reads 05.
// The initial text is shown afterwards, since adding the first item would otherwise decide what
// the box shows.
QComboBox* numberBox(int count, const QString& initial)
{
    auto* box = new QComboBox;
    box->setEditable(true);
    for (int i = 0; i < count; ++i)
        box->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    box->setCurrentText(initial);
    return box;
}

} // namespace

// The order of the steps matters: reused controls are completed and named, the old layout is
// emptied around them, the bars and the grid are built, and the signals are connected last.
// Starting values set before that point therefore reach no handler, some of which need the grid or
// a list to work on.
void OrderListSlice::BuildOrderPage()
{
    // Controls the frame may have made already are reused; the rest are made here.
    if (!DateTimePicker1)
        DateTimePicker1 = new QDateEdit;
    if (!DateTimePicker2)
        DateTimePicker2 = new QDateEdit;
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat("yyyy-MM-dd");
        d->setCalendarPopup(true);
    }
    // These defaults apply only to boxes made here and give a range from 17:00 on the first date
    // to 23:59 on the second.
    if (!ComboBox1) ComboBox1 = numberBox(24, "17");
    if (!ComboBox2) ComboBox2 = numberBox(60, "00");
    if (!ComboBox3) ComboBox3 = numberBox(24, "23");
    if (!ComboBox4) ComboBox4 = numberBox(60, "59");
    // The hour and minute boxes stay editable and take only valid hours and minutes.
    for (auto [box, max] : {std::pair{ComboBox1, 23}, {ComboBox2, 59}, {ComboBox3, 23}, {ComboBox4, 59}}) {
        box->setEditable(true);
        // Without NoInsert, Enter in an editable box would add the typed text to its list.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setValidator(new TimePartValidator(max, box));
    }
    if (!ComboBox5) {
        ComboBox5 = new QComboBox;
        ComboBox5->addItems({QStringLiteral("等待发货"), QStringLiteral("已发货"), QStringLiteral("已成功"),
                             QStringLiteral("货到付款"), QStringLiteral("待付款"), QStringLiteral("已关闭")});
    }
    ComboBox5->setEditable(false);
    if (!ComboBox16)
        ComboBox16 = new QComboBox;
    ComboBox16->setEditable(true);
    // The box may come with items already, so it is emptied before the fixed choices go in;
    // otherwise they would stand there twice.
    ComboBox16->clear();
    ComboBox16->addItems({"20", "50", "100", "200", "500", kAll});
    ComboBox16->setCurrentText(kAll);
    if (!TabControl2) {
        TabControl2 = new QTabBar;
        for (const QString& c : statusTabCaptions())
            TabControl2->addTab(c);
    }
    if (!TabControl5) {
        TabControl5 = new QTabBar;
        for (const QString& c : deliveryTabCaptions())
            TabControl5->addTab(c);
    }
    TabControl2->setObjectName("TabControl2");
    TabControl5->setObjectName("TabControl5");
    for (QTabBar* t : {TabControl2, TabControl5}) {
        t->setDrawBase(false);
        t->setExpanding(false);
        // Without the keyboard focus the arrow keys cannot move the selection. The list runs on
        // tabBarClicked alone, so a tab changed by key would show a choice the list does not
        // follow.
        t->setFocusPolicy(Qt::NoFocus);
        t->installEventFilter(new NoWheelFilter(t));
        addNoneTab(t);
    }
    // The page starts with the second express tab chosen and none on the delivery bar. From then
    // on the bars exclude each other: the Change handler of each calls setTabNone on the other.
    TabControl2->setCurrentIndex(1);
    setTabNone(TabControl5);
    if (!DBGridEh1)
        DBGridEh1 = new OrderGridView;
    DBGridEh1->setObjectName("DBGridEh1");
    for (auto [w, n] : {std::pair<QWidget*, const char*>{DateTimePicker1, "DateTimePicker1"}, {DateTimePicker2, "DateTimePicker2"},
                        {ComboBox1, "ComboBox1"}, {ComboBox2, "ComboBox2"}, {ComboBox3, "ComboBox3"},
                        {ComboBox4, "ComboBox4"}, {ComboBox5, "ComboBox5"}, {ComboBox16, "ComboBox16"}})
        w->setObjectName(n);

    // Each reused control has to stand in this set. One left out would be deleted with the old
    // layout while its member still pointed to it.
    clearLayout(OrderPageLayout, {DateTimePicker1, DateTimePicker2, ComboBox1, ComboBox2, ComboBox3, ComboBox4,
                                  ComboBox5, ComboBox16, TabControl2, TabControl5, DBGridEh1});

    // Field filter and search.
    ComboBox6 = new QComboBox;
    ComboBox6->setObjectName("ComboBox6");
    ComboBox6->addItems(filterFields());
    ComboBox6->setCurrentText(QStringLiteral("到达省份"));
    auto* valueBox = new DropDownComboBox;
    valueBox->setObjectName("ComboBox7");
    valueBox->setEditable(true);
    valueBox->addItem(kAll);
    valueBox->setMinimumWidth(vt::ui::scaled(110));
    ComboBox7 = valueBox;
    SpeedButton22 = toolButton(QStringLiteral("查询"), "SpeedButton22", QStringLiteral("查找筛选"));
    Edit22 = new QLineEdit;
    Edit22->setObjectName("Edit22");
    Edit22->setMinimumWidth(vt::ui::scaled(140));
    SpeedButton67 = toolButton(QStringLiteral("搜索"), "SpeedButton67", QStringLiteral("综合搜索买家ID、收件人、电话、快递单号、品名"));
    SpeedButton33 = toolButton(QStringLiteral("排序方式"), "SpeedButton33");
    PopupMenu4 = new QMenu(MainWindow);
    PopupMenu4->setObjectName("PopupMenu4");
    MenuItem1 = PopupMenu4->addAction(QStringLiteral("品名规格"));
    MenuItem1->setObjectName("MenuItem1");
    MenuItem4 = PopupMenu4->addAction(QStringLiteral("时间正序"));
    MenuItem4->setObjectName("MenuItem4");
    MenuItem2 = PopupMenu4->addAction(QStringLiteral("时间倒序"));
    MenuItem2->setObjectName("MenuItem2");

    // Filter bar: groups of controls that FormResize flows into as many rows as the width needs.
    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    // With the policy Ignored the bar's content sets no least width for the window. Otherwise the
    // widest row of groups would stop the window from getting narrower, and ArrangeFilterBar would
    // have no reason to break the row.
    Panel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(vt::ui::scaled(4));
    // Makes one group that stays together when the bar is broken into rows. The order of these
    // calls is the order in the bar, and ArrangeFilterBar sets whichever group is last in
    // FilterBarGroups against the right edge.
    auto group = [this](const char* name, std::initializer_list<QWidget*> widgets) {
        auto* g = new QWidget(Panel1);
        g->setObjectName(QString::fromUtf8(name));
        auto* l = new QHBoxLayout(g);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(vt::ui::scaled(4));
        for (QWidget* w : widgets)
            l->addWidget(w);
        FilterBarGroups.append(g);
    };
    group("FilterTimeFrom", {new QLabel(QStringLiteral("起始时间：")), DateTimePicker1, ComboBox1, ComboBox2});
    group("FilterTimeTo", {new QLabel(QStringLiteral("截止时间：")), DateTimePicker2, ComboBox3, ComboBox4});
    group("FilterStatus", {new QLabel(QStringLiteral("状态：")), ComboBox5});
    group("FilterField", {ComboBox6, ComboBox7, SpeedButton22});
    group("FilterSearch", {new QLabel(QStringLiteral("综合查询：")), Edit22, SpeedButton67, SpeedButton33});
    // The download adds its group (下载 and its menu) at the right end.
    ArrangeFilterBar();
    Panel1->installEventFilter(new ResizeFilter(this, Panel1));
    OrderPageLayout->addWidget(Panel1);

    auto* tabs = new QHBoxLayout;
    tabs->addWidget(new QLabel(QStringLiteral("快递单：")));
    tabs->addWidget(TabControl2);
    tabs->addSpacing(16);
    tabs->addWidget(new QLabel(QStringLiteral("发货单：")));
    tabs->addWidget(TabControl5);
    tabs->addStretch(1);
    OrderPageLayout->addLayout(tabs);

    // Grid bar: 选择/取消 sits right of the grid's record-number column (FillGridTable moves it).
    GridBar = new QWidget;
    GridBar->setObjectName("GridBar");
    CheckBox1 = new QCheckBox(QStringLiteral("选择/取消"));
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox(QStringLiteral("斑马纹"));
    CheckBox2->setObjectName("CheckBox2");
    CheckBox4 = new QCheckBox(QStringLiteral("图片"));
    CheckBox4->setObjectName("CheckBox4");
    SpeedButton74 = toolButton(QStringLiteral("首行"), "SpeedButton74");
    SpeedButton75 = toolButton(QStringLiteral("末行"), "SpeedButton75");
    SpeedButton61 = toolButton(QStringLiteral("自适应行高"), "SpeedButton61");
    SpeedButton29 = toolButton(QStringLiteral("更多"), "SpeedButton29");
    SpeedButton17 = toolButton(QStringLiteral("详单"), "SpeedButton17");
    SpeedButton65 = toolButton(QStringLiteral("发送短信"), "SpeedButton65");
    auto* gridBar = new QHBoxLayout(GridBar);
    gridBar->setContentsMargins(0, 0, 0, 0);
    // This spacing has to stay the first item of the bar: FillGridTable takes item 0 as the spacer
    // it resizes when the record-number column changes its width.
    gridBar->addSpacing(vt::ui::scaled(25));
    gridBar->addWidget(CheckBox1);
    gridBar->addSpacing(vt::ui::scaled(8));
    gridBar->addWidget(new QLabel(QStringLiteral("每页：")));
    gridBar->addWidget(ComboBox16);
    gridBar->addWidget(CheckBox2);
    gridBar->addWidget(CheckBox4);
    gridBar->addWidget(SpeedButton74);
    gridBar->addWidget(SpeedButton75);
    SpeedButton74->hide(); // the pair acts as one button; 末行 lies on top
    gridBar->addWidget(SpeedButton61);
    gridBar->addWidget(SpeedButton29);
    gridBar->addWidget(SpeedButton17);
    gridBar->addWidget(SpeedButton65);
    gridBar->addStretch(1);
    OrderPageLayout->addWidget(GridBar);
    OrderPageLayout->addWidget(DBGridEh1, 1);

    // Hidden panels of the field filter.
    Panel17 = new QFrame(OrderPageLayout->parentWidget());
    // The panel is in no layout: it floats over the page, and ComboBox7CloseUp moves, raises and
    // shows it when 自定义 is picked for a number field.
    Panel17->setObjectName("Panel17");
    static_cast<QFrame*>(Panel17)->setFrameShape(QFrame::StyledPanel);
    // A child widget paints no background by default, so without this the grid would show through
    // between the controls.
    Panel17->setAutoFillBackground(true);
    ComboBox8 = new QComboBox;
    ComboBox8->setObjectName("ComboBox8");
    ComboBox9 = new QComboBox;
    ComboBox9->setObjectName("ComboBox9");
    for (QComboBox* c : {ComboBox8, ComboBox9})
        c->addItems({">", "=", "<", ">=", "<="});
    Edit13 = new QLineEdit;
    Edit13->setObjectName("Edit13");
    Edit14 = new QLineEdit;
    Edit14->setObjectName("Edit14");
    CheckBox39 = new QCheckBox;
    CheckBox39->setObjectName("CheckBox39");
    Button4 = new QPushButton(QStringLiteral("确定"));
    Button4->setObjectName("Button4");
    SpeedButton25 = toolButton(QStringLiteral("×"), "SpeedButton25");
    auto* p17 = new QHBoxLayout(Panel17);
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox8, Edit13, CheckBox39, ComboBox9, Edit14, Button4, SpeedButton25})
        p17->addWidget(w);
    // No layout outside the panel gives it a size, so it takes the size of its content here.
    Panel17->adjustSize();
    Panel17->hide();
    // The second comparison starts disabled, matching the unticked CheckBox39; CheckBox39Click
    // switches both controls from then on.
    ComboBox9->setEnabled(false);
    Edit14->setEnabled(false);

    Panel20 = new QFrame(OrderPageLayout->parentWidget());
    Panel20->setObjectName("Panel20");
    static_cast<QFrame*>(Panel20)->setFrameShape(QFrame::StyledPanel);
    Panel20->setAutoFillBackground(true);
    ListBox1 = new QListWidget;
    ListBox1->setObjectName("ListBox1");
    SpeedButton41 = toolButton(QStringLiteral("×"), "SpeedButton41");
    auto* p20 = new QVBoxLayout(Panel20);
    p20->addWidget(SpeedButton41, 0, Qt::AlignRight);
    p20->addWidget(ListBox1);
    // This panel floats as Panel17 does, but a list has no natural size that suits, so the size is
    // given.
    Panel20->resize(vt::ui::scaled(160), vt::ui::scaled(200));
    Panel20->hide();

    // Order menu; the other folders' commands connect to its actions.
    PopupMenu2 = new QMenu(MainWindow);
    PopupMenu2->setObjectName("PopupMenu2");
    struct Item {
        // A pointer to a member lets one table both create the menu entry and say which field of
        // the slice receives its action. An entry added without its field would be out of reach
        // for the code that connects to it.
        QAction* OrderListSlice::*action;
        const char* name;
        const char* text;
    };
    const QList<QList<Item>> groups = {
        {{&OrderListSlice::N13, "N13", "判断快递是否可达"}},
        {{&OrderListSlice::N3, "N3", "获取电子面单号"}, {&OrderListSlice::N10, "N10", "取消电子面单号"},
         {&OrderListSlice::N12, "N12", "更新电子面单信息"}},
        {{&OrderListSlice::N11, "N11", "添加自由订单"}, {&OrderListSlice::MenuItem3, "MenuItem3", "修改订单"},
         {&OrderListSlice::N40, "N40", "批量备注"}, {&OrderListSlice::N42, "N42", "批量设置总重量"},
         {&OrderListSlice::N9, "N9", "删除订单"}},
        {{&OrderListSlice::N27, "N27", "自动合并订单"}},
        {{&OrderListSlice::N30, "N30", "一单多包"}, {&OrderListSlice::N22, "N22", "拆分订单"}},
        {{&OrderListSlice::N7, "N7", "订单导出--简化"}, {&OrderListSlice::N25, "N25", "订单导出--定制"},
         {&OrderListSlice::N36, "N36", "订单导出--加密"}},
        {{&OrderListSlice::N18, "N18", "录入快递单号"}, {&OrderListSlice::N19, "N19", "单号向下递增"},
         {&OrderListSlice::N20, "N20", "单号向下递减"}, {&OrderListSlice::N28, "N28", "获取大头笔"},
         {&OrderListSlice::N21, "N21", "禁止修改"}},
        {{&OrderListSlice::N38, "N38", "快递追踪"}, {&OrderListSlice::N41, "N41", "快递详情-三方凭证"}},
        {{&OrderListSlice::N29, "N29", "设为已发货"}},
    };
    // The separator goes before each group but the first, so the nine groups get eight lines and
    // the menu neither begins nor ends with one.
    for (int g = 0; g < groups.size(); ++g) {
        if (g > 0)
            PopupMenu2->addSeparator();
        for (const Item& item : groups[g]) {
            QAction* a = PopupMenu2->addAction(QString::fromUtf8(item.text));
            a->setObjectName(QString::fromUtf8(item.name));
            this->*item.action = a;
        }
    }

    // Grid.
    MemTableEh1 = new OrderGridTable(MainWindow);
    MemTableEh1->setObjectName("MemTableEh1");
    // The model must be set before anything is connected to the grid's selection model, since
    // setModel gives the view a new one and earlier connections would stay with the old. The
    // column widths below need the model's columns too.
    DBGridEh1->setModel(MemTableEh1);
    DBGridEh1->setItemDelegate(new PictureDelegate(this, DBGridEh1));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    DBGridEh1->installEventFilter(new GridKeyFilter(this, DBGridEh1));
    // Tab leaves the grid for the page's next control (下载 and the other buttons stay reachable
    // by the keyboard); the arrow keys move between cells.
    DBGridEh1->setTabKeyNavigation(false);
    DBGridEh1->setWordWrap(true);
    DBGridEh1->setAlternatingRowColors(true);
    DBGridEh1->verticalHeader()->show();
    DBGridEh1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGridEh1->horizontalHeader()->setSectionsClickable(true);
    DBGridEh1->horizontalHeader()->setHighlightSections(false);
    // The order menu is opened by DBGridEh1MouseUp when the right button is released, so the
    // view's own context-menu handling is switched off.
    DBGridEh1->setContextMenuPolicy(Qt::NoContextMenu);
    DBGridEh1->viewport()->setMouseTracking(true);
    DBGridEh1->viewport()->installEventFilter(new GridMouseFilter(this, DBGridEh1));
    QFont gridFont(QStringLiteral("宋体"));
    gridFont.setPointSize(9);
    DBGridEh1->setFont(gridFont);
    QFont titleFont(QStringLiteral("MS Sans Serif"));
    titleFont.setPixelSize(vt::ui::scaled(12));
    DBGridEh1->horizontalHeader()->setFont(titleFont);
    // Alternating rows are on, but both colours start the same, so no stripes show until
    // CheckBox2Click changes the second colour.
    QPalette pal = DBGridEh1->palette();
    pal.setColor(QPalette::Base, QColor(249, 249, 251));
    pal.setColor(QPalette::AlternateBase, QColor(249, 249, 251));
    DBGridEh1->palette();
    DBGridEh1->setPalette(pal);
    DBGridEh1->horizontalHeader()->setStyleSheet("QHeaderView::section { background: rgb(238,235,164); }");
    DBGridEh1->verticalHeader()->setStyleSheet("QHeaderView::section { background: rgb(238,235,164); }");
    GridRowHeight = vt::ui::scaled(39);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    for (int i = 0; i < MemTableEh1->columns().size(); ++i)
        DBGridEh1->setColumnWidth(i, vt::ui::scaled(MemTableEh1->columns()[i].width));
    // The time column shows a whole date in the grid's font, whose digits may be wider than the
    // design font's (a saved width still wins).
    const int dateWidth = QFontMetrics(gridFont).horizontalAdvance(QStringLiteral("0000-00-00")) + vt::ui::scaled(12);
    // Column 3 is the time column, the one SetTimeColumn renames. If the date measures 60 pixels
    // and the margin is 12, a column of 65 is widened to 72, while one of 90 keeps its width.
    if (DBGridEh1->columnWidth(3) < dateWidth)
        DBGridEh1->setColumnWidth(3, dateWidth);
    // The grid opens locked; MemTableEh1AfterScroll unlocks it on ordinary rows while
    // ManualNumberEntry is 1.
    SetGridReadOnly(true);
    // A row dragged to a new height gives every row that height (the stored row height).
    QObject::connect(DBGridEh1->verticalHeader(), &QHeaderView::sectionResized, MainWindow, [this](int, int, int size) {
        QHeaderView* rows = DBGridEh1->verticalHeader();
        // Two sources of this signal are not a drag. Fitting rows to their text resizes them one
        // by one, and the first would force its height on the rest; and setting the default size
        // below resizes the rows in turn, which comes back here with a size equal to the default.
        if (FittingRowHeights || size == rows->defaultSectionSize())
            return;
        GridRowHeight = size;
        rows->setDefaultSectionSize(size);
    });
    MainWindow->installEventFilter(new ResizeFilter(this, MainWindow));
    auto* gridView = qobject_cast<OrderGridView*>(DBGridEh1);
    // The grid may have been handed in as another kind of table view; then it has no frozen
    // columns or drawn sort markers, and the rest works without them.
    if (gridView) {
        // The marker is worked out when the title asks for it, straight from TimeMarker and
        // NameMarker. That is why setMarker just stores the value and asks for a repaint.
        gridView->titles()->markerOf = [this](int column) {
            const QString field = MemTableEh1->columns().value(column).field;
            if (column == 3)
                return SortMarker(TimeMarker);
            if (field == QStringLiteral("品名"))
                return SortMarker(NameMarker);
            return SortMarker::None;
        };
        gridView->syncFrozen();
        // The frozen columns are the grid's own cells: clicks, titles and the mouse act the same.
        QTableView* frozen = gridView->frozenView();
        // The frozen columns are a view with a viewport and header of its own, so the tracking,
        // filter and click connections made for the grid have to be made for it again.
        frozen->viewport()->setMouseTracking(true);
        frozen->viewport()->installEventFilter(new GridMouseFilter(this, frozen));
        QObject::connect(frozen, &QTableView::clicked, MainWindow, [this](const QModelIndex& i) { DBGridEh1CellClick(i); });
        QObject::connect(frozen, &QTableView::doubleClicked, MainWindow, [this](const QModelIndex& i) { DBGridEh1DblClick(i); });
        QObject::connect(frozen->horizontalHeader(), &QHeaderView::sectionClicked, MainWindow, [this](int c) { DBGridEh1TitleClick(c); });
    }
    // The flag tells MemTableEh1AfterPost that the edited cell was the waybill number. Edits of
    // other fields reach it without the flag and store nothing there.
    MemTableEh1->afterEdit = [this](int row, const QString& field) {
        if (field == QStringLiteral("快递单号"))
            WaybillNumberTyped = 1;
        MemTableEh1AfterPost(row);
    };

    // Wiring.
    QObject::connect(SpeedButton22, &QToolButton::clicked, MainWindow, [this] { SpeedButton22Click(); });
    QObject::connect(SpeedButton67, &QToolButton::clicked, MainWindow, [this] { SpeedButton67Click(); });
    QObject::connect(Edit22, &QLineEdit::returnPressed, MainWindow, [this] { Edit22KeyDown(); });
    QObject::connect(valueBox, &DropDownComboBox::dropDown, MainWindow, [this] { ComboBox7DropDown(); });
    QObject::connect(valueBox, &DropDownComboBox::closeUp, MainWindow, [this] { ComboBox7CloseUp(); });
    QObject::connect(valueBox, &DropDownComboBox::enterPressed, MainWindow, [this] { ComboBox7KeyDown(); });
    // tabBarClicked also comes for the tab that is already chosen, so clicking it again runs the
    // list again, which a signal for changes would not do. It brings -1 for a click beside the
    // tabs. The index is set before the handler runs, because the handler asks the bar which tab
    // is selected.
    QObject::connect(TabControl2, &QTabBar::tabBarClicked, MainWindow, [this](int i) {
        if (i < 0)
            return;
        TabControl2->setCurrentIndex(i);
        TabControl2Change();
    });
    QObject::connect(TabControl5, &QTabBar::tabBarClicked, MainWindow, [this](int i) {
        if (i < 0)
            return;
        TabControl5->setCurrentIndex(i);
        TabControl5Change();
    });
    QObject::connect(ListBox1, &QListWidget::itemClicked, MainWindow, [this] { ListBox1Click(); });
    QObject::connect(SpeedButton41, &QToolButton::clicked, MainWindow, [this] { SpeedButton41Click(); });
    // clicked comes from the user, not from setChecked; code that changes this box has to call
    // CheckBox39Click itself, as ComboBox7CloseUp does.
    QObject::connect(CheckBox39, &QCheckBox::clicked, MainWindow, [this] { CheckBox39Click(); });
    QObject::connect(Button4, &QPushButton::clicked, MainWindow, [this] { Button4Click(); });
    QObject::connect(SpeedButton25, &QToolButton::clicked, MainWindow, [this] { SpeedButton25Click(); });
    QObject::connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionClicked, MainWindow, [this](int c) { DBGridEh1TitleClick(c); });
    QObject::connect(SpeedButton33, &QToolButton::clicked, MainWindow, [this] { SpeedButton33Click(); });
    QObject::connect(MenuItem1, &QAction::triggered, MainWindow, [this] { MenuItem1Click(); });
    QObject::connect(MenuItem4, &QAction::triggered, MainWindow, [this] { MenuItem4Click(); });
    QObject::connect(MenuItem2, &QAction::triggered, MainWindow, [this] { MenuItem2Click(); });
    QObject::connect(DateTimePicker1, &QDateEdit::dateChanged, MainWindow, [this] { DateTimePicker1Change(); });
    QObject::connect(DateTimePicker2, &QDateEdit::dateChanged, MainWindow, [this] { DateTimePicker2Change(); });
    // Changes made by the user (a pick or typing); values set from code run nothing.
    auto onUserChange = [this](QComboBox* box, void (OrderListSlice::*handler)()) {
        // activated covers a pick from the list and textEdited covers typing; neither comes from
        // setCurrentText or setEditText. ComboBox5 is not editable and has no line edit, hence the
        // test.
        QObject::connect(box, &QComboBox::activated, MainWindow, [this, handler] { (this->*handler)(); });
        if (box->lineEdit())
            QObject::connect(box->lineEdit(), &QLineEdit::textEdited, MainWindow, [this, handler] { (this->*handler)(); });
    };
    onUserChange(ComboBox1, &OrderListSlice::ComboBox1Change);
    // The row-count box shares the handler of the first hour box, as both merely mark the filter
    // as changed.
    onUserChange(ComboBox16, &OrderListSlice::ComboBox1Change);
    onUserChange(ComboBox2, &OrderListSlice::ComboBox2Change);
    onUserChange(ComboBox3, &OrderListSlice::ComboBox3Change);
    onUserChange(ComboBox4, &OrderListSlice::ComboBox4Change);
    onUserChange(ComboBox5, &OrderListSlice::ComboBox5Change);
    QObject::connect(CheckBox1, &QCheckBox::clicked, MainWindow, [this] { CheckBox1Click(); });
    QObject::connect(DBGridEh1, &QTableView::clicked, MainWindow, [this](const QModelIndex& i) { DBGridEh1CellClick(i); });
    QObject::connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, MainWindow, [this] { MemTableEh1AfterScroll(); });
    // The list's current order follows the grid's cursor, by key (not while the grid is refilled).
    QObject::connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, MainWindow,
                     [this](const QModelIndex& current) {
                         // FillGridTable hands the list its current order itself at the end, so
                         // the passing states of a refill must not reach the list. An invalid
                         // index becomes key 0, which stands for no current order.
                         if (!FillingGrid)
                             List->setCurrentId(current.isValid() ? MemTableEh1->rowId(current.row()) : 0);
                     });
    // The grid follows the list: replaced rows are shown, keeping the current order by its key;
    // the default list opened at the start is shown by the first OpenGridTable.
    QObject::connect(List.get(), &vt::orderlist::OrderList::rowsReplaced, DBGridEh1, [this] {
        if (!OrderListJustOpened)
            FillGridTable();
    });
    // An order made current elsewhere becomes the grid's current row; a row the grid made current
    // itself (the seller's choice, or a refill) is there already.
    QObject::connect(List.get(), &vt::orderlist::OrderList::currentChanged, DBGridEh1, [this](qint64 id) {
        // During a refill the grid's rows and the list's key may not match yet, and before the
        // first OpenGridTable the grid does not show the list.
        if (FillingGrid || OrderListJustOpened)
            return;
        const QModelIndex cur = DBGridEh1->currentIndex();
        const int row = id != 0 ? MemTableEh1->rowOfId(id) : -1;
        if (row < 0) {
            // Key 0 clears the grid's cursor. A key that is set but not among the grid's rows
            // leaves the cursor where it is.
            if (id == 0 && cur.isValid()) {
                // The current index and the selection are separate states of a selection model, so
                // both are cleared.
                DBGridEh1->setCurrentIndex(QModelIndex());
                DBGridEh1->selectionModel()->clearSelection();
            }
            return;
        }
        // This test ends the round trip: a move in the grid sets the list's current order, the
        // list answers with currentChanged, and the grid finds itself on that row already. Without
        // a current cell the cursor goes to column 1.
        if (!cur.isValid() || cur.row() != row)
            DBGridEh1->setCurrentIndex(MemTableEh1->index(row, cur.isValid() ? cur.column() : 1));
    });
    // Values written to an order by its key show in the grid's copy of it too.
    QObject::connect(List.get(), &vt::orderlist::OrderList::valuesShown, DBGridEh1,
                     [this](qint64 id, const QList<QPair<QString, QVariant>>& values) {
                         // GridRowOf counts from 1 and gives 0 for an order the grid does not
                         // show, so the condition is also the check that there is a row to write
                         // to.
                         if (const int r = GridRowOf(id))
                             SetGridValues(r, values);
                     });
    QObject::connect(CheckBox2, &QCheckBox::clicked, MainWindow, [this] { CheckBox2Click(); });
    QObject::connect(CheckBox4, &QCheckBox::clicked, MainWindow, [this] { CheckBox4Click(); });
    QObject::connect(SpeedButton61, &QToolButton::clicked, MainWindow, [this] { SpeedButton61Click(); });
    QObject::connect(SpeedButton74, &QToolButton::clicked, MainWindow, [this] { SpeedButton74Click(); });
    QObject::connect(SpeedButton75, &QToolButton::clicked, MainWindow, [this] { SpeedButton75Click(); });
    QObject::connect(SpeedButton29, &QToolButton::clicked, MainWindow, [this] { SpeedButton29Click(); });
    QObject::connect(SpeedButton17, &QToolButton::clicked, MainWindow, [this] { SpeedButton17Click(); });
    QObject::connect(SpeedButton65, &QToolButton::clicked, MainWindow, [this] { SpeedButton65Click(); });
    QObject::connect(DBGridEh1, &QTableView::doubleClicked, MainWindow, [this](const QModelIndex& i) { DBGridEh1DblClick(i); });
    PrepareListReads();
}

// ---- list statement ----

QString OrderListSlice::BuildTimeClause(const QString& column) const
{
    // The range runs from the first date with ComboBox1 and ComboBox2 as hour and minute to the
    // second date with ComboBox3 and ComboBox4. The caller chooses the column the range applies
    // to.
    return timeClause(column, DateTimePicker1->date(), ComboBox1->currentText(), ComboBox2->currentText(),
                      DateTimePicker2->date(), ComboBox3->currentText(), ComboBox4->currentText());
}

void OrderListSlice::SetTimeColumn(const QString& status)
{
    if (!MemTableEh1)
        return;
    // Orders waiting for dispatch show the time of payment, those in another state the time of
    // creation. The field also decides about sorting: DBGridEh1TitleClick sorts by this column
    // only while it holds paytime.
    if (status == QStringLiteral("等待发货"))
        MemTableEh1->setColumnField(3, QStringLiteral("paytime"), QStringLiteral("时间"));
    else
        MemTableEh1->setColumnField(3, QStringLiteral("creatime"), QStringLiteral("创建时间"));
}

// Tells whether a second connection may take over a write. It needs a path to open the same file,
// and the window's connection must not be inside a transaction, whose locks and unfinished changes
// the second one would run into.
bool OrderListSlice::WorkingFileFree()
{
    return ADOConnection2.isOpen() && !ADOConnection2.path().isEmpty() && !ADOConnection2.inTransaction();
}

void OrderListSlice::FillGridTable()
{
    // Refills the grid from ADOQuery1 and puts the cursor back by the order's key rather than by
    // row number, since the same row may hold another order after a read.
    if (!MemTableEh1)
        return;
    // An open editor belongs to a row that is about to be replaced, so its value is written first.
    PostGridEdit();
    // The current order by its key, as the list keeps it; none when the list showed rows but no
    // order was current (it left the list at an earlier read).
    const QModelIndex was = DBGridEh1->currentIndex();
    const qint64 currentId = List->currentId();
    // Taken before open replaces the rows; afterwards the question whether the grid showed
    // something before can no longer be answered.
    const bool shownRows = MemTableEh1->active() && MemTableEh1->recordCount() > 0;
    // An invalid index has column -1, which would make the new index invalid as well.
    const int col = qMax(0, was.column());
    MemTableEh1->Pictures->setFolder(ProgramFolder);
    // While this is set, the handlers connected to the grid's cursor and to the list's
    // currentChanged stand still.
    FillingGrid = true;
    // The destructor clears the flag on each way out, an exception included. Left set, it would
    // cut the grid's cursor off from the list for good.
    struct Filled {
        OrderListSlice* s;
        ~Filled() { s->FillingGrid = false; }
    } filled{this};
    MemTableEh1->open(ADOQuery1);
    // The select-all box sits right of the record-number column, which widens with its digits.
    const int digits = QString::number(MemTableEh1->recordCount()).size();
    // With 250 records there are three digits: the column gets 3 * 5 + 16 = 31 and the spacer 3 *
    // 5 + 20 = 35 before scaling, so the box keeps 4 to the right of the column at each digit
    // count.
    DBGridEh1->verticalHeader()->setFixedWidth(vt::ui::scaled(digits * 5 + 16));
    if (auto* bar = static_cast<QHBoxLayout*>(GridBar->layout()); bar && bar->itemAt(0)->spacerItem()) {
        bar->itemAt(0)->spacerItem()->changeSize(vt::ui::scaled(digits * 5 + 20), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // A changed spacer does not make its layout recompute by itself, so the layout is
        // invalidated and activated by hand.
        bar->invalidate();
        bar->activate();
    }
    // Row numbers from before the refill mean nothing now. Zero makes the next click refresh the
    // order details even if it hits the same row number.
    LastClickRow = 0;
    // Three cases: a current key gives its row, or -1 if the order has left the list; no key and
    // no rows before gives the first row; no key although rows were shown gives none, so the
    // cursor does not jump to an order that was not chosen.
    int row = -1;
    if (currentId != 0)
        row = MemTableEh1->rowOfId(currentId);
    else if (!shownRows && MemTableEh1->recordCount() > 0)
        row = 0;
    if (row >= 0) {
        DBGridEh1->setCurrentIndex(MemTableEh1->index(row, col));
        // The dataset counts its records from 1 and the grid its rows from 0, so row 4 is record
        // 5. The dataset is moved only if it stands elsewhere.
        if (ADOQuery1.active() && ADOQuery1.recNo() != row + 1)
            ADOQuery1.moveTo(row + 1);
    } else {
        DBGridEh1->setCurrentIndex(QModelIndex());
        DBGridEh1->selectionModel()->clearSelection();
    }
    // The cursor handler was held back during the refill, so the list learns its current order
    // here, including that there is none.
    List->setCurrentId(row >= 0 ? MemTableEh1->rowId(row) : 0);
    // A list that starts on its first row offers the way to the end again.
    if (row == 0 && SpeedButton74 && SpeedButton75) {
        SpeedButton74->hide();
        SpeedButton75->show();
    }
}

int OrderListSlice::GridRowCount() const { return MemTableEh1 ? MemTableEh1->recordCount() : 0; }

qint64 OrderListSlice::GridRowId(int rec) const
{
    // Record numbers run from 1 to GridRowCount, model rows from 0. A number outside that range
    // gives 0, the key that stands for no order.
    return rec >= 1 && rec <= GridRowCount() ? MemTableEh1->rowId(rec - 1) : 0;
}

QVariant OrderListSlice::GridValue(int rec, const QString& field) const
{
    return rec >= 1 && rec <= GridRowCount() ? MemTableEh1->value(rec - 1, field) : QVariant();
}

// rowOfId gives -1 for an unknown key, so adding 1 yields 0 for not shown and otherwise a record
// number that the other Grid methods take.
int OrderListSlice::GridRowOf(qint64 id) const { return MemTableEh1 && id ? MemTableEh1->rowOfId(id) + 1 : 0; }

void OrderListSlice::SetGridValues(int rec, const QList<QPair<QString, QVariant>>& values)
{
    if (rec < 1 || rec > GridRowCount())
        return;
    for (const auto& v : values)
        MemTableEh1->setValue(rec - 1, v.first, v.second);
    // The row is announced as a whole once its values are in. Without columns the last index would
    // be -1, so 0 stands in for it.
    const int c = MemTableEh1->columnCount() - 1;
    emit MemTableEh1->dataChanged(MemTableEh1->index(rec - 1, 0), MemTableEh1->index(rec - 1, c < 0 ? 0 : c));
}

void OrderListSlice::MoveGridTo(int rec)
{
    if (!DBGridEh1 || rec < 1 || rec > GridRowCount())
        return;
    const QModelIndex cur = DBGridEh1->currentIndex();
    // The cursor keeps its column, or takes column 1 when there was none. Moving it also changes
    // the list's current order through the selection model's signal.
    DBGridEh1->setCurrentIndex(MemTableEh1->index(rec - 1, cur.isValid() ? cur.column() : 1));
}

bool OrderListSlice::MoveGridToCell(int rec, const QString& field)
{
    // Without a table the column is -1, which the overload below refuses, so the caller gets false
    // instead of a moved cursor.
    return MoveGridToCell(rec, MemTableEh1 ? MemTableEh1->columnOf(field) : -1);
}

bool OrderListSlice::MoveGridToCell(int rec, int column)
{
    if (!DBGridEh1 || column < 0 || rec < 1 || rec > GridRowCount())
        return false;
    DBGridEh1->setCurrentIndex(MemTableEh1->index(rec - 1, column));
    return true;
}

void OrderListSlice::StopGridPictures()
{
    if (MemTableEh1 && MemTableEh1->Pictures)
        MemTableEh1->Pictures->stop();
}

// The counterpart of MoveGridTo: the current row counted from 1, or 0 when the grid is empty or
// has no cursor.
int OrderListSlice::GridRecNo() const
{
    if (!MemTableEh1 || MemTableEh1->recordCount() == 0)
        return 0;
    const QModelIndex i = DBGridEh1->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void OrderListSlice::PostGridEdit()
{
    if (!DBGridEh1)
        return;
    // PictureDelegate declares no Q_OBJECT, so qobject_cast cannot be used for it. A grid with
    // another delegate has no list of open editors, and nothing is written.
    if (auto* d = dynamic_cast<PictureDelegate*>(DBGridEh1->itemDelegate()))
        d->commitEditors();
}

// Clears both sides of the field filter, the text in the box and the clause the list keeps;
// clearing one alone would let them disagree. It does not run the list.
void OrderListSlice::ResetListState()
{
    if (ComboBox7)
        ComboBox7->setEditText(kAll);
    List->clearFieldFilter();
}

// Serves both 查询 and 搜索. SearchText decides: filled by SpeedButton67Click, it asks for the general
// search, and empty it asks for the field filter. Input is checked first, then the status and time
// clauses are stored, and only then is the statement put together from them and run.
void OrderListSlice::SpeedButton22Click()
{
    FilterChanged = 0;
    const QString value = ComboBox7->currentText().trimmed();
    ComboBox7->setEditText(value);
    const QString field = ComboBox6->currentText();
    if (SearchText.isEmpty() && value != kAll) {
        if (isNumberField(field) && !numberValueValid(value)) {
            vt::ui::showMessage(QStringLiteral("此项必须输入有效的数字！"));
            return;
        }
        const QString problem = filterValueProblem(field, value);
        if (!problem.isEmpty()) {
            vt::ui::showMessage(problem);
            return;
        }
    }
    if (!SearchText.isEmpty()) {
        const QString problem = searchTextProblem(SearchText);
        if (!problem.isEmpty()) {
            // The text is dropped on refusal as well; if it stayed, the next press of 查询 would be
            // taken for a search.
            SearchText.clear();
            vt::ui::showMessage(problem);
            return;
        }
    }
    // Editors are closed before the list is read again, so a value still being typed is written to
    // the row it belongs to.
    PostGridEdit();
    const QString status = ComboBox5->currentText();
    SetTimeColumn(status);
    // The clauses go into the list's condition before a statement is taken from it. The status
    // also picks the column for the time range, as it did for the column shown.
    List->setStatus(statusClause(status));
    List->setTime(BuildTimeClause(timeColumnFor(status)));

    QString statement;
    if (value != kAll && SearchText.isEmpty()) {
        // The flag's number is its place in the value list (红旗 1 ... 紫旗 5), also when the
        // name was typed without opening the list.
        int flag = flagNames().indexOf(value) + 1;
        // 绿旗 has index 2 and gives 3 without the value list. A value that is no flag name gives -1
        // + 1 = 0 and takes its position in ComboBox7 instead, which is -1 for a text that is not
        // listed there.
        if (flag == 0)
            flag = ComboBox7->findText(value);
        List->setFieldFilter(fieldFilter(field, value, flag));
        statement = List->condition().statement();
    } else {
        if (!SearchText.isEmpty()) {
            try {
                // Before the search, the ticked orders of the chosen time and status range lose
                // their tick, so none of them turns up ticked in the result. Rows with another gid
                // than 1 are left alone.
                ADOConnection2.exec(QStringLiteral("update shou set gid=0 where gid=1 and ") + List->condition().timeClause()
                                    + List->condition().statusClause());
            } catch (const vt::db::DbError& e) {
                SearchText.clear();
                showDatabaseError(QStringLiteral("清除勾选失败。"), e);
                return;
            }
            // The general search keeps the time, status and sort clauses but takes neither the tab
            // nor the field filter. It is built as text before the tab and the filter are reset
            // below, so the reset does not change it.
            const ListCondition& c = List->condition();
            statement = wholeOrderHead() + c.timeClause() + c.statusClause() + QStringLiteral(" and ")
                + searchCondition(SearchText) + ')' + c.sortClause();
            // Setting the index from code runs no command, as the handler is tied to clicks; the
            // list's tab clause is therefore emptied separately.
            TabControl2->setCurrentIndex(0);
            List->setTab(QString());
        }
        ResetListState();
        // For 全部 the statement is taken after ResetListState, so that it no longer contains the
        // field filter just cleared.
        if (SearchText.isEmpty())
            statement = List->condition().statement();
        // The search text serves one run; the next press of 查询 goes by the field filter again.
        SearchText.clear();
    }
    RunOrderList(statement, true);
}

// The Enter key in the search box searches, in the field-value box it queries.
void OrderListSlice::Edit22KeyDown() { SpeedButton67->click(); }
// Going through the button keeps key and mouse on one path, and a disabled button ignores the key
// too.
void OrderListSlice::ComboBox7KeyDown() { SpeedButton22->click(); }

void OrderListSlice::SpeedButton67Click()
{
    // With an empty search box SearchText stays empty, and the click below runs as a plain
    // field-filter query.
    SearchText = Edit22->text();
    SpeedButton22->click();
}

void OrderListSlice::TabControl2Change()
{
    const int index = selectedTab(TabControl2);
    if (index < 0)
        return;
    // The other bar gives up its choice first, as the list has one tab clause, which the next line
    // overwrites.
    setTabNone(TabControl5);
    List->setTab(statusTabClause(index));
    // The statement is rebuilt after the new tab clause is stored; taken before that, it would
    // still be the one of the former tab.
    RebuildListStatement();
    RunOrderList(List->condition().statement(), false);
}

void OrderListSlice::TabControl5Change()
{
    const int index = selectedTab(TabControl5);
    if (index < 0)
        return;
    setTabNone(TabControl2);
    List->setTab(deliveryTabClause(index));
    RebuildListStatement();
    RunOrderList(List->condition().statement(), false);
}

void OrderListSlice::TabControlc5()
{
    // Setting the index runs no handler, so the Change method is called directly after it.
    TabControl5->setCurrentIndex(0);
    TabControl5Change();
}

// ---- value list of the field filter ----

void OrderListSlice::ComboBox7DropDown()
{
    const QString field = ComboBox6->currentText();
    // The positions in this list carry meaning. 全部 is entry 0, and ComboBox7CloseUp opens its
    // panels by index: 1 for a number field, 2 for 买家留言 and the last entry for province and area.
    // Entries added here have to respect that.
    QStringList items{kAll};
    SettingsSlice* settings = settingsSlice();
    auto comboItems = [](const QComboBox* c) {
        QStringList l;
        if (c)
            for (int i = 0; i < c->count(); ++i)
                l << c->itemText(i);
        return l;
    };
    if (field.contains(QStringLiteral("快递单号"))) {
        items << QStringLiteral("空") << QStringLiteral("非空");
    } else if (field.contains(QStringLiteral("店铺"))) {
        if (ADOTable1.active()) {
            // ADOTable1 is shared and the loop moves its cursor, so the record number is kept and
            // restored.
            const int rec = ADOTable1.recNo();
            for (ADOTable1.first(); !ADOTable1.eof(); ADOTable1.next())
                items << ADOTable1.asString(QStringLiteral("用户名"));
            ADOTable1.moveTo(rec);
        }
    } else if (field.contains(QStringLiteral("快递类别"))) {
        const QStringList captions = CourierCaptions();
        for (int i = 0; i < captions.size(); ++i) {
            const QString& c = captions[i];
            // Ordinary couriers are offered by the gname stored for them in report, each name
            // once. Captions with 快运 or 包裹 are offered as they are.
            if (!c.contains(QStringLiteral("快运")) && !c.contains(QStringLiteral("包裹"))) {
                QString gname;
                try {
                    // If the lookup fails or finds nothing, gname stays empty and this caption
                    // adds no entry, while the others are still listed.
                    gname = ADOConnection2.scalar(QStringLiteral("select gname from report where name=:n"), {{":n", c}}).toString();
                } catch (const vt::db::DbError&) {
                }
                if (!gname.isEmpty() && !items.contains(gname))
                    items << gname;
            } else {
                items << c;
                // A freight service stays apart from the express carrier of the same name.
                for (int j = 0; j < i; ++j) {
                    // Example: 甲乙快递 with the gname 甲乙 comes first and 甲乙快运 later. Both begin
                    // alike, so the entry 甲乙, which is part of the earlier caption, becomes 甲乙快递.
                    // Left as 甲乙, it would match the freight service as well.
                    if (vt::text::gbkLeft(captions[j], 4) != vt::text::gbkLeft(c, 4))
                        continue;
                    for (QString& e : items)
                        if (e != kAll && captions[j].contains(e))
                            e = captions[j];
                }
            }
        }
    } else if (field.contains(QStringLiteral("到达省份"))) {
        // 自定义 has to be the last entry here, since ComboBox7CloseUp recognises it by count() - 1.
        items << comboItems(settings ? settings->ComboBox10 : nullptr) << QStringLiteral("自定义");
    } else if (field.contains(QStringLiteral("抵达区域"))) {
        items << comboItems(settings ? settings->ComboBox22 : nullptr) << QStringLiteral("自定义");
    } else if (field == QStringLiteral("旗帜")) {
        items << flagNames();
    } else if (isNumberField(field)) {
        items << QStringLiteral("自定义");
    } else if (field == QStringLiteral("买家留言")) {
        items << QStringLiteral("非空") << QStringLiteral("指定快递");
    }
    // Clearing an editable box also clears its text, so what the user had typed is kept and put
    // back once the entries are in. A text that is not in the list gives index -1 and still stays
    // in the box.
    const QString text = ComboBox7->currentText();
    // Refilling would otherwise send index and text changes as if a value had been chosen.
    const QSignalBlocker block(ComboBox7);
    ComboBox7->clear();
    ComboBox7->addItems(items);
    const int at = items.indexOf(text);
    ComboBox7->setCurrentIndex(at);
    ComboBox7->setEditText(text);
}

void OrderListSlice::ComboBox7CloseUp()
{
    const QString field = ComboBox6->currentText();
    const int index = ComboBox7->currentIndex();
    // The test for an index above 0 keeps a list that holds 全部 alone from counting its single
    // entry as 自定义.
    if ((field.contains(QStringLiteral("到达省份")) || field.contains(QStringLiteral("抵达区域")))
        && index == ComboBox7->count() - 1 && index > 0) {
        SettingsSlice* settings = settingsSlice();
        if (QWidget* panel = settings ? settings->Panel16 : nullptr) {
            const bool area = field.contains(QStringLiteral("抵达区域"));
            // The area controls share the panel with the province boxes and are shown just when
            // 抵达区域 is the chosen field.
            for (QWidget* w : {static_cast<QWidget*>(settings->CheckBox50), static_cast<QWidget*>(settings->Edit24),
                               static_cast<QWidget*>(settings->ComboBox22)})
                if (w)
                    w->setVisible(area);
            // The panel opens in its starting state, with no province ticked and the first entry
            // in both boxes, instead of showing an earlier choice.
            for (QCheckBox* box : settings->ProvinceBoxes)
                box->setChecked(false);
            for (QComboBox* c : {settings->ComboBox10, settings->ComboBox22})
                if (c && c->count() > 0)
                    c->setCurrentIndex(0);
            // The grid's corner is translated into the coordinates of the panel's own parent,
            // because move counts from there.
            panel->move(DBGridEh1->mapTo(panel->parentWidget() ? panel->parentWidget() : MainWindow, QPoint(0, 0)));
            panel->raise();
            panel->show();
        }
    } else if (isNumberField(field) && index == 1) {
        // setChecked sends no clicked signal, so the handler is called by hand to empty and
        // disable the second comparison.
        CheckBox39->setChecked(false);
        CheckBox39Click();
        // The panel takes its horizontal place from the grid and sits at the very top of the page.
        Panel17->move(DBGridEh1->mapTo(OrderPageLayout->parentWidget(), QPoint(0, 0)).x(), 0);
        Panel17->raise();
        Panel17->show();
    } else if (field == QStringLiteral("买家留言") && index == 2) {
        ListBox1->clear();
        try {
            ADOQuery3.close();
            ADOQuery3.setSql(QStringLiteral("select gname from report where [index]>-1"));
            ADOQuery3.open();
            for (ADOQuery3.first(); !ADOQuery3.eof(); ADOQuery3.next()) {
                const QString g = ADOQuery3.asString(QStringLiteral("gname"));
                // The leading 含 is for display; ListBox1Click cuts off exactly one character. The
                // entry 含EMS/ems/特快专递 thus puts EMS/ems/特快专递 into the value box. A longer prefix
                // would need a change there too.
                QString entry = QStringLiteral("含") + g;
                if (g == QStringLiteral("EMS"))
                    entry += QStringLiteral("/ems/特快专递");
                else if (g == QStringLiteral("邮政"))
                    entry += QStringLiteral("邮局");
                ListBox1->addItem(entry);
            }
            ADOQuery3.close();
        } catch (const vt::db::DbError& e) {
            showDatabaseError(QStringLiteral("读取快递列表失败。"), e);
        }
        Panel20->move(DBGridEh1->mapTo(OrderPageLayout->parentWidget(), QPoint(0, 0)).x(), vt::ui::scaled(5));
        Panel20->raise();
        Panel20->show();
    }
}

void OrderListSlice::ListBox1Click()
{
    Panel20->hide();
    // The choice just fills the value box; the list runs when 查询 is pressed.
    if (QListWidgetItem* item = ListBox1->currentItem())
        ComboBox7->setEditText(item->text().mid(1));
}

void OrderListSlice::SpeedButton41Click()
{
    Panel20->hide();
}

// Keeps the second comparison consistent with its tick: without it the operator and the number are
// emptied and locked, with it they are open and an unset operator becomes the first, which is >.
void OrderListSlice::CheckBox39Click()
{
    const bool on = CheckBox39->isChecked();
    if (!on) {
        ComboBox9->setCurrentIndex(-1);
        Edit14->clear();
    } else if (ComboBox9->currentIndex() < 0) {
        ComboBox9->setCurrentIndex(0);
    }
    ComboBox9->setEnabled(on);
    Edit14->setEnabled(on);
}

void OrderListSlice::Button4Click()
{
    const QString badNumber = QStringLiteral("输入内容必须是数字！");
    const QString v1 = Edit13->text();
    if (!isWholeNumber(v1))
        vt::ui::showMessage(badNumber);
    const bool second = CheckBox39->isChecked();
    if (second && !isWholeNumber(Edit14->text()))
        vt::ui::showMessage(badNumber);
    // The panel's comparisons are joined into one text in the value box, which SpeedButton22Click
    // later reads like a typed value. Nothing is queried here.
    ComboBox7->setEditText(numberPanelValue(ComboBox8->currentText(), v1, second, ComboBox9->currentText(),
                                            Edit14->text(), ComboBox7->currentText()));
    Panel17->hide();
}

void OrderListSlice::SpeedButton25Click()
{
    // Closing by × drops the field filter as well as the panel. The list shown stays until the
    // next query.
    ResetListState();
    Panel17->hide();
}

void OrderListSlice::SpeedButton24Click()
{
    ResetListState();
    if (SettingsSlice* settings = settingsSlice(); settings && settings->Panel16)
        settings->Panel16->hide();
}

// ---- sort ----

namespace {
// The numbers are stored in TimeMarker and NameMarker and cast to SortMarker by the title's
// markerOf function, so they have to agree with that type.
enum Marker { None = 0, Ascending = 1, Descending = 2 };
// The marker is passed by reference, so one function serves both sort columns. The header's
// viewport is repainted because nothing else would make it ask for the marker again.
void setMarker(QWidget* grid, int& marker, int m)
{
    marker = m;
    if (auto* view = qobject_cast<QTableView*>(grid))
        view->horizontalHeader()->viewport()->update();
}
} // namespace

void OrderListSlice::DBGridEh1TitleClick(int column)
{
    const QString field = MemTableEh1->columns().value(column).field;
    Sort s;
    if (column == 3 && field == QStringLiteral("paytime")) {
        // A first click on the time title sorts newest first, and the next one turns it round. The
        // name column below starts the other way, ascending first.
        if (TimeMarker == Descending) {
            setMarker(DBGridEh1, TimeMarker, Ascending);
            s = Sort::TimeAsc;
            List->setTimeOrder(1);
        } else {
            setMarker(DBGridEh1, TimeMarker, Descending);
            s = Sort::TimeDesc;
            List->setTimeOrder(0);
        }
    } else if (field == QStringLiteral("品名")) {
        if (NameMarker == Ascending) {
            setMarker(DBGridEh1, NameMarker, Descending);
            s = Sort::ContentsDesc;
        } else {
            setMarker(DBGridEh1, NameMarker, Ascending);
            s = Sort::ContentsAsc;
        }
    } else {
        // Other titles do not sort, and neither does the time column while it shows creatime.
        return;
    }
    // The sort clause is stored first and the statement read after it, so the run uses the new
    // order.
    List->setSort(sortClause(s));
    RunOrderList(List->condition().statement(), true);
}

void OrderListSlice::SpeedButton33Click()
{
    PopupMenu4->popup(SpeedButton33->mapToGlobal(QPoint(0, SpeedButton33->height())));
}

void OrderListSlice::MenuItem1Click()
{
    setMarker(DBGridEh1, NameMarker, Ascending);
    List->setSort(sortClause(Sort::ContentsAsc));
    RunOrderList(List->condition().statement(), true);
}

// Does what the menu's 时间正序 does to the time marker, sort clause and time order, but leaves
// running the list to the caller.
void OrderListSlice::SetTimeAscending()
{
    setMarker(DBGridEh1, TimeMarker, Ascending);
    List->setSort(sortClause(Sort::TimeAsc));
    List->setTimeOrder(1);
}

void OrderListSlice::RebuildListStatement()
{
    List->rebuildStatement();
}

void OrderListSlice::MenuItem4Click()
{
    setMarker(DBGridEh1, TimeMarker, Ascending);
    setMarker(DBGridEh1, NameMarker, None);
    List->setSort(sortClause(Sort::TimeAsc));
    // The time order is kept beside the sort clause, 1 for ascending and 0 for descending; the
    // places that sort by time set both together.
    List->setTimeOrder(1);
    RunOrderList(List->condition().statement(), true);
}

void OrderListSlice::MenuItem2Click()
{
    setMarker(DBGridEh1, TimeMarker, Descending);
    List->setSort(sortClause(Sort::TimeDesc));
    List->setTimeOrder(0);
    RunOrderList(List->condition().statement(), true);
}

// ---- change flags ----

namespace {
// Changing a filter control runs no query. It marks the filter as changed until SpeedButton22Click
// sets FilterChanged back, and asks for a full download through the other two flags.
void markChanged(OrderListSlice* f)
{
    f->ForceFullDownload = 1;
    f->FullRequestPending = 1;
    f->FilterChanged = 1;
}
} // namespace

void OrderListSlice::DateTimePicker1Change() { markChanged(this); }
void OrderListSlice::ComboBox1Change() { markChanged(this); }
void OrderListSlice::ComboBox2Change() { markChanged(this); }
void OrderListSlice::DateTimePicker2Change() { markChanged(this); }
void OrderListSlice::ComboBox3Change() { markChanged(this); }
void OrderListSlice::ComboBox4Change() { markChanged(this); }
void OrderListSlice::ComboBox5Change() { markChanged(this); }

// ---- ticks ----

void OrderListSlice::CheckBox1Click()
{
    // An open editor is committed first, so its value is written before the ticks change the rows.
    PostGridEdit();
    const int v = CheckBox1->isChecked() ? 1 : 0;
    const QString n = ComboBox16->currentText().trimmed();
    // The rows the seller sees, and with a count the first of them in the order shown.
    QString rows = List->shownCondition();
    // -1 means no limit and is what TicksAsPressed expects for 全部; a typed number has to be zero
    // or more.
    int count = -1;
    if (n != kAll) {
        bool ok = false;
        count = n.toInt(&ok);
        if (!ok || count < 0) {
            vt::ui::showError(QStringLiteral("“%1”不是有效的整数值。").arg(n));
            return;
        }
        // The count must pick the same orders as the list shows first, so the inner select repeats
        // the shown condition and the shown sort. With 50 the clause reads id in (select top 50 id
        // from shou where gid<2 and ...), and gid<2 keeps further lines of an order from using up
        // the count.
        rows = QStringLiteral("id in (select top %1 id from shou where gid<2 and ").arg(count) + List->shownCondition()
            + List->shownSort() + ')';
    }
    // A press while the ticks of the last are written follows it, on the rows the seller saw.
    AfterTicks([this, v, rows, count] { TickAll(v, rows, count); });
}

QVector<qint64> OrderListSlice::TicksAsPressed(int value, int count) const
{
    // The write's rows as the list holds them: the first count orders that are no further line,
    // in list order; of them those whose tick changes.
    QVector<qint64> ids;
    const vt::db::Dataset& rows = List->rows();
    // Without an open list or without one of the two columns nothing can be foretold, and no order
    // is shown as ticked in advance.
    const int idField = rows.active() ? rows.fieldIndex(QStringLiteral("id")) : -1;
    const int gidField = rows.active() ? rows.fieldIndex(QStringLiteral("gid")) : -1;
    if (idField < 0 || gidField < 0)
        return ids;
    int orders = 0;
    // With value 1 and count 2, take rows with gid 1, a further line, 0 and 0. The first counts
    // but is ticked already, the further line is passed over, the third counts and gives its id,
    // and the loop ends before the fourth. Ticked orders count towards the limit just as they do
    // in the select.
    for (int r = 1; r <= rows.recordCount() && (count < 0 || orders < count); ++r) {
        const int gid = rows.valueAt(r, gidField).toInt();
        if (vt::orderlist::OrderList::isFurtherLine(gid))
            continue;
        ++orders;
        if (gid == 1 - value)
            ids.append(rows.valueAt(r, idField).toLongLong());
    }
    return ids;
}

void OrderListSlice::ShowStoredTicks(int value, const QVector<qint64>& pressed, const QVector<qint64>& changed)
{
    // The orders shown as pressed that the write did not change show their tick as stored (a
    // merge or tick of another machine meanwhile); those gone show it as before the press.
    const QSet<qint64> written(changed.begin(), changed.end());
    QSet<qint64> missed;
    for (const qint64 id : pressed)
        if (!written.contains(id))
            missed.insert(id);
    // Leaving here also keeps the query below from being built with an empty in ().
    if (missed.isEmpty())
        return;
    QStringList keys;
    for (const qint64 id : missed)
        keys << QString::number(id);
    // The keys are grouped by their stored gid, so that ShowTicks runs once for each value instead
    // of once for each order.
    QHash<int, QVector<qint64>> stored;
    try {
        vt::db::Dataset q(&ADOConnection2);
        q.setSql(QStringLiteral("select id,gid from shou where id in (") + keys.join(',') + ')');
        q.open();
        for (int r = 1; r <= q.recordCount(); ++r) {
            const qint64 id = q.valueAt(r, 0).toLongLong();
            stored[q.valueAt(r, 1).toInt()].append(id);
            // What remains in missed after the loop was not found in the table. If the query
            // fails, whatever was not read remains too and is shown as it was before the press.
            missed.remove(id);
        }
    } catch (const vt::db::DbError&) {
    }
    stored[1 - value].append(QVector<qint64>(missed.begin(), missed.end()));
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        ShowTicks(it.key(), it.value());
}

QVector<qint64> OrderListSlice::WriteAllTicks(vt::db::Connection& c, int value, const QString& rowsClause)
{
    // Only the rows whose tick changes are written, by one statement that names them.
    const QString write =
        QStringLiteral("update shou set gid=%1 where gid=%2 and ").arg(value).arg(1 - value) + rowsClause + QStringLiteral(" returning id");
    std::optional<vt::db::Transaction> t;
    // Inside a transaction of the caller the write joins it and the commit is left to the caller;
    // otherwise it gets one of its own.
    if (!c.inTransaction())
        t.emplace(c);
    QVector<qint64> ids;
    {
        // The inner block ends the dataset before the transaction is committed.
        vt::db::Dataset q(&c);
        q.setSql(write);
        q.open();
        ids.reserve(q.recordCount());
        for (int r = 1; r <= q.recordCount(); ++r)
            ids.append(q.valueAt(r, 0).toLongLong());
    }
    if (t)
        t->commit();
    return ids;
}

// Writes the ticks either at once on the window's connection or on a worker thread with its own.
// The first way serves calls from another thread, a file that is not free for a second connection,
// and a page without a notifier to report back to.
void OrderListSlice::TickAll(int value, const QString& rowsClause, int count)
{
    const bool gui = qApp && QThread::currentThread() == qApp->thread();
    if (!gui || !WorkingFileFree() || !ListNotifier) {
        QVector<qint64> changed;
        try {
            changed = WriteAllTicks(ADOConnection2, value, rowsClause);
        } catch (const vt::db::DbError& e) {
            showDatabaseError(QStringLiteral("勾选订单失败。"), e);
            return;
        }
        ShowTicks(value, changed);
        return;
    }
    // The write runs on a connection of its own; the window goes on taking input meanwhile.
    TickRun.emplace();
    // The worker holds a reference into TickRun, so TickRun must stay in place until the thread
    // has ended. TickAllLanded resets it only then, and AfterTicks keeps a further press from
    // replacing it.
    TickWrite& run = *TickRun;
    run.value = value;
    run.path = ADOConnection2.path();
    // No exception may leave a thread's function, so a database failure is stored in the run and
    // reported by TickAllLanded. Opening the connection inside the function keeps it on the thread
    // that uses it.
    run.worker.reset(QThread::create([&run, rowsClause] {
        try {
            vt::db::Connection c;
            QString why;
            if (!c.open(run.path, &why))
                throw vt::db::DbError(QStringLiteral("打开订单数据库失败。"), why);
            run.changed = WriteAllTicks(c, run.value, rowsClause);
        } catch (const vt::db::DbError& e) {
            run.error = e;
        }
    }));
    // Connected before the thread starts, so its end cannot be missed. The notifier is the context
    // object, which makes the landing run on the notifier's thread and not on the worker's.
    QObject::connect(run.worker.get(), &QThread::finished, ListNotifier.get(), [this] { TickAllLanded(); });
    // The list shows the ticks as pressed at once, so what is pressed meanwhile acts on what the
    // seller sees; the write lands after.
    run.pressed = TicksAsPressed(value, count);
    // pressed was worked out just before this line on purpose: TicksAsPressed looks for rows that
    // still have the opposite tick, and after this call there would be none.
    ShowTicks(value, run.pressed);
    // A read of the list under way holds the file: it gives way to the write, as to a write of the
    // window's connection, and starts again once the ticks landed.
    if (ListReading)
        List->dropRead();
    run.worker->start();
    SetListBusy(true);
}

void OrderListSlice::TickAllLanded()
{
    // The method may be called again later through whenWaitsEnd, so it first makes sure there is a
    // run and that its thread has ended.
    if (!TickRun || !TickRun->worker->isFinished())
        return;
    // Nothing shown changes under a handler that waits aside: the ticks show after it.
    if (vt::ui::waitingAside()) {
        vt::ui::whenWaitsEnd(ListNotifier.get(), [this] { TickAllLanded(); });
        return;
    }
    TickRun->worker->wait();
    // The results are copied out field by field, leaving the thread behind, so that TickRun can be
    // emptied before anything is shown. The steps waiting for the ticks test TickRun and would
    // otherwise take this write for one still under way.
    const TickWrite run = [&] {
        TickWrite r;
        r.value = TickRun->value;
        r.path = TickRun->path;
        r.changed = TickRun->changed;
        r.pressed = TickRun->pressed;
        r.error = TickRun->error;
        return r;
    }();
    TickRun.reset();
    // If a read is waiting, the list stays busy until that read is done.
    if (!ListReading)
        SetListBusy(false);
    if (run.error) {
        // A failed write is undone on the display alone: the orders shown as pressed go back to
        // the opposite value.
        ShowTicks(1 - run.value, run.pressed); // nothing was written
        showDatabaseError(QStringLiteral("勾选订单失败。"), *run.error);
    } else if (run.path == ADOConnection2.path()) {
        ShowTicks(run.value, run.changed);
        ShowStoredTicks(run.value, run.pressed, run.changed);
    }
    // The read that gave way to the write, or was asked meanwhile, starts now.
    if (ListReading) {
        // The awaited read runs on a worker if that is possible now, and directly otherwise; the
        // request itself is kept in AwaitedRead.
        if (ListReadableAside())
            StartListRead(AwaitedRead);
        else
            ReadWithoutWorker(AwaitedRead);
    }
    // Last, so that the waiting steps find the final ticks in the list.
    WriteAsideLanded();
}

void OrderListSlice::WriteAsideLanded()
{
    std::vector<std::function<void()>> steps;
    // The steps are taken out before they run, because a step may call AfterTicks and add to
    // TicksThen while the loop is going through them.
    steps.swap(TicksThen);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (TickRun || WriteAsideUnderWay()) {
            // A press that started another write: the rest follow that one.
            TicksThen.insert(TicksThen.begin(), steps.begin() + static_cast<std::ptrdiff_t>(i), steps.end());
            return;
        }
        steps[i]();
    }
}

void OrderListSlice::AfterTicks(std::function<void()> step)
{
    // With no write under way the step runs at once, before this call returns. Otherwise it runs
    // later, so it must carry its values with it and not refer to locals of the caller.
    if (TickRun || WriteAsideUnderWay())
        TicksThen.push_back(std::move(step));
    else
        step();
}

void OrderListSlice::ShowTicks(int v, const QVector<qint64>& changed)
{
    // The list shows the new ticks without being read again; the cursor stays where it is.
    QHash<qint64, int> queryRow;
    // A map from key to record number is built once, so that many changed orders do not each need
    // a search through the list.
    const int idField = ADOQuery1.active() ? ADOQuery1.fieldIndex(QStringLiteral("id")) : -1;
    if (idField >= 0) {
        queryRow.reserve(ADOQuery1.recordCount());
        for (int r = 1; r <= ADOQuery1.recordCount(); ++r)
            queryRow.insert(ADOQuery1.valueAt(r, idField).toLongLong(), r);
    }
    QVector<int> gridRows, queryRows;
    gridRows.reserve(changed.size());
    queryRows.reserve(changed.size());
    for (const qint64 id : changed) {
        const int g = MemTableEh1 ? MemTableEh1->rowOfId(id) : -1;
        if (g >= 0)
            gridRows.append(g);
        // Record numbers start at 1, which leaves 0 to mean that the query does not hold the
        // order. The grid's rows start at 0 and use -1 for that.
        const int q = queryRow.value(id, 0);
        if (q > 0)
            queryRows.append(q);
    }
    try {
        // An edit still open in the dataset is posted before the column is refreshed, so the two
        // do not meet on one record.
        if (idField >= 0 && ADOQuery1.editing())
            ADOQuery1.post();
        if (idField >= 0)
            ADOQuery1.refreshColumn(QStringLiteral("gid"), v, queryRows);
    } catch (const vt::db::DbError& e) {
        showDatabaseError(QStringLiteral("勾选订单失败。"), e);
    }
    // The grid holds its own copy of the values and is therefore set separately from the query.
    if (MemTableEh1)
        MemTableEh1->setValues(gridRows, QStringLiteral("gid"), v);
}

// Writes a grid value of one row to shou, by the row's id.
static void writeRow(OrderListSlice* f, qint64 id, const QList<QPair<QString, QVariant>>& values)
{
    // If the list holds the order, the value goes through the list's dataset, so its copy and the
    // table agree after the post. Otherwise the table is written directly by key.
    if (f->orders().rows().active() && f->orders().rows().locate(QStringLiteral("id"), QVariant(id))) {
        f->orders().rows().edit();
        for (const auto& [field, v] : values)
            f->orders().rows().setValue(field, v);
        f->orders().rows().post();
        return;
    }
    QStringList sets;
    vt::db::Params params{{QStringLiteral(":id"), id}};
    for (int i = 0; i < values.size(); ++i) {
        // Field names become part of the statement and must come from the code, while the values
        // are bound as parameters. Two values give 快递单号=:v0,快递=:v1.
        sets << values[i].first + QStringLiteral("=:v%1").arg(i);
        params.append({QStringLiteral(":v%1").arg(i), values[i].second});
    }
    f->ADOConnection2.exec(QStringLiteral("update shou set ") + sets.join(',') + QStringLiteral(" where id=:id"), params);
}

void OrderListSlice::DBGridEh1CellClick(const QModelIndex& index)
{
    if (!MemTableEh1 || MemTableEh1->recordCount() == 0 || !index.isValid())
        return;
    const int row = index.row();
    const qint64 gid = MemTableEh1->value(row, QStringLiteral("gid")).toLongLong();
    // Only rows with gid 0 or 1 carry a tick that can be switched. On a row with a higher gid a
    // click in this column counts as a click on the row.
    if (MemTableEh1->columns().value(index.column()).field == QStringLiteral("gid") && gid < 2) {
        // The new value is fixed at the moment of the click from what the grid shows, so a click
        // that has to wait still does what the user saw.
        const int next = gid == 0 ? 1 : 0;
        const qint64 id = MemTableEh1->rowId(row);
        // During a 选择/取消 write the click follows it, on the order clicked.
        AfterTicks([this, id, next] { TickOrder(id, next); });
        return;
    }
    // Clicking the same row again does not load the order details again. LastClickRow counts from
    // 1, and 0 stands for none.
    if (row + 1 == LastClickRow)
        return;
    LastClickRow = row + 1;
    OrderDetailsRefresh();
}

void OrderListSlice::TickOrder(qint64 id, int next)
{
    const int listed = orders().rowOf(id);
    // A step that waited may find the order gone from the list or already ticked as wanted; in
    // both cases there is nothing to do.
    if (listed < 1 || orders().valueOf(id, QStringLiteral("gid")).toInt() == next)
        return;
    // Only the tick is written, by key, and only while the order has the shape and the tick
    // the list shows: another machine's merge meanwhile keeps its rows as they are.
    try {
        // The comparison with the stored order and the write share one transaction, so no other
        // change can come between them.
        vt::db::Transaction t(ADOConnection2);
        const vt::orderlist::OrderTargets shown = vt::orderlist::OrderTargets::ofListRows(
            ADOConnection2, orders().rows(), {listed}, {QStringLiteral("gid")});
        if (shown.isEmpty())
            throw vt::orderlist::OrderRefused(vt::store::OrderShape::refusal(
                vt::orderlist::OrderTarget{id, orders().valueOf(id, QStringLiteral("tid")).toString(), {}, 0, 0, {}},
                vt::store::OrderShape::State::Gone));
        shown.requireSame(ADOConnection2);
        ADOConnection2.exec(QStringLiteral("update shou set gid=:g where id=:id"),
                            {{QStringLiteral(":g"), next}, {QStringLiteral(":id"), id}});
        t.commit();
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.message());
        return;
    } catch (const vt::db::DbError& e) {
        showDatabaseError(QStringLiteral("保存勾选失败。"), e);
        return;
    }
    try {
        // The table already holds the tick when this runs, so a failure to refresh the list's copy
        // is not reported as a failed save.
        orders().rows().refreshColumn(QStringLiteral("gid"), next, {listed});
    } catch (const vt::db::DbError&) {
    }
    if (MemTableEh1)
        if (const int row = MemTableEh1->rowOfId(id); row >= 0)
            MemTableEh1->setValue(row, QStringLiteral("gid"), next);
}

// ---- typed waybill numbers ----

void OrderListSlice::MemTableEh1AfterPost(int row)
{
    // The afterEdit callback calls this for an edit of each field; the flag lets just a typed
    // waybill number through and is cleared at once, so the next edit starts without it.
    if (WaybillNumberTyped != 1)
        return;
    WaybillNumberTyped = 0;
    // Rows with a gid above 1 take no number of their own from typing.
    if (MemTableEh1->value(row, QStringLiteral("gid")).toLongLong() > 1)
        return;
    // Without a selected courier tab the number is still stored and the carrier stays as it was.
    QList<QPair<QString, QVariant>> values{{QStringLiteral("快递单号"), MemTableEh1->value(row, QStringLiteral("快递单号"))}};
    const QString courier = SelectedCourierCaption();
    if (!courier.isEmpty()) {
        // The courier shown in the grid is set together with the value to be stored, so that
        // number and carrier change as a pair in both places.
        MemTableEh1->setValue(row, QStringLiteral("快递"), courier);
        values.append({QStringLiteral("快递"), courier});
    }
    try {
        writeRow(this, MemTableEh1->rowId(row), values);
    } catch (const vt::db::DbError& e) {
        showDatabaseError(QStringLiteral("保存快递单号失败。"), e);
    }
}

void OrderListSlice::MemTableEh1AfterScroll()
{
    const int rec = GridRecNo();
    if (rec == 0)
        return;
    const qint64 g = MemTableEh1->value(rec - 1, QStringLiteral("gid")).toLongLong();
    // A row with gid 2 or more locks the grid; another row unlocks it only while ManualNumberEntry
    // is 1. Going from a locked row to an ordinary one outside manual entry thus leaves the grid
    // locked.
    if (g >= 2 || ManualNumberEntry == 1)
        SetGridReadOnly(g >= 2);
}

void OrderListSlice::SetGridReadOnly(bool ro)
{
    MemTableEh1->setReadOnly(ro);
}

void OrderListSlice::SetGridColumnReadOnly(int column, bool ro)
{
    MemTableEh1->setColumnReadOnly(column, ro);
}

// ---- grid look ----

void OrderListSlice::CheckBox2Click()
{
    QPalette pal = DBGridEh1->palette();
    // Alternation itself stays on; unticking gives the second colour the value of the base colour,
    // which makes the stripes vanish.
    pal.setColor(QPalette::AlternateBase, CheckBox2->isChecked() ? QColor(233, 234, 191) : QColor(249, 249, 251));
    DBGridEh1->setPalette(pal);
}

void OrderListSlice::CheckBox4Click()
{
    QHeaderView* rows = DBGridEh1->verticalHeader();
    if (CheckBox4->isChecked()) {
        // The height in use is kept when the pictures come on and restored when they go: 39
        // becomes 80 and then 39 again, or whatever height the user had dragged.
        GridRowHeightKept = rows->defaultSectionSize();
        GridRowHeight = vt::ui::scaled(80);
        rows->setDefaultSectionSize(GridRowHeight);
        MemTableEh1->Pictures->clear();
        MemTableEh1->insertPictureColumn(vt::ui::scaled(80));
        // The column's position is asked for after it was inserted, as it has none before.
        DBGridEh1->setColumnWidth(MemTableEh1->columnOf(QStringLiteral("pic")), vt::ui::scaled(80));
    } else {
        GridRowHeight = GridRowHeightKept > 0 ? GridRowHeightKept : GridRowHeight;
        rows->setDefaultSectionSize(GridRowHeight);
        MemTableEh1->removePictureColumn();
    }
    DBGridEh1->viewport()->update();
}

void OrderListSlice::SpeedButton61Click()
{
    // The rows read again take their text's height once they are shown.
    OpenGridTable([this] {
        // resizeRowsToContents sends sectionResized for the rows it changes. The flag keeps that
        // handler from taking each fitted height as a drag and giving it to the whole grid.
        FittingRowHeights = true;
        DBGridEh1->resizeRowsToContents();
        FittingRowHeights = false;
    });
}

void OrderListSlice::ArrangeFilterBar()
{
    if (!Panel1 || FilterBarGroups.isEmpty())
        return;
    // As few rows of groups as the bar's width allows, their widths as even as the groups permit,
    // so no group is left alone on a row it could share; the download group ends the last row.
    const int available = Panel1->width() > 0 ? Panel1->width() : MainWindow->width();
    const int gap = vt::ui::scaled(12);
    QList<int> widths;
    for (QWidget* g : FilterBarGroups)
        widths << g->sizeHint().width();
    const QList<int> counts = vt::orderlist::balancedRows(widths, gap, available);
    QList<QList<QWidget*>> rows;
    int next = 0;
    // Each count takes that many of the next groups: counts of 3 and 2 put groups 0 to 2 on the
    // first row and 3 and 4 on the second.
    for (int n : counts) {
        rows.append(FilterBarGroups.mid(next, n));
        next += n;
    }
    QList<int> sizes;
    for (const auto& r : rows)
        sizes << int(r.size());
    // Laying the groups out again can resize the bar, which leads back here. Stopping when the row
    // sizes are unchanged ends that circle and spares a rebuild on each step of a window drag.
    if (FilterRows == sizes)
        return;
    FilterRows = sizes;
    auto* layout = static_cast<QVBoxLayout*>(Panel1->layout());
    // Only the rows and their items are deleted. The groups remain children of Panel1 and are
    // placed again below.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* row = item->layout())
            while (QLayoutItem* i = row->takeAt(0))
                delete i;
        delete item;
    }
    for (const auto& r : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(gap);
        for (QWidget* g : r) {
            // The stretch in front of the last group pushes it to the right edge; rows without
            // that group get their stretch at the end and so stay on the left.
            if (g == FilterBarGroups.last())
                row->addStretch(1);
            row->addWidget(g);
        }
        if (!r.contains(FilterBarGroups.last()))
            row->addStretch(1);
        layout->addLayout(row);
    }
}

void OrderListSlice::FormResize()
{
    ArrangeFilterBar();
    // The search box and the sort button explain themselves only while the window is narrow.
    const bool narrow = MainWindow->width() < vt::ui::scaled(1033);
    if (Edit22)
        Edit22->setToolTip(narrow ? QStringLiteral("综合搜索买家ID、收件人、电话、快递单号、品名") : QString());
    if (SpeedButton33)
        SpeedButton33->setToolTip(narrow ? SpeedButton33->text() : QString());
}

void OrderListSlice::SpeedButton75Click()
{
    if (MemTableEh1->recordCount() > 0) {
        // Without a current cell the column is -1 and is raised to 0, so the jump works then too.
        DBGridEh1->setCurrentIndex(MemTableEh1->index(MemTableEh1->recordCount() - 1, qMax(0, DBGridEh1->currentIndex().column())));
        DBGridEh1->scrollToBottom();
    }
    // The two buttons take each other's place, so one spot in the bar leads to the end and back.
    // FillGridTable resets the pair when a list starts on its first row.
    SpeedButton75->hide();
    SpeedButton74->show();
}

void OrderListSlice::SpeedButton74Click()
{
    if (MemTableEh1->recordCount() > 0) {
        DBGridEh1->setCurrentIndex(MemTableEh1->index(0, qMax(0, DBGridEh1->currentIndex().column())));
        DBGridEh1->scrollToTop();
    }
    SpeedButton74->hide();
    SpeedButton75->show();
}

QList<int> OrderListSlice::GridColumnWidths() const
{
    // The widths come in the model's column order and include the picture column while it is
    // shown.
    QList<int> widths;
    for (int i = 0; i < MemTableEh1->columnCount(); ++i)
        widths << DBGridEh1->columnWidth(i);
    return widths;
}

void OrderListSlice::DBGridEh1MouseUp(const QPoint& pos, bool rightButton)
{
    // The position is stored before the menu opens, so a command chosen from it finds where the
    // mouse was released.
    GridMousePos = pos;
    if (rightButton)
        PopupMenu2->popup(DBGridEh1->viewport()->mapToGlobal(pos));
}

void OrderListSlice::SpeedButton29Click()
{
    // Opens the same menu as a right click on the grid, placed under the button.
    PopupMenu2->popup(SpeedButton29->mapToGlobal(QPoint(0, SpeedButton29->height())));
}

/*
 * Lays a second table view over the left edge of the grid, on the same model and selection model,
 * so the first frozenCount_ columns stay put while the rest scroll sideways beneath it. Scroll
 * position and column widths pass both ways between the two views; row heights go from grid to
 * overlay only. syncFrozen copies the grid's look and ends in placeFrozen, which also runs on each
 * resize and geometry update. moveCursor and scrollTo then correct the sideways scroll so that
 * their target cell is not left under the overlay.
 */
#include "orderlist/OrderPageGrid.h"

#include <QScrollBar>
#include <QStyleOptionHeader>

namespace vt::orderlist {

namespace {
// The frozen columns' view, whose editors the grid writes and closes.
class FrozenView : public QTableView {
public:
    using QTableView::QTableView;
    // commitData and closeEditor are protected in Qt's item view, so the grid can reach them on
    // another view only through this subclass. The data goes first, as closing gives up the
    // editor.
    void commitEditor(QWidget* editor)
    {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
};
} // namespace

OrderGridHeader::OrderGridHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

void OrderGridHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    // The base call fills the option first, so the indicator set below replaces the base's own.
    // With markerOf unset, a column gets None.
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // Qt draws an ascending column with a downward arrow; the sellers read ▲ as oldest first.
    const SortMarker m = markerOf ? markerOf(logicalIndex) : SortMarker::None;
    option->sortIndicator = m == SortMarker::Ascending  ? QStyleOptionHeader::SortUp
                          : m == SortMarker::Descending ? QStyleOptionHeader::SortDown
                                                        : QStyleOptionHeader::None;
}

OrderGridView::OrderGridView(QWidget* parent)
    : QTableView(parent)
    , frozen_(new FrozenView(this))
    , titles_(new OrderGridHeader(this))
{
    // Must precede the connections below: they attach to horizontalHeader(), which is titles_ only
    // from here on.
    setHorizontalHeader(titles_);
    // Per-pixel scrolling makes the scroll bar values pixels. moveCursor and scrollTo add pixel
    // distances to them, and the vertical value is copied from one view to the other.
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);

    frozen_->setObjectName("DBGridEh1Frozen");
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->setFrameShape(QFrame::NoFrame);
    frozen_->verticalHeader()->hide();
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setHorizontalScrollMode(ScrollPerPixel);
    frozen_->setVerticalScrollMode(ScrollPerPixel);
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    viewport()->stackUnder(frozen_);

    // One vertical position for both; column widths and row heights follow the grid.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    // The two connections do not chase each other, because a slider emits valueChanged only when
    // its value really changes.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // The size test ends the echo. If column 1 goes from 80 to 100 here, the overlay is set to
        // 100, and its own signal then finds the grid at 100 and stops.
        if (column < frozenCount_ && frozen_->columnWidth(column) != size) {
            frozen_->setColumnWidth(column, size);
            placeFrozen();
        }
    });
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < frozenCount_ && columnWidth(column) != size)
            setColumnWidth(column, size);
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int size) {
        QHeaderView* rows = frozen_->verticalHeader();
        if (rows->defaultSectionSize() != verticalHeader()->defaultSectionSize())
            rows->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        // Follows the default size, since setting a default resizes the existing rows and would
        // undo a single row's height.
        if (rows->sectionSize(row) != size)
            rows->resizeSection(row, size);
    });
}

void OrderGridView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    frozen_->setModel(model);
    // Has to follow both setModel calls: each gives its view a fresh selection model, and the
    // overlay's is replaced here by the grid's.
    frozen_->setSelectionModel(selectionModel());
    frozen_->setItemDelegate(itemDelegate());
    if (model) {
        // Connected after both views have taken the model, so their headers have handled the
        // change before syncFrozen sets widths by column.
        connect(model, &QAbstractItemModel::columnsInserted, this, &OrderGridView::syncFrozen);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &OrderGridView::syncFrozen);
        connect(model, &QAbstractItemModel::modelReset, this, &OrderGridView::syncFrozen);
    }
    syncFrozen();
}

int OrderGridView::frozenWidth() const
{
    // Sums the grid's own widths, not the overlay's: 40, 60 and 80 give 180, and a model with only
    // the first two columns gives 100.
    int w = 0;
    for (int c = 0; c < frozenCount_ && model() && c < model()->columnCount(); ++c)
        w += columnWidth(c);
    return w;
}

void OrderGridView::syncFrozen()
{
    if (!model())
        return;
    for (int c = 0; c < model()->columnCount(); ++c) {
        // The overlay holds the whole model and hides what is not frozen: with 3 frozen of 5
        // columns, 0 to 2 show and 3 and 4 are hidden.
        frozen_->setColumnHidden(c, c >= frozenCount_);
        if (c < frozenCount_)
            frozen_->setColumnWidth(c, columnWidth(c));
    }
    // These settings are copied, not shared, so a later change to the grid's look reaches the
    // overlay only at the next syncFrozen.
    frozen_->setItemDelegate(itemDelegate());
    frozen_->setWordWrap(wordWrap());
    frozen_->setAlternatingRowColors(alternatingRowColors());
    frozen_->setEditTriggers(editTriggers());
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setSelectionMode(selectionMode());
    frozen_->horizontalHeader()->setFont(horizontalHeader()->font());
    frozen_->horizontalHeader()->setStyleSheet(horizontalHeader()->styleSheet());
    frozen_->horizontalHeader()->setSectionsClickable(horizontalHeader()->sectionsClickable());
    frozen_->horizontalHeader()->setHighlightSections(false);
    QHeaderView* rows = frozen_->verticalHeader();
    if (rows->defaultSectionSize() != verticalHeader()->defaultSectionSize())
        rows->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    placeFrozen();
}

void OrderGridView::placeFrozen()
{
    const int headerHeight = horizontalHeader()->height();
    // Equal title heights make the first row start at the same height in both views.
    frozen_->horizontalHeader()->setFixedHeight(headerHeight);
    // Starts right of the row header and inside the frame: a 30 pixel header and a frame of 1 give
    // x = 31. The height spans titles and rows, and the width stops at the viewport's.
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(),
                         qMin(frozenWidth(), viewport()->width()), viewport()->height() + headerHeight);
    // Set again after the resize, which can change the overlay's scroll range and with it the
    // value.
    frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    frozen_->raise();
}

void OrderGridView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    placeFrozen();
}

void OrderGridView::updateGeometries()
{
    QTableView::updateGeometries();
    // Carries over a new default row height even when no row signalled a resize, as in an empty
    // grid.
    if (frozen_ && frozen_->verticalHeader()->defaultSectionSize() != verticalHeader()->defaultSectionSize())
        frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    placeFrozen();
}

QModelIndex OrderGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    // A cell moved to under the frozen columns is scrolled out from under them.
    if (current.isValid() && current.column() >= frozenCount_) {
        // The overlay covers viewport x from 0 to frozenWidth(). With left 150 and a frozen width
        // of 180, the scroll value drops by 30 and the cell then starts at 180.
        const int left = visualRect(current).left();
        if (left < frozenWidth())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth());
    }
    return current;
}

void OrderGridView::commitEditor(QWidget* editor)
{
    if (!editor)
        return;
    // The overlay is a child of the grid, not of its viewport, so this test does not catch the
    // overlay's editors. An editor under neither viewport is left alone.
    if (viewport()->isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else if (frozen_->viewport()->isAncestorOf(editor)) {
        // The cast holds because the constructor creates frozen_ as a FrozenView.
        static_cast<FrozenView*>(frozen_)->commitEditor(editor);
    }
}

void OrderGridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    if (index.column() < frozenCount_) {
        // A frozen cell is always in view sideways: scroll the rows only.
        const int x = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(x);
        return;
    }
    // The base scrolls only until the cell is inside the viewport and knows nothing of the
    // overlay, so the cell may still be covered and is shifted below.
    QTableView::scrollTo(index, hint);
    const int left = visualRect(index).left();
    if (left < frozenWidth())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth());
}

} // namespace vt::orderlist

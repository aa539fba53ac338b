#pragma once
// The order grid's view: the first columns stay in view while the grid scrolls sideways (an
// overlay view sharing the model and the selection), and the sort markers of its titles.
#include <QHeaderView>
#include <QTableView>
#include <functional>

namespace vt::orderlist {

// Sort markers as the grid's titles show them: ▲ ascending (oldest first), ▼ descending.
enum class SortMarker { None = 0, Ascending = 1, Descending = 2 };

// Column titles with a sort marker per column, asked of markerOf at every paint.
class OrderGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit OrderGridHeader(QWidget* parent = nullptr);
    // The sort marker of a column, asked of the order page that owns the header.
    std::function<SortMarker(int column)> markerOf;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

class OrderGridView : public QTableView {
    Q_OBJECT
public:
    explicit OrderGridView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    // The overlay that shows the frozen columns.
    QTableView* frozenView() const { return frozen_; }
    int frozenColumns() const { return frozenCount_; }
    // Width of the frozen columns together.
    int frozenWidth() const;
    OrderGridHeader* titles() const { return titles_; }
    // Gives the overlay the grid's current look and column widths.
    void syncFrozen();

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Writes an open editor of the grid or of its frozen columns to its cell and closes it, as
    // leaving the cell does.
    void commitEditor(QWidget* editor);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void placeFrozen();

    QTableView* frozen_ = nullptr;
    OrderGridHeader* titles_ = nullptr;
    int frozenCount_ = 3;
};

} // namespace vt::orderlist

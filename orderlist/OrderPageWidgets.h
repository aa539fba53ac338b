#pragma once
#include <QList>
// Small widget helpers of the order page.
#include <QComboBox>
#include <QValidator>

class QTabBar;

namespace vt::orderlist {

// A combo box that reports the opening and closing of its list (after a picked entry is in
// the box) and the Enter key.
class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    void hidePopup() override;

signals:
    void dropDown();
    void closeUp();
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// An hour (max 23) or minute (max 59) box: one or two digits up to max; an emptied box gets
// "00" back when editing ends.
class TimePartValidator : public QValidator {
public:
    TimePartValidator(int max, QObject* parent) : QValidator(parent), max_(max) {}
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    int max_;
};

// Tab rows that can have no tab selected: a hidden last tab stands for "none".
void addNoneTab(QTabBar* bar);
void setTabNone(QTabBar* bar);
// The selected tab, or -1 when none is selected.
int selectedTab(const QTabBar* bar);

// Items of the given widths laid in order on rows at most `available` wide with `gap` between
// neighbours: as few rows as fit (an item wider than a row gets a row of its own), split so the
// widest row is as narrow as it can be. Returns the number of items on each row.
QList<int> balancedRows(const QList<int>& widths, int gap, int available);

} // namespace vt::orderlist

#include "orderlist/OrderPageWidgets.h"

#include <QKeyEvent>
#include <QTabBar>

#include <algorithm>
#include <limits>

namespace vt::orderlist {

void DropDownComboBox::showPopup()
{
    emit dropDown();
    QComboBox::showPopup();
}

void DropDownComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // A pick closes the list before the box takes the picked entry: report the close-up once
    // the entry is in place.
    QMetaObject::invokeMethod(this, &DropDownComboBox::closeUp, Qt::QueuedConnection);
}

void DropDownComboBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit enterPressed();
        return;
    }
    QComboBox::keyPressEvent(e);
}

QValidator::State TimePartValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Intermediate;
    if (input.size() > 2)
        return Invalid;
    for (QChar c : input)
        if (c < '0' || c > '9')
            return Invalid;
    return input.toInt() <= max_ ? Acceptable : Invalid;
}

void TimePartValidator::fixup(QString& input) const
{
    if (input.isEmpty())
        input = QStringLiteral("00");
}

namespace {
// The data of the hidden tab that stands for no tab.
const char* const kNoneTab = "noneTab";

int noneTab(const QTabBar* bar)
{
    for (int i = bar->count() - 1; i >= 0; --i)
        if (bar->tabData(i).toString() == QLatin1String(kNoneTab))
            return i;
    return -1;
}
} // namespace

void addNoneTab(QTabBar* bar)
{
    if (noneTab(bar) >= 0)
        return;
    const int i = bar->addTab(QString());
    bar->setTabVisible(i, false);
    bar->setTabEnabled(i, false);
    bar->setTabData(i, QString::fromLatin1(kNoneTab));
}

void setTabNone(QTabBar* bar)
{
    addNoneTab(bar);
    bar->setCurrentIndex(noneTab(bar));
}

int selectedTab(const QTabBar* bar)
{
    const int i = bar->currentIndex();
    if (i >= 0 && i == noneTab(bar))
        return -1;
    return i;
}

QList<int> balancedRows(const QList<int>& widths, int gap, int available)
{
    const int n = int(widths.size());
    if (n == 0)
        return {};
    // span(i, j): the width of items i..j-1 on one row.
    QList<int> start{0};
    for (int w : widths)
        start << start.last() + w;
    const auto span = [&](int i, int j) { return start[j] - start[i] + gap * (j - i - 1); };
    // The fewest rows, filled greedily.
    int fewest = 1;
    for (int i = 0, used = -1; i < n; ++i) {
        const int w = widths[i];
        if (used >= 0 && used + gap + w > available) {
            ++fewest;
            used = -1;
        }
        used = used < 0 ? w : used + gap + w;
    }
    // best[r][j]: the narrowest widest row for the first j items on r rows; cut[r][j] the start
    // of its last row.
    const int inf = std::numeric_limits<int>::max();
    QList<QList<int>> best(fewest + 1, QList<int>(n + 1, inf)), cut(fewest + 1, QList<int>(n + 1, 0));
    best[0][0] = 0;
    for (int r = 1; r <= fewest; ++r)
        for (int j = 1; j <= n; ++j)
            for (int i = r - 1; i < j; ++i) {
                if (best[r - 1][i] == inf)
                    continue;
                const int w = span(i, j);
                if (w > available && j - i > 1)
                    continue;
                const int widest = std::max(best[r - 1][i], w);
                if (widest < best[r][j]) {
                    best[r][j] = widest;
                    cut[r][j] = i;
                }
            }
    QList<int> counts;
    for (int r = fewest, j = n; r > 0; --r) {
        counts.prepend(j - cut[r][j]);
        j = cut[r][j];
    }
    return counts;
}

} // namespace vt::orderlist

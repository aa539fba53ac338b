#include "orderlist/OrderPageWidgets.h"

#include <QKeyEvent>
#include <QTabBar>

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
const char* const kNoneTab = "noneTab";
}

void addNoneTab(QTabBar* bar)
{
    if (bar->property(kNoneTab).isValid())
        return;
    const int i = bar->addTab(QString());
    bar->setTabVisible(i, false);
    bar->setTabEnabled(i, false);
    bar->setProperty(kNoneTab, i);
}

void setTabNone(QTabBar* bar)
{
    addNoneTab(bar);
    bar->setCurrentIndex(bar->property(kNoneTab).toInt());
}

int selectedTab(const QTabBar* bar)
{
    const int i = bar->currentIndex();
    const QVariant none = bar->property(kNoneTab);
    if (none.isValid() && i == none.toInt())
        return -1;
    return i;
}

} // namespace vt::orderlist

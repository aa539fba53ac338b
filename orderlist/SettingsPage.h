#pragma once
// Widgets of the basic-settings page.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace vt::orderlist {

// A titled group of radio buttons; ItemIndex is the chosen item (-1 when none), readable and
// settable as a property by the windows that load and store it.
class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ itemIndex WRITE setItemIndex NOTIFY itemIndexChanged)
public:
    RadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);
    int itemIndex() const;
    // Choosing another item from code emits itemIndexChanged as a click does.
    void setItemIndex(int index);
    QRadioButton* button(int index) const;

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup* group_;
};

} // namespace vt::orderlist

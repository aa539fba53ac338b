#pragma once
// The province pickers' one list of provinces: the buttons of a picker panel by row, each with its
// caption and the province text it writes. The windows name their buttons themselves.
#include <QHash>
#include <QList>
#include <QString>

class QGridLayout;
class QToolButton;

namespace vt::ui {

// A province of the pickers: the caption on its button and the text a press writes.
struct Province {
    QString caption;
    QString text;
};

// A button placed on a picker panel, its name (the window's label name) and the province it writes.
struct ProvinceButton {
    QToolButton* button = nullptr;
    QString name;
    Province province;
};

// Fills a picker panel's grid: a row of buttons under each row's letters, one button for each
// province that `labels` names (caption -> the window's label name), in the list's order. Rows
// without a named province are left out.
QList<ProvinceButton> fillProvincePanel(QGridLayout* grid, const QHash<QString, QString>& labels);

} // namespace vt::ui

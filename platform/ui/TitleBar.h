#pragma once
// The blue caption bar of the program's borderless windows: the caption, then a close button.
class QLabel;
class QToolButton;
class QWidget;

namespace vt::ui {

struct TitleBar {
    QWidget* bar;
    QToolButton* close;
};

// The caption label becomes a child of the bar; height is in screen pixels.
TitleBar makeTitleBar(QWidget* parent, int height, QLabel* caption);

} // namespace vt::ui

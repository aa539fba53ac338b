/*
 * Builds a fixed-height blue strip, caption on the left and a flat × on the right, and returns
 * both with nothing connected, so a click on × does only what the caller hooks up.
 */
#include "platform/ui/TitleBar.h"
#include "platform/ui/Session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vt::ui {

TitleBar makeTitleBar(QWidget* parent, int height, QLabel* caption)
{
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(height);
    // Without this the child widget would not paint the Window colour set below.
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, QColor(16, 121, 216));
    bar->setPalette(p);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(vt::ui::scaled(8), 0, vt::ui::scaled(4), 0);
    caption->setParent(bar);
    caption->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    row->addWidget(caption, 1);
    auto* close = new QToolButton(bar);
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(close);
    return {bar, close};
}

} // namespace vt::ui

#include "platform/ui/WindowFit.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

namespace vt::ui {

namespace {

const char* const kEscapeButton = "vtEscapeButton";

QShortcut* escapeShortcut(QWidget* window)
{
    // One Esc binding per window: a second would make the key ambiguous, and Qt then runs neither.
    for (QShortcut* s : window->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        if (s->key() == QKeySequence(Qt::Key_Escape))
            delete s;
    auto* s = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    s->setContext(Qt::WindowShortcut);
    return s;
}

} // namespace

void pressOnEscape(QWidget* window, QAbstractButton* cancel)
{
    QShortcut* s = escapeShortcut(window);
    QPointer<QAbstractButton> button(cancel);
    QObject::connect(s, &QShortcut::activated, window, [window, button] {
        // A hidden or disabled button cannot be pressed, so neither can its key.
        if (button && button->isEnabled() && button->isVisibleTo(window))
            button->click();
    });
    window->setProperty(kEscapeButton, QVariant::fromValue<QObject*>(cancel));
}

void ignoreEscape(QWidget* window)
{
    escapeShortcut(window);
    window->setProperty(kEscapeButton, QVariant());
}

QAbstractButton* escapeButton(const QWidget* window)
{
    return qobject_cast<QAbstractButton*>(window->property(kEscapeButton).value<QObject*>());
}

QSize availableSize(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

QSize fittingSize(const QWidget* window, QSize wanted)
{
    // Room for a caption bar and borders the window manager may add.
    const QSize room = availableSize(window) - QSize(16, 40);
    return wanted.boundedTo(room.expandedTo(QSize(200, 150)));
}

} // namespace vt::ui

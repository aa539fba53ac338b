/*
 * Walks a window's object tree recursively by exact object name, cutting off each branch that
 * starts at another window.
 */
#include "platform/ui/OwnControls.h"

#include <QWidget>

namespace vt::ui {

namespace {

bool isOtherWindow(const QObject* o)
{
    const auto* w = qobject_cast<const QWidget*>(o);
    return w && w->isWindow();
}

void collect(const QObject* parent, const QString& name, QList<QObject*>& found)
{
    const QObjectList& children = parent->children();
    for (QObject* c : children)
        if (!isOtherWindow(c) && c->objectName() == name)
            found << c;
    // A second pass, so that matching siblings are listed before anything found deeper in one of
    // them.
    for (QObject* c : children)
        if (!isOtherWindow(c))
            collect(c, name, found);
}

} // namespace

QList<QObject*> ownChildren(const QObject* window, const QString& name)
{
    QList<QObject*> found;
    if (window)
        collect(window, name, found);
    return found;
}

} // namespace vt::ui

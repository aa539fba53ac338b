#pragma once
// Finding a window's own controls by object name. Windows parented to it (dialogs, tool
// windows) carry controls of the same names; the search never enters them.
#include <QList>
#include <QObject>
#include <QString>

namespace vt::ui {

// The objects named `name` under `window` that belong to it, nearest first: the direct
// children, then each child's own, depth first.
QList<QObject*> ownChildren(const QObject* window, const QString& name);

template <class T>
QList<T*> ownControls(const QObject* window, const QString& name)
{
    QList<T*> found;
    for (QObject* o : ownChildren(window, name))
        if (T* t = qobject_cast<T*>(o))
            found << t;
    return found;
}

// The first of them of type T; null when there is none (or no window).
template <class T>
T* ownControl(const QObject* window, const QString& name)
{
    if (!window)
        return nullptr;
    const QList<T*> found = ownControls<T>(window, name);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace vt::ui

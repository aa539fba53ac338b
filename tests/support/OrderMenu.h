#pragma once
// The order menu's actions by the names they are built with, for tests that pick them by name.
#include <QAction>
#include <QMenu>
#include <QString>

namespace vt::test {

template <class Slice>
QAction* orderMenuAction(Slice* slice, const QString& name)
{
    return slice->PopupMenu2 ? slice->PopupMenu2->template findChild<QAction*>(name) : nullptr;
}

} // namespace vt::test

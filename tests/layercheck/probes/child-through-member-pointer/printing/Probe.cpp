/*
 * Calls findChild through a member pointer, which needs both arguments spelled out.
 */
#include <QWidget>

QWidget* probe(QWidget* mainWindow)
{
    auto find = &QObject::findChild<QWidget*>;
    return (mainWindow->*find)(QStringLiteral("Edit1"), Qt::FindChildrenRecursively);
}

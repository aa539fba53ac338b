/*
 * Finds close() by index in the meta-object, then invokes it.
 */
#include <QMetaMethod>
#include <QWidget>

void probe(QWidget* mainWindow)
{
    const QMetaObject* mo = mainWindow->metaObject();
    mo->method(mo->indexOfMethod("close()")).invoke(mainWindow);
}

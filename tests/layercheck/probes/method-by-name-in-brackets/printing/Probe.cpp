/*
 * Calls close() by its name at run time; the brackets change nothing.
 */
#include <QWidget>

void probe(QWidget* mainWindow) { QMetaObject::invokeMethod(((mainWindow)), "close"); }

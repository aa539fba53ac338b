/*
 * Reads the object name through the property system, as text.
 */
#include <QWidget>

QString probe(QWidget* mainWindow) { return mainWindow->property("objectName").toString(); }

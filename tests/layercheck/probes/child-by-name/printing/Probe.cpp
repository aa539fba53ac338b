/*
 * Looks up a child widget by object name, with the parent bracketed.
 */
#include <QWidget>

QWidget* probe(QWidget* mainWindow) { return (mainWindow)->findChild<QWidget*>("SpeedButton7"); }

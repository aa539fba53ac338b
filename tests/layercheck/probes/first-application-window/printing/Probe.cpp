/*
 * Closes the first top-level widget; at(0) needs one to exist.
 */
#include <QApplication>
#include <QWidget>

void probe() { QApplication::topLevelWidgets().at(0)->close(); }

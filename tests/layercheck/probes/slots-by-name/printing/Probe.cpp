/*
 * Has Qt connect slots named on_object_signal to children by object name.
 */
#include <QWidget>

void probe(QWidget* mainWindow) { QMetaObject::connectSlotsByName(mainWindow); }

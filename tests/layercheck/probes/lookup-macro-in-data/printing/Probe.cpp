/*
 * Looks up Edit1 through VT_FIND, which expands here, after QWidget is included.
 */
#include "data/Lookups.h"
#include <QWidget>

QWidget* probe(QWidget* mainWindow) { return VT_FIND(mainWindow, QStringLiteral("Edit1")); }

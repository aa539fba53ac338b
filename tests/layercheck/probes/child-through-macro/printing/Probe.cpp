/*
 * Looks up Edit1 with findChild spelled through the macro LOOK.
 */
#include <QWidget>

#define LOOK findChild

QWidget* probe(QWidget* mainWindow) { return mainWindow->LOOK<QWidget*>(QStringLiteral("Edit1")); }

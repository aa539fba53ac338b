/*
 * Tests whether an object's name begins with SpeedButton, minding case.
 */
#include <QObject>

bool probe(const QObject* o) { return o->objectName().startsWith(QStringLiteral("SpeedButton")); }

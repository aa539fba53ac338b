/*
 * Connects by signature text, which Qt matches at run time.
 */
#include <QPushButton>

void probe(QPushButton* b, QWidget* mainWindow) { QObject::connect(b, SIGNAL(clicked()), mainWindow, SLOT(close())); }

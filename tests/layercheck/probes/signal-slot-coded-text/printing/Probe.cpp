/*
 * Connects by coded text: 2 marks a signal, 1 a slot.
 */
#include <QPushButton>

void probe(QPushButton* b, QWidget* mainWindow) { QObject::connect(b, "2clicked()", mainWindow, "1close()"); }

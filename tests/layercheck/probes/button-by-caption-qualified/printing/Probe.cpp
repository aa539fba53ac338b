/*
 * Finds a button by its caption through a qualified findChildren, else null.
 */
#include <QPushButton>

QPushButton* probe(QWidget* mainWindow)
{
    for (QPushButton* b : mainWindow->QObject::findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("打印"))
            return b;
    return nullptr;
}

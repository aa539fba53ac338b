// The lookup folder may look up by name: what the other folders may not do is allowed here.
#include <QPushButton>
#include <QWidget>

QWidget* lookUp(QWidget* window)
{
    if (auto* b = window->findChild<QPushButton*>("SpeedButton7"))
        QObject::connect(b, SIGNAL(clicked()), window, SLOT(close()));
    return window->findChild<QWidget*>(window->objectName());
}

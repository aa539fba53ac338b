// The calls a folder makes without naming anything: a lambda or a member function queued, a
// signal connected to a member function, a dynamic property set.
#include <QPushButton>

void calls(QPushButton* button, QWidget* window)
{
    QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    QObject::connect(button, &QPushButton::clicked, window, &QWidget::close);
    QObject::connect(button, &QPushButton::clicked, window, [window] { window->hide(); });
    QObject::disconnect(button, nullptr, window, nullptr);
    window->setProperty("tag", 1);
}

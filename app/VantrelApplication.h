#pragma once
// The application object: the one guard where Qt delivers events and timer ticks. An error a
// handler lets through does not unwind through the event loop: the work it cut short is ended
// (its database transactions rolled back, every wait and busy window closed) and the seller is
// told in Chinese what failed; the program goes on.
#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace vt::app {
// Runs deliver() for `event` to `receiver`; an error it raises is handled as above and gives false.
bool deliverGuarded(QObject* receiver, QEvent* event, const std::function<bool()>& deliver);
// The message for an error that escaped the delivery of `event` to `receiver`.
QString escapedErrorText(std::exception_ptr error, QObject* receiver, QEvent* event, bool rolledBack);
} // namespace vt::app

class VantrelApplication : public QApplication {
public:
    VantrelApplication(int& argc, char** argv);
    ~VantrelApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};

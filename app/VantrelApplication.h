#pragma once
// The application object: an error escaping an event handler is shown as the default error
// report and the program goes on, instead of unwinding through the event loop.
#include <QApplication>
#include <functional>

namespace vt::app {
// Runs deliver(); an error it raises is shown and gives false.
bool deliverReportingErrors(const std::function<bool()>& deliver);
}

class VantrelApplication : public QApplication {
public:
    VantrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

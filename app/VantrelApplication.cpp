#include "app/VantrelApplication.h"
#include "platform/ui/Dialogs.h"

#include <exception>

namespace vt::app {

bool deliverReportingErrors(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (const std::exception& e) {
        ui::showError(QString::fromUtf8(e.what()));
    } catch (...) {
        ui::showError(QString());
    }
    return false;
}

} // namespace vt::app

bool VantrelApplication::notify(QObject* receiver, QEvent* event)
{
    return vt::app::deliverReportingErrors([&] { return QApplication::notify(receiver, event); });
}

#include "orderlist/Rights.h"
#include "orderlist/TForm16.h"
#include "orderlist/LoginSlice.h"
#include "orderlist/SettingsSlice.h"
#include "platform/ui/Dialogs.h"

#include <QMainWindow>

namespace vt::orderlist {

QString rightColumn(Right r)
{
    switch (r) {
    case Right::odedit: return QStringLiteral("odedit");
    case Right::mbedit: return QStringLiteral("mbedit");
    case Right::sysedit: return QStringLiteral("sysedit");
    case Right::useredit: return QStringLiteral("useredit");
    }
    return QString();
}

bool hasRight(Right r)
{
    // Without an accounts window nobody has logged in through this process (windows driven on
    // their own); start-up always creates it before any command can run.
    if (!Form16)
        return true;
    return Form16->LoggedInRight(rightColumn(r));
}

bool checkRight(Right r)
{
    if (hasRight(r))
        return true;
    vt::ui::showMessage(noRightText());
    return false;
}

} // namespace vt::orderlist

bool LoginSlice::odedit()
{
    return vt::orderlist::checkRight(vt::orderlist::Right::odedit);
}

// The main window's ship commands.
#include "waybill/WaybillSlice.h"
#include "waybill/TForm11.h"
#include "waybill/TForm27.h"

#include <QAction>
#include <QBoxLayout>
#include <QMainWindow>
#include <QToolButton>

namespace {

// The box layout under `root` that holds w, or null.
QBoxLayout* layoutHolding(QLayout* root, QWidget* w)
{
    if (!root)
        return nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(root); box && box->indexOf(w) >= 0)
        return box;
    for (int i = 0; i < root->count(); ++i)
        if (QBoxLayout* found = layoutHolding(root->itemAt(i)->layout(), w))
            return found;
    return nullptr;
}

} // namespace

void WaybillSlice::BuildShipControls()
{
    if (SpeedButton12)
        return;
    SpeedButton12 = new QToolButton;
    SpeedButton12->setObjectName("SpeedButton12");
    SpeedButton12->setText(QStringLiteral("发货"));
    QObject::connect(SpeedButton12.data(), &QToolButton::clicked, MainWindow, [this] { SpeedButton12Click(); });
    // After the print commands (备货单 ends them).
    QWidget* anchor = SpeedButton23;
    QBoxLayout* row = anchor ? layoutHolding(OrderPageLayout, anchor) : nullptr;
    if (row)
        row->insertWidget(row->indexOf(anchor) + 1, SpeedButton12);
    else if (OrderPageLayout)
        OrderPageLayout->addWidget(SpeedButton12);
    if (QAction* a = N29)
        QObject::connect(a, &QAction::triggered, MainWindow, [this] { N29Click(); });
    if (QAction* a = N30)
        QObject::connect(a, &QAction::triggered, MainWindow, [] { TForm27::N30Click(); });
}

void WaybillSlice::SpeedButton12Click() { OpenShipWindow(0); }

void WaybillSlice::OpenShipWindow(qint64 orderId)
{
    if (!odedit())
        return;
    TabControl1Change();
    if (!Form11)
        Form11 = new TForm11(MainWindow);
    // The window is for the orders it is opened on; a run under way keeps its own.
    if (!Form11->Running())
        Form11->TakeOrders(orderId);
    Form11->show();
    Form11->raise();
}

void WaybillSlice::N29Click()
{
    if (SpeedButton12)
        SpeedButton12->click();
    else
        SpeedButton12Click();
}

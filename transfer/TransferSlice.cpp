#include "transfer/TransferSlice.h"

#include "transfer/TForm18.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QToolButton>

void TransferSlice::BuildTransferControls()
{
    SpeedButton57 = new QToolButton(MainWindow);
    SpeedButton57->setObjectName(QStringLiteral("SpeedButton57"));
    SpeedButton57->setText(QStringLiteral("订单导入"));
    if (FilterBar)
        FilterBar->addWidget(SpeedButton57);
    QObject::connect(SpeedButton57, &QToolButton::clicked, MainWindow, [this] { SpeedButton57Click(); });
}

void TransferSlice::SpeedButton57Click()
{
    if (!Form18)
        Form18 = new TForm18(MainWindow);
    Form18->show();
    Form18->raise();
}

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
    // In the order page's filter bar, before the download's group, which ends it.
    if (Panel1) {
        auto* group = new QWidget(Panel1);
        group->setObjectName(QStringLiteral("FilterImport"));
        auto* l = new QHBoxLayout(group);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(SpeedButton57);
        const bool downloadLast = !FilterBarGroups.isEmpty()
            && FilterBarGroups.last()->objectName() == QStringLiteral("FilterDownload");
        FilterBarGroups.insert(downloadLast ? FilterBarGroups.size() - 1 : FilterBarGroups.size(), group);
        ArrangeFilterBar();
    }
    QObject::connect(SpeedButton57, &QToolButton::clicked, MainWindow, [this] { SpeedButton57Click(); });
}

void TransferSlice::SpeedButton57Click()
{
    if (!Form18)
        Form18 = new TForm18(MainWindow);
    Form18->show();
    Form18->raise();
}

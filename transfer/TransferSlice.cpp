/*
 * Adds the import, backup and restore commands to the main window, exports ticked orders to a
 * package file, and stops or restarts the program's file work. The build methods create the
 * buttons and connect them to the click handlers. The import and backup windows are created on
 * first use and then kept, so code that reads or stops them checks for null first. Backup, restore
 * and order export share one window, which each command labels and points at a path before showing
 * it. The export also writes its text file before that window appears.
 */
#include "transfer/TransferSlice.h"

#include "transfer/TForm24.h"
#include "transfer/Package.h"
#include "transfer/TForm18.h"
#include "transfer/TForm20.h"
#include "orderlist/Settings.h"
#include "transfer/TMyThread.h"
#include "download/DownloadWorkers.h"

#include "platform/os/Os.h"
#include "platform/os/Scratch.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSaveFile>
#include <QTableView>

#include <QHBoxLayout>
#include <QMainWindow>
#include <QToolButton>

void TransferSlice::StopFileWorkers()
{
    // Null is the normal case here: the window exists only once its command has been used, and its
    // worker only after an import has started.
    if (Form18 && Form18->ImportWorker) {
        // This only sets a flag that the worker has to poll, so the call after it is still needed
        // to end the worker.
        Form18->ImportWorker->requestInterruption();
        vt::download::stopWorker(Form18->ImportWorker.get());
    }
    if (Form24)
        Form24->StopWorker();
}

void TransferSlice::BuildTransferControls()
{
    // The main window is just the first parent. Adding the button to the group's layout below
    // moves it there; without a filter bar it stays a child of the main window.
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
        // The download button must already sit in its group for this test to find it. With four
        // groups and the download last, the import group goes in at index 3 and the download moves
        // to 4; otherwise it is inserted at 4, which appends it. The empty check comes first
        // because last() needs an element.
        const bool downloadLast = !FilterBarGroups.isEmpty() && SpeedButton10
            && FilterBarGroups.last()->isAncestorOf(SpeedButton10);
        FilterBarGroups.insert(downloadLast ? FilterBarGroups.size() - 1 : FilterBarGroups.size(), group);
        ArrangeFilterBar();
    }
    QObject::connect(SpeedButton57, &QToolButton::clicked, MainWindow, [this] { SpeedButton57Click(); });
    BuildBackupControls();
}

void TransferSlice::HistoryRowHeight(int height)
{
    // The grid is null until the history page has been built; a height that arrives earlier is
    // dropped.
    if (DBGridEh3)
        DBGridEh3->verticalHeader()->setDefaultSectionSize(height);
}

void TransferSlice::TransferExitSettings(vt::orderlist::ExitSettings& e) const
{
    // A window that was never opened leaves its field as the caller filled it. The same holds when
    // neither of the two radio buttons tested here is checked: icsv then keeps its incoming value.
    if (Form18) {
        if (Form18->RadioButton3->isChecked())
            e.icsv = 3;
        else if (Form18->RadioButton1->isChecked())
            e.icsv = 0;
    }
    if (Form20)
        e.f20rd = Form20->ItemIndex();
}

void TransferSlice::BuildBackupControls()
{
    // The extension page lays them out in its menu column.
    SpeedButton43 = new QToolButton(MainWindow);
    SpeedButton43->setObjectName(QStringLiteral("SpeedButton43"));
    SpeedButton43->setText(QStringLiteral("数据备份"));
    SpeedButton45 = new QToolButton(MainWindow);
    SpeedButton45->setObjectName(QStringLiteral("SpeedButton45"));
    SpeedButton45->setText(QStringLiteral("数据恢复"));
    for (QToolButton* b : {SpeedButton43, SpeedButton45}) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumSize(vt::ui::scaled(96), vt::ui::scaled(40));
    }
    QObject::connect(SpeedButton43, &QToolButton::clicked, MainWindow, [this] { SpeedButton43Click(); });
    QObject::connect(SpeedButton45, &QToolButton::clicked, MainWindow, [this] { SpeedButton45Click(); });
    if (QAction* a = N36)
        QObject::connect(a, &QAction::triggered, MainWindow, [this] { N36Click(); });
}

namespace {

// Returns the one shared backup window. The owner counts only on the call that creates it, and
// later calls get the window with whatever texts the last command left.
TForm24* backupWindow(QWidget* owner)
{
    if (!Form24)
        Form24 = new TForm24(owner);
    return Form24;
}

} // namespace

void TransferSlice::SpeedButton43Click()
{
    TForm24* w = backupWindow(MainWindow);
    w->Label1->setText(QStringLiteral("数据备份"));
    w->RadioButton1->setChecked(true);
    // Set on every press, so a path typed during an earlier use is replaced by the default.
    w->Edit1->setText(QDir::homePath() + QStringLiteral("/数据备份/ordk.de"));
    vt::ui::showAndFocus(w);
}

void TransferSlice::SpeedButton45Click()
{
    // Shown first as a notice only: no answer is read, so the restore window opens afterwards in
    // any case.
    vt::ui::showMessage(QStringLiteral("请注意原数据库的备份时间，新数据库将完全被原数据库在备份之前的数据替换！"));
    TForm24* w = backupWindow(MainWindow);
    w->Label1->setText(QStringLiteral("数据恢复"));
    w->RadioButton2->setChecked(true);
    w->Edit1->setText(QDir::homePath() + QStringLiteral("/数据备份/ordk.de"));
    vt::ui::showAndFocus(w);
}

void TransferSlice::N36Click()
{
    // The ticked orders by key, with their fields as the list's rows hold them.
    const QStringList names{QStringLiteral("sendname"), QStringLiteral("sendphone"), QStringLiteral("订单号"),
                            QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("地址"),
                            QStringLiteral("内件信息"), QStringLiteral("快递"), QStringLiteral("快递单号"),
                            QStringLiteral("目的地"), QStringLiteral("目的地编码"), QStringLiteral("集包地"),
                            QStringLiteral("集包地编码")};
    // Values come back in the order of the names list, which the lookup below relies on.
    const QList<QVariantList> ticked = orders().valuesOf(orders().tickedIds(), names);
    if (ticked.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("请勾选需要导出的订单！"));
        return;
    }
    // Sender defaults from the current row of the shop table. They stay empty when the table is
    // closed or has no rows, and the export goes on without them.
    QString shopOutlet, shopName, shopPhone, shopAddress;
    if (ADOTable1.active() && !ADOTable1.isEmpty()) {
        shopOutlet = ADOTable1.asString(QStringLiteral("网点"));
        shopName = ADOTable1.asString(QStringLiteral("姓名"));
        shopPhone = ADOTable1.asString(QStringLiteral("电话"));
        shopAddress = ADOTable1.asString(QStringLiteral("地址"));
    }
    QString text;
    const auto field = [&names](const QVariantList& v, const char* name) {
        // Finds the column by its name's position: 快递单号 is at index 8, so it reads v[8]. A name
        // that is not in the list gives -1, for which value() returns an empty value instead of
        // failing.
        return v.value(int(names.indexOf(QString::fromUtf8(name)))).toString();
    };
    for (const QVariantList& rec : ticked) {
        QString sender = field(rec, "sendname");
        QString senderPhone = field(rec, "sendphone");
        // Name and phone fall back separately, so an order with its own sender name but no phone
        // goes out with that name and the shop's phone. Outlet and address are taken from the shop
        // for every order.
        if (sender.isEmpty())
            sender = shopName;
        if (senderPhone.isEmpty())
            senderPhone = shopPhone;
        // The fifteen values are told apart by position alone, so their order must match what
        // packageRecord expects.
        text += vt::transfer::packageRecord({field(rec, "订单号"), field(rec, "姓名"), field(rec, "电话"), field(rec, "地址"),
                                             field(rec, "内件信息"), field(rec, "快递"), field(rec, "快递单号"),
                                             field(rec, "目的地"), field(rec, "目的地编码"), field(rec, "集包地"),
                                             field(rec, "集包地编码"), shopOutlet, sender, senderPhone, shopAddress});
    }
    QDir().mkpath(ProgramFolder + QStringLiteral("com"));
    // Nothing appears under the final name until commit() succeeds; an early return below discards
    // the new text and leaves an earlier file as it was. ProgramFolder is joined without a
    // separator, so it must end in a slash.
    QSaveFile f(ProgramFolder + QStringLiteral("com/") + QString::fromUtf8(vt::transfer::kPackageMember));
    // The plain text lives until it is packed; a start removes it when it never was.
    if (!vt::os::recordScratch(ProgramFolder, f.fileName())) {
        vt::ui::showMessage(QStringLiteral("订单文件无法写入！\n") + f.fileName());
        return;
    }
    // Buyers' names, phones and addresses: the owner's alone before the first byte.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(vt::text::toGbk(text)) < 0 || !f.commit()) {
        vt::ui::showMessage(QStringLiteral("订单文件无法写入！\n") + f.fileName());
        return;
    }
    TForm24* w = backupWindow(MainWindow);
    w->Label1->setText(QStringLiteral("订单导出"));
    w->Label2->setText(QStringLiteral("保存位置："));
    w->Edit1->setText(QDir::homePath() + QStringLiteral("/加密订单/order.de"));
    vt::ui::showAndFocus(w);
}

void TransferSlice::RestartAfterRestore()
{
    // The program that is running, wherever it was started from: the program folder may hold data only.
    vt::os::startProgram(QCoreApplication::applicationFilePath(), {QStringLiteral("-h")}, ProgramFolder, false);
    // Ends without the exit settings: they would overwrite the restored settings files.
    vt::ui::terminate();
    if (MainWindow)
        MainWindow->close();
    QApplication::quit();
}

void TransferSlice::SpeedButton57Click()
{
    if (!Form18)
        Form18 = new TForm18(MainWindow);
    Form18->show();
    Form18->raise();
}

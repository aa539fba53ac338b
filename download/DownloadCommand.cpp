// 下载 on the order page: the interface road starts the download worker, every other case
// takes the browser road.
#include "download/DownloadSlice.h"
#include "platform/ui/Session.h"
#include "orderlist/TForm14.h"
#include "download/TForm19.h"
#include "platform/browser/Browser.h"
#include "download/TMyThreada.h"
#include "download/TMyThreadb.h"
#include "orderlist/SettingsPage.h"
#include "platform/ui/Dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QToolButton>

// 获取授权 on the basic-settings page.
void DownloadSlice::PressAuthorise()
{
    if (SpeedButton7)
        SpeedButton7->click();
}

void DownloadSlice::BuildDownloadControls()
{
    QWidget* parent = OrderPageLayout && OrderPageLayout->parentWidget() ? OrderPageLayout->parentWidget() : MainWindow;
    SpeedButton10 = new QToolButton(parent);
    SpeedButton10->setObjectName(QStringLiteral("SpeedButton10"));
    SpeedButton10->setText(QStringLiteral("下载"));
    SpeedButton10->setToolTip(QStringLiteral("订单同步下载"));
    SpeedButton70 = new QToolButton(parent);
    SpeedButton70->setObjectName(QStringLiteral("SpeedButton70"));
    SpeedButton70->setArrowType(Qt::DownArrow);
    PopupMenu5 = new QMenu(MainWindow);
    PopupMenu5->setObjectName(QStringLiteral("PopupMenu5"));
    MenuItem5 = PopupMenu5->addAction(QStringLiteral("全量下载"));
    MenuItem5->setObjectName(QStringLiteral("MenuItem5"));
    N39 = PopupMenu5->addAction(QStringLiteral("增量下载"));
    N39->setObjectName(QStringLiteral("N39"));
    QObject::connect(SpeedButton10, &QToolButton::clicked, MainWindow, [this] { SpeedButton10Click(); });
    QObject::connect(SpeedButton70, &QToolButton::clicked, MainWindow, [this] { SpeedButton70Click(); });
    QObject::connect(MenuItem5, &QAction::triggered, MainWindow, [this] { MenuItem5Click(); });
    QObject::connect(N39, &QAction::triggered, MainWindow, [this] { N39Click(); });
    // At the right end of the order page's filter bar.
    if (Panel1) {
        auto* group = new QWidget(Panel1);
        group->setObjectName(QStringLiteral("FilterDownload"));
        auto* l = new QHBoxLayout(group);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(vt::ui::scaled(4));
        // The shop switch of the order page, beside the download it chooses the shop for.
        if (DBLookupComboBox2) {
            auto* label = new QLabel(QStringLiteral("店铺："), group);
            l->addWidget(label);
            DBLookupComboBox2->setObjectName(QStringLiteral("DBLookupComboBox2"));
            DBLookupComboBox2->setMinimumContentsLength(8);
            DBLookupComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            l->addWidget(DBLookupComboBox2);
        }
        l->addWidget(SpeedButton10);
        l->addWidget(SpeedButton70);
        FilterBarGroups.append(group);
        ArrangeFilterBar();
    }
}

bool DownloadSlice::DownloadRunning() const
{
    // The merge worker a download started belongs to it: 下载 waits for both.
    return (DownloadThread && DownloadThread->isRunning()) || (MergeWorker && MergeWorker->isRunning())
        || vt::browser::engineStarting();
}

void DownloadSlice::SpeedButton10Click()
{
    // One download at a time: a press while the worker runs is ignored.
    if (DownloadRunning())
        return;
    if (FilterChanged == 1) {
        if (SpeedButton22)
            SpeedButton22->click();
        else
            SpeedButton22Click();
    }
    // The road follows 订单下载模式 as shown: 普通抓取, or the older relay base, download in the browser.
    const bool newer = Label61 && Label65 && Label61->text() == Label65->text();
    if (!RadioGroup1 || RadioGroup1->itemIndex() == 0 || !newer) {
        OpenBrowserDownload();
        return;
    }
    if (!odedit())
        return;
    if (!ADOTable1.active() || ADOTable1.isEmpty() || ADOTable1.asString(QStringLiteral("sess")).isEmpty()) {
        vt::ui::showMessage(QStringLiteral("首次使用，请先获取授权！"));
        PressAuthorise();
        return;
    }
    if (Form14) {
        Form14->ShowProgress(QStringLiteral("订单下载中，请耐心等待..."));
        Form14->SetLabel(QString(), 50);
    }
    ProgressText = QStringLiteral("已下载及更新验证订单数量：");
    // The worker takes its snapshot of the window here, on the GUI thread.
    DownloadThread.reset(new TMyThreada(true, ProgressText, Form14 ? Form14->Label1 : nullptr));
    DownloadThread->Resume();
}

void DownloadSlice::SpeedButton70Click()
{
    if (SpeedButton10 && PopupMenu5)
        PopupMenu5->popup(SpeedButton10->mapToGlobal(QPoint(0, SpeedButton10->height())));
}

void DownloadSlice::MenuItem5Click()
{
    ForceFullDownload = 1;
    FullRequestPending = 1;
    if (SpeedButton10)
        SpeedButton10->click();
    else
        SpeedButton10Click();
}

void DownloadSlice::N39Click()
{
    ForceFullDownload = 0;
    FullRequestPending = 0;
    if (SpeedButton10)
        SpeedButton10->click();
    else
        SpeedButton10Click();
}

void DownloadSlice::OpenBrowserDownload()
{
    if (!Form19) {
        // The first window starts the browser engine in steps between which the window takes
        // input; the busy cursor shows from the press until the window stands. A 下载 pressed
        // meanwhile is ignored (DownloadRunning).
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!vt::browser::engineStarted()) {
            vt::browser::startEngine(MainWindow, [this] {
                QApplication::restoreOverrideCursor();
                OpenBrowserDownload();
            });
            return;
        }
        Form19 = new TForm19(MainWindow);
        QApplication::restoreOverrideCursor();
    }
    // The embedded engine stands where the installed browser's version was checked.
    if (vt::browser::engineMajorVersion() < 10) {
        vt::ui::messageBox(QStringLiteral("程序内置浏览器版本过低，不能使用本功能，建议在基础设置中使用接口获取授权!"),
                           QStringLiteral("提示信息"));
        Form19->Label3->setText(QStringLiteral("内置浏览器版本过低！"));
        Form19->Label4->show();
        Form19->show();
        return;
    }
    // One pixel: the engine runs no script in a page without area, and the page is read by script.
    Form19->CppWebBrowser2->setFixedWidth(1);
    Form19->Panel1->hide();
    // 停止下载 from the start: a list page that never comes can be stopped.
    Form19->SpeedButton1->show();
    Form19->SpeedButton2->hide();
    const int index = ComboBox5 ? ComboBox5->currentIndex() : 0;
    if (index == 3) {
        // 货到付款: no list page of its own.
        Form19->StatusQuery = Form19->Sites.sellerHome;
        return;
    }
    static const char* const queries[] = {"PAID&tabCode=waitSend", "SEND&tabCode=haveSendGoods",
                                          "SUCCESS&tabCode=success", "", "NOT_PAID&tabCode=waitBuyerPay",
                                          "DROP&tabCode=closed"};
    Form19->StatusQuery = QString::fromLatin1(queries[index >= 0 && index < 6 ? index : 0]);
    Form19->NavigateList();
    Form19->Label3->setText(QStringLiteral("准备下载订单..."));
    Form19->Label4->hide();
    Form19->show();
    Form19->raise();
}

void DownloadSlice::StopDownloadWorkers()
{
    if (MergeWorker)
        MergeWorker->requestInterruption();
    // The download first: until it has ended it may still start a merge worker.
    vt::download::stopWorker(DownloadThread.get(), DownloadThread ? &DownloadThread->relayClient() : nullptr);
    vt::download::stopWorker(MergeWorker.get());
}

void DownloadSlice::DownloadModeChosen(int index)
{
    DownloadMode = index - 1;
    if ((index == 0 || index == 1) && SpeedButton10) {
        SpeedButton10->setText(QStringLiteral("下载"));
        SpeedButton10->setToolTip(QStringLiteral("订单同步下载"));
    }
}

void DownloadSlice::PlainDownloadCaption()
{
    if (SpeedButton10)
        SpeedButton10->setText(QStringLiteral("下载"));
}

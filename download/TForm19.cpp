#include "download/TForm19.h"

#include "download/DownloadSlice.h"
#include "orderlist/TForm14.h"
#include "download/SellerOrderStore.h"
#include "download/TMyThreadb.h"
#include "platform/browser/Browser.h"
#include "platform/db/Dataset.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TForm19* Form19 = nullptr;

namespace {

QToolButton* titleButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    return b;
}

} // namespace

QString browserDownloadingText()
{
    return QStringLiteral("正在下载订单...如不成功再次下载即可或在基础设置中获取授权快速下载");
}

TForm19::TForm19(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form19"));
    setWindowTitle(QStringLiteral("订单下载"));
    if (downloadSlice())
        Sites = vt::download::BrowserSites::load(downloadSlice()->ProgramFolder);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(vt::ui::scaled(34));
    Panel2->setAttribute(Qt::WA_StyledBackground, true);
    Panel2->setStyleSheet(QStringLiteral("#Panel2{background:#2d6fb7;} #Panel2 QLabel, #Panel2 QToolButton{color:white;}"));
    auto* bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(vt::ui::scaled(8), 0, vt::ui::scaled(8), 0);
    bar->addWidget(new QLabel(QStringLiteral("订单下载"), Panel2));
    bar->addStretch(1);
    SpeedButton2 = titleButton(QStringLiteral("开始下载"), "SpeedButton2", Panel2);
    SpeedButton1 = titleButton(QStringLiteral("停止下载"), "SpeedButton1", Panel2);
    SpeedButton4 = titleButton(QStringLiteral("×"), "SpeedButton4", Panel2);
    SpeedButton4->setToolTip(QStringLiteral("关闭"));
    SpeedButton2->hide();
    bar->addWidget(SpeedButton2);
    bar->addWidget(SpeedButton1);
    bar->addSpacing(vt::ui::scaled(16));
    bar->addWidget(SpeedButton4);
    layout->addWidget(Panel2);
    vt::ui::dragWindowBy(Panel2, this, {.systemMove = true, .consume = true});

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    CppWebBrowser2 = new vt::browser::BrowserView(body);
    CppWebBrowser2->setObjectName(QStringLiteral("CppWebBrowser2"));
    CppWebBrowser2->setFixedWidth(vt::ui::scaled(17));
    row->addWidget(CppWebBrowser2);
    auto* stack = new QWidget(body);
    auto* grid = new QGridLayout(stack);
    grid->setContentsMargins(0, 0, 0, 0);
    CppWebBrowser1 = new vt::browser::BrowserView(stack);
    CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));
    grid->addWidget(CppWebBrowser1, 0, 0);
    Panel1 = new QWidget(stack);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    grid->addWidget(Panel1, 0, 0);
    row->addWidget(stack, 1);
    layout->addWidget(body, 1);

    auto* cover = new QGridLayout(Panel1);
    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // The explanation wraps inside a box that grows with its text, up to a readable width.
    Panel3->setMinimumSize(vt::ui::scaled(440), vt::ui::scaled(161));
    Panel3->setMaximumWidth(vt::ui::scaled(520));
    Panel3->setStyleSheet(QStringLiteral("#Panel3{border:1px solid #b0b0b0;background:white;}"));
    cover->addWidget(Panel3, 0, 0, Qt::AlignCenter);
    auto* box = new QVBoxLayout(Panel3);
    Label3 = new QLabel(QStringLiteral("正在读取订单..."), Panel3);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignCenter);
    box->addWidget(Label3, 1);
    auto* counter = new QHBoxLayout;
    Label2 = new QLabel(QStringLiteral("已读取订单数量："), Panel3);
    Label1 = new QLabel(Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    counter->addStretch(1);
    counter->addWidget(Label2);
    counter->addWidget(Label1);
    counter->addStretch(1);
    box->addLayout(counter);
    // The pages open in the program's own browser engine: the label names it; there is nothing
    // to install.
    Label4 = new QLabel(engineText(), Panel3);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignCenter);
    Label4->setWordWrap(true);
    box->addWidget(Label4);
    Panel1->hide();

    CppWebBrowser1->beforeNavigate = [this](const QUrl& url) { return CppWebBrowser1BeforeNavigate2(url.toString()); };
    watchNetwork(CppWebBrowser1);
    watchNetwork(CppWebBrowser2);
    // A load that failed is no page to read: loadFailed tells what happened.
    connect(CppWebBrowser1, &vt::browser::BrowserView::loadFinished, this, [this](const QString&, bool ok) {
        if (listAfterLoad_) {
            // The refused navigation has ended (the page it left is not read). A load started
            // before the engine ends a refused one may be stopped by it, unreported.
            listAfterLoad_ = false;
            listLoaded_ = false;
            QTimer::singleShot(0, this, [this] {
                if (StopRequested != 1 && ListPageState != -1)
                    NavigateList();
            });
            return;
        }
        listLoaded_ = ok;
        if (ok && !noNetwork_)
            CppWebBrowser1DocumentComplete();
    });
    connect(CppWebBrowser2, &vt::browser::BrowserView::loadFinished, this, [this](const QString& address, bool ok) {
        if (ok && !noNetwork_)
            CppWebBrowser2DocumentComplete(address);
    });
    connect(CppWebBrowser1, &vt::browser::BrowserView::loadStarted, this, [this] { listLoaded_ = false; });
    boundLoads(CppWebBrowser1);
    boundLoads(CppWebBrowser2);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    vt::ui::pressOnEscape(this, SpeedButton4);
}

TForm19::~TForm19()
{
    if (Form19 == this)
        Form19 = nullptr;
}

void TForm19::NavigateList()
{
    CppWebBrowser1->navigate(Sites.soldList(StatusQuery));
}

void TForm19::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TForm19::FormShow()
{
    StopRequested = 0;
    ListPageState = 0;
    noNetwork_ = false;
    listAfterLoad_ = false;
    if (QScreen* s = screen()) {
        const QRect r = s->geometry();
        setGeometry(r.x(), r.y(), r.width(), r.height() - vt::ui::scaled(39));
    }
    Label1->hide();
    Label2->hide();
    Panel1->show();
}

bool TForm19::CppWebBrowser1BeforeNavigate2(const QString& address)
{
    if (StopRequested == 1 || ListPageState == -1)
        return false;
    if (address.startsWith(Sites.LoginAddressPrefix)) {
        Label1->hide();
        Label2->hide();
        Label3->setText(browserDownloadingText());
        Panel1->show();
        return true;
    }
    if (address.startsWith(Sites.SellerCentrePrefix)) {
        // The seller centre (after the login) becomes the list for the chosen status, loaded when
        // the engine reports the end of this refused navigation.
        listAfterLoad_ = true;
        return false;
    }
    return true;
}

void TForm19::boundLoads(vt::browser::BrowserView* browser)
{
    // A page that never finishes loading (a held answer, a script looping as it is parsed) stops
    // the run at the bound, as a page too slow to read does.
    auto* bound = new QTimer(browser);
    bound->setSingleShot(true);
    loadBounds_.append(bound);
    connect(browser, &vt::browser::BrowserView::loadStarted, bound, [bound] {
        bound->start(vt::download::sellerPageLoadMs);
    });
    connect(browser, &vt::browser::BrowserView::loadFinished, bound, &QTimer::stop);
    connect(bound, &QTimer::timeout, this, [this, browser] {
        browser->endPage();
        if (browser == CppWebBrowser1)
            listLoaded_ = false;
        if (StopRequested != 1)
            stopForSlowPage();
    });
}

void TForm19::watchNetwork(vt::browser::BrowserView* browser)
{
    // Seen before the load's end: a page that failed for want of the network is never read (an
    // engine's error page does not answer the read until its time runs out).
    connect(browser, &vt::browser::BrowserView::loadFailed, this, [this](bool network) {
        if (network && StopRequested != 1)
            stopForNoNetwork();
    });
}

void TForm19::stopForNoNetwork()
{
    noNetwork_ = true;
    StopRequested = 1;
    SpeedButton2->show();
    SpeedButton1->hide();
    Label1->hide();
    Label2->hide();
    Label3->setText(vt::download::noNetworkText());
    Panel1->show();
}

void TForm19::stopForSlowPage()
{
    StopRequested = 1;
    SpeedButton2->show();
    SpeedButton1->hide();
    Label1->hide();
    Label2->hide();
    Label3->setText(vt::download::pageReadTimeoutText());
    Panel1->show();
}

void TForm19::CppWebBrowser1DocumentComplete()
{
    if (ListPageState < 0)
        return;
    // Read without waiting: the engine's events go on meanwhile, and a page that leaves before it
    // answers was not read; the page it lands on is read when it has loaded.
    CppWebBrowser1->readPage(vt::download::sellerPageReadMs, [this](vt::browser::BrowserView::Read how, const QString& html) {
        listPageRead(how, html);
    });
}

void TForm19::listPageRead(vt::browser::BrowserView::Read how, const QString& html)
{
    using Read = vt::browser::BrowserView::Read;
    if (how == Read::Left || ListPageState < 0)
        return;
    if (how == Read::TimedOut) {
        // A page that does not answer (a script looping in it) ends; 开始下载 loads it again.
        CppWebBrowser1->endPage();
        listLoaded_ = false;
        if (StopRequested != 1)
            stopForSlowPage();
        return;
    }
    if (!html.isEmpty())
        ListPageText = html;
    // A list page counts once it was read whole.
    ++ListPageState;
    const QString head = vt::text::gbkLeft(ListPageText, 20000);
    const QString sold = QStringLiteral("已卖出");
    if (ListPageState == 1 && !head.contains(sold)) {
        if (!Sites.PlatformCdnWord.isEmpty() && head.contains(Sites.PlatformCdnWord)) {
            Panel1->hide();
        } else {
            Label3->setText(QStringLiteral("因网页格式变动或内置浏览器未能打开网页获取失败，请在基础设置中获取授权使用接口下载订单！"));
            Label4->show();
        }
        return;
    }
    if (head.contains(QLatin1String("tb-beacon-aplus"))) {
        Label1->hide();
        Label2->hide();
        Label3->setText(QStringLiteral("正在统计订单数量...\n（如因网页变动无法获取请设置使用接口获取）"));
        Panel1->show();
    }
    if (head.contains(sold) && StopRequested == 0)
        readList();
}

int TForm19::totalOrders() const
{
    bool ok = false;
    const int n = Snapshot.total.trimmed().toInt(&ok);
    return Snapshot.hasTotal && ok ? n : -1;
}

void TForm19::readList()
{
    SpeedButton1->show();
    SpeedButton2->hide();
    Label1->hide();
    Label2->hide();
    Label3->setText(browserDownloadingText());
    Panel1->show();
    ListPageState = -1;
    Snapshot = vt::download::readSoldList(ListPageText);
    if (!Snapshot.hasTotal) {
        if (vt::text::gbkLeft(ListPageText, 20000).contains(QStringLiteral("您当前使用的浏览器是旧版"))) {
            Label3->setText(QStringLiteral("网页认为内置浏览器版本过低，无法下载订单，请在基础设置中获取授权使用接口下载订单！"));
            Label4->show();
            return;
        }
        vt::ui::showMessage(vt::download::pageFormatChangedText());
    }
    CurrentOrderNo = 1;
    Snapshot.nextCode = 0;
    if (Snapshot.orderNumbers.isEmpty()) {
        Label3->setText(QStringLiteral("未找到订单！"));
        return;
    }
    Label1->setText(QStringLiteral("1 / ") + Snapshot.total);
    Label1->show();
    Label2->show();
    CppWebBrowser2->navigate(Sites.orderDetail(Snapshot.orderNumbers.first()));
}

void TForm19::CppWebBrowser2DocumentComplete(const QString& address)
{
    if (StopRequested == 1 || ListPageState != -1)
        return;
    if (CurrentOrderNo < 1 || CurrentOrderNo > Snapshot.orderNumbers.size())
        return;
    Label1->setText(QString::number(CurrentOrderNo) + QStringLiteral(" / ") + Snapshot.total);
    const QString orderNo = Snapshot.orderNumbers[CurrentOrderNo - 1];
    if (orderNo.isEmpty() || !address.contains(orderNo))
        return;
    CppWebBrowser2->readPage(vt::download::sellerPageReadMs,
                             [this, orderNo](vt::browser::BrowserView::Read how, const QString& html) {
                                 detailPageRead(orderNo, how, html);
                             });
}

void TForm19::detailPageRead(const QString& orderNo, vt::browser::BrowserView::Read how, const QString& html)
{
    using Read = vt::browser::BrowserView::Read;
    // A page that left was not read: the one it lands on is, when it has loaded.
    if (how == Read::Left || StopRequested == 1 || ListPageState != -1 || CurrentOrderNo < 1
        || CurrentOrderNo > Snapshot.orderNumbers.size() || Snapshot.orderNumbers[CurrentOrderNo - 1] != orderNo)
        return;
    if (how == Read::TimedOut) {
        stopForSlowPage();
        return;
    }
    DetailPageText = html;
    storeCurrentOrder();
}

void TForm19::storeCurrentOrder()
{
    const QString orderNo = Snapshot.orderNumbers[CurrentOrderNo - 1];
    const vt::download::SellerOrder order = vt::download::readOrderPage(DetailPageText);
    bool stored = false;
    if (downloadSlice()) {
        // The order's own rows, read afresh by its keys: the order list's query stays on the list.
        vt::db::Dataset rows(&downloadSlice()->ADOConnection2);
        vt::download::SellerOrderStore store;
        store.orders = &rows;
        if (downloadSlice()->CheckBox84 && downloadSlice()->CheckBox84->isChecked()) {
            // The goods list's short names, the first row of a title counting.
            vt::db::Dataset& goods = downloadSlice()->ADOQuery4;
            const int t = goods.active() ? goods.fieldIndex(QStringLiteral("品名")) : -1;
            const int n = goods.active() ? goods.fieldIndex(QStringLiteral("简称")) : -1;
            if (t >= 0 && n >= 0)
                for (int r = goods.recordCount(); r >= 1; --r)
                    store.shortNames.insert(goods.valueAt(r, t).toString(), goods.valueAt(r, n).toString());
        }
        try {
            vt::download::openOrderRows(rows, order, orderNo);
            stored = store.store(order, orderNo, Snapshot.sellerFlags.value(CurrentOrderNo - 1), Snapshot, &LastPayTime);
        } catch (const vt::db::DbError& e) {
            vt::ui::showMessage(QStringLiteral("订单保存失败！\n") + e.message());
            return;
        }
    }
    if (!stored) {
        vt::ui::showMessage(vt::download::pageFormatChangedText());
        return;
    }
    // The run ends at the total, or at the last order number the list held.
    if (CurrentOrderNo == totalOrders() || CurrentOrderNo >= Snapshot.orderNumbers.size()) {
        endRun();
        return;
    }
    ++CurrentOrderNo;
    CppWebBrowser2->navigate(Sites.orderDetail(Snapshot.orderNumbers[CurrentOrderNo - 1]));
}

void TForm19::endRun()
{
    if (!downloadSlice()) {
        close();
        return;
    }
    const QDateTime pay = vt::text::parseDateTimeText(LastPayTime.trimmed());
    // A pay time that is no date-time leaves the list start alone.
    if (pay.isValid() && downloadSlice()->DateTimePicker1 && downloadSlice()->DateTimePicker1->date().startOfDay() > pay)
        downloadSlice()->DateTimePicker1->setDate(pay.date().addDays(-1));
    downloadSlice()->MergeProgressText = QStringLiteral("正在处理订单，请稍等...");
    // The worker takes its snapshot, NewOrdersPending included, as it is created.
    downloadSlice()->NewOrdersPending = 1;
    downloadSlice()->MergeWorker.reset(new TMyThreadb(true, downloadSlice()->MergeProgressText, Form14 ? Form14->Label1 : nullptr));
    downloadSlice()->MergeWorker->Resume();
    close();
}

void TForm19::SpeedButton1Click()
{
    StopRequested = 1;
    SpeedButton2->show();
    SpeedButton1->hide();
    Label3->setText(QStringLiteral("已停止读取订单"));
    // A list page still loading (or looping in a script) ends; 开始下载 loads it again.
    if (!listLoaded_)
        CppWebBrowser1->endPage();
}

void TForm19::SpeedButton2Click()
{
    StopRequested = 0;
    ListPageState = 0;
    listAfterLoad_ = false;
    SpeedButton1->show();
    SpeedButton2->hide();
    Label3->setText(QStringLiteral("正在读取订单..."));
    if (noNetwork_ || !listLoaded_) {
        // The list never came: it is loaded again, not read from a failed or empty page.
        noNetwork_ = false;
        NavigateList();
        return;
    }
    CppWebBrowser1DocumentComplete();
}

void TForm19::SpeedButton4Click()
{
    StopRequested = 1;
    close();
}

void TForm19::closeEvent(QCloseEvent* e)
{
    StopRequested = 1;
    QWidget::closeEvent(e);
    // The window's pages end with it: none goes on loading or running scripts unseen.
    for (QTimer* bound : loadBounds_)
        bound->stop();
    CppWebBrowser1->endPage();
    CppWebBrowser2->endPage();
    listLoaded_ = false;
}

QString TForm19::engineText()
{
    return QStringLiteral("网页由程序的内置浏览器（Chromium %1）打开，无需另外安装浏览器").arg(vt::browser::engineMajorVersion());
}

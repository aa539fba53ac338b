/*
 * Drives a courier's web pages in a frameless window kept on top: the order step for a page is
 * prepared as state (Courier, Stage, PageRegion, FillText), the main browser is sent to the
 * address, and the step runs when that document has loaded. Go and the browser's own navigations
 * both end in Await, which records the target; Settle then polls the page until it is complete, at
 * that address and not yet marked. The step may run scripts, start a delayed second fill or
 * navigate again, which starts the same wait anew. The state must therefore be set before the load
 * it belongs to settles.
 */
#include "editing/TForm8.h"

#include "store/StoreSlice.h"
#include "editing/TForm7.h"
#include "platform/browser/Browser.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using namespace vt::editing;

TForm8* Form8 = nullptr;

namespace {

// Draws the close cross, over a red disc when hover is set. Every measure follows s: at s = 22 the
// margin m is 7.04, so the strokes run from 7.04 to 14.96 with a pen 2.2 wide.
QIcon closePicture(bool hover)
{
    const int s = vt::ui::scaled(22);
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe8, 0x11, 0x23));
        p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    }
    p.setPen(QPen(hover ? QColor(Qt::white) : QColor(0xdd, 0xe6, 0xf3), s / 10.0, Qt::SolidLine, Qt::RoundCap));
    const double m = s * 0.32;
    p.drawLine(QPointF(m, m), QPointF(s - m, s - m));
    p.drawLine(QPointF(s - m, m), QPointF(m, s - m));
    return QIcon(pm);
}

QToolButton* barButton(const QString& text)
{
    auto* b = new QToolButton;
    b->setText(text);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

constexpr int kSettlePollMs = 500;
constexpr qint64 kSettleGiveUpMs = 60000;

// The document's state, address, and whether it had its step; read in the program's own script
// world, so the page's scripts neither see nor change the mark.
const char* const kDocumentState =
    "[document.readyState, location.href, !!window.__vantrelStepDone]";
// The mark lives on the document's window object, so a fresh load of the same address starts
// without it.
const char* const kMarkDocument = "window.__vantrelStepDone = true;";

bool sameAddress(const QUrl& a, const QUrl& b)
{
    const auto form = QUrl::NormalizePathSegments | QUrl::StripTrailingSlash;
    return a.adjusted(form).toEncoded() == b.adjusted(form).toEncoded();
}

QString programFolder()
{
    return storeSlice() ? storeSlice()->ProgramFolder : QString();
}

} // namespace

// The owner matters only on the call that creates the window; later calls return the existing one.
// Closing merely hides it, and the destructor resets Form8, so a call after destruction makes a
// new window.
TForm8* courierSiteWindow(QWidget* owner)
{
    if (!Form8)
        Form8 = new TForm8(owner);
    return Form8;
}

TForm8::TForm8(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("快递网点查询"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("CourierSiteBar"));
    Panel1->setFixedHeight(vt::ui::scaled(34));
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet(QStringLiteral("#CourierSiteBar { background: #3a78c3; } #CourierSiteBar QToolButton { color: white; padding: 2px 8px; }"
                                         "#CourierSiteBar QToolButton:hover { background: #2f63a3; }"));
    // Without tracking, Qt sends moves only while a mouse button is held, and the hover handling
    // in eventFilter needs them all the time.
    Panel1->setMouseTracking(true);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(vt::ui::scaled(6), 0, vt::ui::scaled(6), 0);
    SpeedButton3 = barButton(QStringLiteral("主页"));
    SpeedButton1 = barButton(QStringLiteral("后退"));
    SpeedButton7 = barButton(QStringLiteral("前进"));
    SpeedButton2 = barButton(QStringLiteral("百度搜索"));
    SpeedButton4 = new QToolButton;
    SpeedButton4->setAutoRaise(true);
    SpeedButton4->setToolTip(QStringLiteral("关闭"));
    SpeedButton4->setMouseTracking(true);
    // Never shown: this button and SpeedButton6 only hold the two icons that SetCloseHover copies
    // to the close button.
    SpeedButton5 = new QToolButton(this);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setIcon(closePicture(true));
    SpeedButton5->hide();
    SpeedButton6 = new QToolButton(this);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton6->setIcon(closePicture(false));
    SpeedButton6->hide();
    SpeedButton4->setIcon(SpeedButton6->icon());
    SpeedButton4->setIconSize(QSize(vt::ui::scaled(22), vt::ui::scaled(22)));
    for (QToolButton* b : {SpeedButton3, SpeedButton1, SpeedButton7, SpeedButton2})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(SpeedButton4);
    outer->addWidget(Panel1);

    CppWebBrowser1 = new vt::browser::BrowserView;
    outer->addWidget(CppWebBrowser1, 1);
    // Kept out of the layout, as it lies over the main browser; PlacePopup positions it by hand.
    CppWebBrowser2 = new vt::browser::BrowserView(this);
    CppWebBrowser2->hide();
    CppWebBrowser1->newWindow = [this] { return CppWebBrowser1NewWindow2(); };
    CppWebBrowser2->newWindow = [this] { return CppWebBrowser2NewWindow2(); };
    settleTimer_ = new QTimer(this);
    settleTimer_->setInterval(kSettlePollMs);
    // One shot, so the next poll is armed only once the page has answered the last one.
    settleTimer_->setSingleShot(true);
    connect(settleTimer_, &QTimer::timeout, this, &TForm8::Settle);
    // Navigations begun by the page move the wait to their target as well; returning true lets
    // them proceed.
    CppWebBrowser1->beforeNavigate = [this](const QUrl& target) {
        Await(target);
        return true;
    };
    // A load's end, whatever it was, may leave the document the step waits for.
    connect(CppWebBrowser1, &vt::browser::BrowserView::loadFinished, this, [this] { Settle(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TForm8::Timer1Timer);

    connect(SpeedButton3, &QToolButton::clicked, this, &TForm8::SpeedButton3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm8::SpeedButton1Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm8::SpeedButton7Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm8::SpeedButton2Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm8::SpeedButton4Click);
    // Installed first, so the close button's lighting below sees the bar's events before the drag.
    vt::ui::dragWindowBy(Panel1, this, {.systemMove = true, .consume = true});
    Panel1->installEventFilter(this);
    SpeedButton4->installEventFilter(this);
    resize(vt::ui::fittingSize(this, QSize(vt::ui::scaled(1016), vt::ui::scaled(534) + Panel1->height())));
    vt::ui::pressOnEscape(this, SpeedButton4);
}

// The QPointers held by the script callbacks are not yet null while this body runs, so they alone
// would not stop a late answer; clearing pending_ makes Settle's callback return.
TForm8::~TForm8()
{
    if (Form8 == this)
        Form8 = nullptr;
    // The page answers its scripts still waiting as it goes: it goes while this window is whole,
    // and with no document awaited.
    pending_ = false;
    delete CppWebBrowser1;
    CppWebBrowser1 = nullptr;
}

// A caption without a plan changes nothing. A plan without a stage leaves Stage as it was. Go may
// come before ShowWindow although Settle drops the wait of a hidden window: the poll timer cannot
// fire until this method has returned to the event loop.
void TForm8::OpenCourier(const QString& caption, const vt::editing::Region& region, const QString& provinceCode)
{
    const CourierPlan plan = courierPlan(caption, region, provinceCode);
    if (plan.name.isEmpty())
        return;
    Hosts = courierHosts(programFolder());
    Courier = plan.name;
    if (plan.stage)
        Stage = *plan.stage;
    PageRegion = region;
    FillText = plan.fill;
    if (plan.toClipboard)
        QGuiApplication::clipboard()->setText(plan.fill);
    Go(courierAddress(Hosts, plan.name, plan.path));
    HomeAddress = courierAddress(Hosts, plan.name, plan.home);
    ShowWindow();
}

// Stage, PageRegion and FillText keep their earlier values here; only the courier, hosts and home
// address are replaced.
void TForm8::ShowPage(const QString& courier, const QString& address, const QString& home)
{
    Hosts = courierHosts(programFolder());
    Courier = courier;
    HomeAddress = home;
    Go(address);
    ShowWindow();
}

// Starts a new wait, replacing the current one. Raising awaited_ voids questions already put to
// the page: an answer that captured 4 is dropped once the count is 5. The give-up clock restarts
// too, so each target gets its full 60 seconds.
void TForm8::Await(const QUrl& target)
{
    lastTarget_ = target;
    ++awaited_;
    pending_ = true;
    pendingSince_.start();
    settleTimer_->start();
}

void TForm8::Go(const QString& address)
{
    // Awaited at once: a page still loading must not take the steps meant for this one.
    Await(QUrl(address));
    CppWebBrowser1->navigate(address);
}

// Only a hidden window gets a show event and with it FormShow's reset of the geometry, search mode
// and pop-up.
void TForm8::ShowWindow()
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    show();
    raise();
    activateWindow();
}

// Runs asynchronously and emits actionsDone when the script answers. With the browser not ready
// nothing runs and no signal comes.
void TForm8::RunActions(const QJsonArray& actions)
{
    if (!CppWebBrowser1->ready())
        return;
    QPointer<TForm8> self(this);
    CppWebBrowser1->runScript(actionScript(actions), false, [self](const QVariant&) {
        if (self)
            emit self->actionsDone();
    });
}

void TForm8::CppWebBrowser1DocumentComplete()
{
    if (WebSearchMode) {
        // The fixed screen point of the search page, as a point of the page under it.
        const QRect screenRect = screen() ? screen()->geometry() : QRect();
        // On a screen 1920 wide this is global point (1884, 56); with the window at the origin and
        // a bar 34 high it becomes (1884, 22) in the browser. A point outside the browser gets no
        // click.
        const QPoint p = CppWebBrowser1->mapFromGlobal(QPoint(screenRect.width() - 36, 56));
        if (CppWebBrowser1->rect().contains(p))
            RunActions(actionList({clickAtAction(p.x(), p.y())}));
    }
    // The search click above does not replace the courier's step, which is looked up in either
    // mode.
    const std::optional<PageStep> step = pageStep(Courier, Stage, PageRegion, FillText);
    if (!step)
        return;
    // The next stage depends on the page's content, so it is set in the callback, and the return
    // below skips the ordinary stage change.
    if (step->readBody && CppWebBrowser1->ready()) {
        QPointer<TForm8> self(this);
        CppWebBrowser1->runScript(
            QStringLiteral("document.body?document.body.outerHTML:''"), false, [self](const QVariant& html) {
                if (!self)
                    return;
                if (stoImageFound(html.toString(), self->Hosts.stoImageHost)) {
                    // Set before Go, so the network page's own completion already finds stage 2.
                    self->Stage = 2;
                    self->Go(courierAddress(self->Hosts, self->Courier, stoNetworkPath()));
                } else {
                    self->Stage = 0;
                }
                emit self->actionsDone();
            });
        return;
    }
    // Advanced before the actions run, because they may load the next page, whose step is chosen
    // by the new stage.
    Stage = step->stage;
    if (!step->actions.isEmpty())
        RunActions(step->actions);
    if (step->startTimer)
        Timer1->start();
}

// Called by the poll timer and by each load end. Stopping the timer first keeps a load end from
// leaving a second poll queued; the callback rearms it when the document is not the awaited one
// yet.
void TForm8::Settle()
{
    settleTimer_->stop();
    if (!pending_ || !CppWebBrowser1->ready())
        return;
    if (!isVisible()) {
        pending_ = false; // closed: the blank page gets no step
        return;
    }
    if (pendingSince_.hasExpired(kSettleGiveUpMs)) {
        pending_ = false; // no document came (an empty answer, a download, a cancelled load)
        return;
    }
    QPointer<TForm8> self(this);
    // Captured by value, as lastTarget_ and awaited_ may move on before the page answers.
    const QUrl target = lastTarget_;
    const quint64 awaited = awaited_;
    CppWebBrowser1->runScript(
        QString::fromLatin1(kDocumentState), true, [self, target, awaited](const QVariant& v) {
            if (!self || !self->pending_ || self->awaited_ != awaited)
                return;
            // An answer that is no list yields empty values, which count as not complete, so
            // polling goes on.
            const QVariantList state = v.toList();
            const bool complete = state.value(0).toString() == QStringLiteral("complete");
            const bool ours = sameAddress(QUrl(state.value(1).toString()), target);
            // A document that had its step is an earlier one at the same address.
            const bool done = state.value(2).toBool();
            if (!ours || !complete || done) {
                self->settleTimer_->start();
                return;
            }
            // Cleared before the step runs: a second question asked for the same target then finds
            // nothing pending, and a step that calls Go can set it again without being
            // overwritten.
            self->pending_ = false;
            // Marked before the step, so if that step reloads the same address, the old document
            // is not mistaken for the new one.
            self->CppWebBrowser1->runScript(QString::fromLatin1(kMarkDocument), true);
            self->CppWebBrowser1DocumentComplete();
        });
}

// The second part of a step that asked for the timer; it reads the courier, region and text as
// they stand when it fires.
void TForm8::Timer1Timer()
{
    Timer1->stop();
    const QJsonArray actions = delayedActions(Courier, PageRegion, FillText);
    if (!actions.isEmpty())
        RunActions(actions);
}

// Search mode lasts until the next FormShow. The hosts are loaded here only if no courier page has
// filled them in yet.
void TForm8::SpeedButton2Click()
{
    WebSearchMode = true;
    HidePopup();
    if (Hosts.search.isEmpty())
        Hosts = courierHosts(programFolder());
    Go(webSearchAddress(Hosts, Courier));
}

// While the pop-up is open, back closes it and leaves the main page where it is.
void TForm8::SpeedButton1Click()
{
    if (!popupShown_ && CppWebBrowser1->ready())
        CppWebBrowser1->back();
    else
        HidePopup();
}

void TForm8::SpeedButton7Click()
{
    CppWebBrowser1->forward();
}

void TForm8::SpeedButton3Click()
{
    HidePopup();
    Go(HomeAddress);
}

// The blank page replaces the courier's page while the window stays alive for reuse. Any wait
// still open is dropped by Settle, which finds the window hidden. The hover is reset by hand, so
// the button does not reappear lit if no Leave event came.
void TForm8::SpeedButton4Click()
{
    CppWebBrowser1->navigate(QStringLiteral("about:blank"));
    hide();
    SetCloseHover(false);
}

// Runs on each show event and covers the whole screen, replacing the size set in the constructor.
void TForm8::FormShow()
{
    WebSearchMode = false;
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
    HidePopup();
}

// Returns the view that takes the new page: windows opened by the main page go to the pop-up, and
// those opened by the pop-up go back to the main browser.
vt::browser::BrowserView* TForm8::CppWebBrowser1NewWindow2()
{
    popupShown_ = true;
    PlacePopup();
    return CppWebBrowser2;
}

vt::browser::BrowserView* TForm8::CppWebBrowser2NewWindow2()
{
    HidePopup();
    return CppWebBrowser1;
}

// Lays the pop-up over the main browser, below the bar; it must run again after each resize, since
// no layout moves it. Hidden, it has height 0.
void TForm8::PlacePopup()
{
    const QRect g = CppWebBrowser1->geometry();
    CppWebBrowser2->setGeometry(g.left(), g.top(), width(), popupShown_ ? g.height() : 0);
    CppWebBrowser2->setVisible(popupShown_);
    if (popupShown_)
        CppWebBrowser2->raise();
}

void TForm8::HidePopup()
{
    popupShown_ = false;
    PlacePopup();
}

void TForm8::SetCloseHover(bool hover)
{
    CloseHover = hover;
    SpeedButton4->setIcon((hover ? SpeedButton5 : SpeedButton6)->icon());
}

void TForm8::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TForm8::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PlacePopup();
}

// Only watches: no event is consumed here, so clicks and drags go on to their usual handlers. The
// CloseHover checks change the icon only when the state flips, not on every move.
bool TForm8::eventFilter(QObject* o, QEvent* e)
{
    if (o == SpeedButton4) {
        if (e->type() == QEvent::MouseMove && !CloseHover)
            SetCloseHover(true);
        else if (e->type() == QEvent::Leave && CloseHover)
            SetCloseHover(false);
    } else if (o == Panel1) {
        // A move the close button passed on to the bar is still over the button.
        if (e->type() == QEvent::MouseMove && CloseHover
            && !SpeedButton4->geometry().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
            SetCloseHover(false);
    }
    return QWidget::eventFilter(o, e);
}

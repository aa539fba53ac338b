/*
 * Shows web pages in a frameless window as large as the screen, with two browsers stacked so that
 * one is seen at a time, and passes what finished pages yield to Form6. OpenPage loads the first
 * browser, and a new window asked for by either one lands in the other. Finished loads go to
 * DocumentComplete, where captureStep picks the next action: press a Form6 button, navigate again,
 * read the page text or take a ready code. Closing ends both pages but remembers the first
 * browser's address, which OpenPage can load again.
 */
#include "download/TForm9.h"

#include "download/DownloadSlice.h"
#include "platform/ui/TForm30.h"
#include "download/BrowserCapture.h"
#include "download/GrantCapture.h"
#include "download/TForm6.h"
#include "platform/browser/Browser.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TForm9* Form9 = nullptr;

TForm9* twoBrowserWindow()
{
    // The parent is chosen only at creation. If there is no download slice at that moment the
    // window has no parent, and later calls return that same window.
    if (!Form9)
        Form9 = new TForm9(downloadSlice() ? downloadSlice()->MainWindow : nullptr);
    return Form9;
}

TForm9::TForm9(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("授权"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(241, 241, 241));
    setPalette(pal);
    setAutoFillBackground(true);
    // Without a download slice Sites stays default-constructed, and captureStep works with that.
    if (downloadSlice())
        Sites = vt::download::BrowserSites::load(downloadSlice()->ProgramFolder);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(vt::ui::scaled(30));
    vt::ui::dragWindowBy(Panel1, this, {.systemMove = true, .consume = true});
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(vt::ui::scaled(8), 0, vt::ui::scaled(8), 0);
    bar->addStretch(1);
    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral(" 帮 助"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton4 = new QToolButton(Panel1);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setText(QStringLiteral("×"));
    SpeedButton4->setToolTip(QStringLiteral("关闭"));
    SpeedButton4->setAutoRaise(true);
    bar->addWidget(SpeedButton2);
    bar->addSpacing(vt::ui::scaled(16));
    bar->addWidget(SpeedButton4);
    layout->addWidget(Panel1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* help = new QHBoxLayout(Panel2);
    Label1 = new QLabel(QStringLiteral("阿里打印组件下载地址："), Panel2);
    Label2 = new QLabel(Panel2);
    Label2->setText(QStringLiteral("https://cloudprint.cainiao.com/waybill-print/client/CNPrintSetup.exe"));
    Label2->setStyleSheet(QStringLiteral("text-decoration: underline; color: blue;"));
    Label2->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release on it and calls
    // Label2Click.
    Label2->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("关闭"), Panel2);
    help->addWidget(Label1);
    help->addWidget(Label2, 1);
    help->addWidget(Button1);
    Panel2->hide();
    layout->addWidget(Panel2);

    auto* area = new QWidget(this);
    stack_ = new QStackedLayout(area);
    CppWebBrowser1 = new vt::browser::BrowserView(area);
    CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));
    CppWebBrowser2 = new vt::browser::BrowserView(area);
    CppWebBrowser2->setObjectName(QStringLiteral("CppWebBrowser2"));
    stack_->addWidget(CppWebBrowser1);
    stack_->addWidget(CppWebBrowser2);
    stack_->setCurrentWidget(CppWebBrowser1);
    layout->addWidget(area, 1);

    // A new window of one browser opens in the other, which then shows.
    CppWebBrowser1->newWindow = [this] {
        FirstBrowserFills(false);
        return CppWebBrowser2;
    };
    CppWebBrowser2->newWindow = [this] {
        FirstBrowserFills(true);
        return CppWebBrowser1;
    };
    connect(CppWebBrowser1, &vt::browser::BrowserView::loadFinished, this,
            [this](const QString& a, bool) { DocumentComplete(true, a); });
    connect(CppWebBrowser2, &vt::browser::BrowserView::loadFinished, this,
            [this](const QString& a, bool) { DocumentComplete(false, a); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Escape goes through the close button and so through closeEvent, which ends the pages; merely
    // hiding the window would leave them loaded.
    vt::ui::pressOnEscape(this, SpeedButton4);
}

TForm9::~TForm9()
{
    // Without this reset twoBrowserWindow would hand out a dangling pointer. The test keeps
    // another instance from clearing the shared one.
    if (Form9 == this)
        Form9 = nullptr;
}

void TForm9::FirstBrowserFills(bool fills)
{
    stack_->setCurrentWidget(fills ? CppWebBrowser1 : CppWebBrowser2);
}

void TForm9::OpenPage(const QString& address)
{
    // The remembered address is used only when the caller gives none and the first browser has
    // none either. If both are empty and nothing is remembered, the window is shown without
    // navigating.
    const QString target = address.isEmpty() && CppWebBrowser1->address().isEmpty() ? endedAddress_ : address;
    // Cleared on every open, so a page ended earlier cannot come back after a different one was
    // asked for.
    endedAddress_.clear();
    if (!target.isEmpty())
        CppWebBrowser1->navigate(target);
    FirstBrowserFills(true);
    // Opened over a modal window (the authorisation window) it must take input itself.
    if (!isVisible())
        setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal);
    // Qt applies a change of modality only when a window is next shown, so it is set before this
    // call and left alone while the window is visible.
    show();
    raise();
    activateWindow();
}

void TForm9::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Uses the full screen geometry, not the available one, so the window also covers the taskbar
    // area. It is set again on each show.
    if (QScreen* s = screen())
        setGeometry(s->geometry());
}

void TForm9::SpeedButton4Click()
{
    close();
}

void TForm9::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    // The window's pages end with it: a page looping in a script stops, and none runs unseen.
    if (const QString shown = CppWebBrowser1->address(); !shown.isEmpty() && shown != QStringLiteral("about:blank"))
        endedAddress_ = shown;
    // The address must be read before the pages are ended. An empty or blank page is not stored,
    // so closing twice keeps the address remembered the first time.
    CppWebBrowser1->endPage();
    CppWebBrowser2->endPage();
}

void TForm9::SpeedButton2Click()
{
    // The help panel is a bar under the title bar, readable at any screen width.
    Panel2->show();
}

void TForm9::Button1Click()
{
    Panel2->hide();
}

void TForm9::Label2Click()
{
    vt::browser::openOutside(Label2->text());
}

void TForm9::DocumentComplete(bool firstBrowser, const QString& address)
{
    // Recorded ahead of the guard, so it holds the latest finished address even when no capture
    // follows.
    CaptureAddress = address;
    if (!Form6 || reading_)
        return;
    const bool platform = Form6->RadioGroup2->itemIndex() == 0;
    const vt::download::CaptureStep step = vt::download::captureStep(platform, firstBrowser, address, Sites);
    auto askNextStep = [] {
        if (vt::ui::messageBox(vt::download::grantCapturedQuestion(), QStringLiteral("提示"), vt::ui::Buttons::YesNo)
            == vt::ui::Yes)
            Form6->SpeedButton8->click();
    };
    switch (step.action) {
    case vt::download::CaptureStep::Nothing:
        return;
    case vt::download::CaptureStep::PressGrant:
        Form6->SpeedButton7->click();
        return;
    case vt::download::CaptureStep::RetryGrantPage:
        if (Form30)
            Form30->ShowWait(QStringLiteral("正在处理，请稍等..."), 150);
        // The zero timer lets the browser's loadFinished handler return before the same browser
        // navigates again. The target is copied because step is local, and with this as context
        // the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this, t = step.target] { CppWebBrowser1->navigate(t); });
        return;
    case vt::download::CaptureStep::Navigate:
        QTimer::singleShot(0, this, [this, t = step.target] { CppWebBrowser1->navigate(t); });
        return;
    case vt::download::CaptureStep::ReadGatewayCode: {
        // Blocks a second capture if another page finishes while PageText is waiting.
        reading_ = true;
        bool answered = false;
        // The engine may drop the answer to the first read of a page that came in as a new
        // window; a second read answers. Both stay within the one limit.
        vt::browser::BrowserView* view = firstBrowser ? CppWebBrowser1 : CppWebBrowser2;
        // The first read gets at most 3000 ms and the second the rest: a limit of 8000 would split
        // into 3000 and 5000, a limit of 2000 into 2000 and 0.
        const int first = qMin(vt::download::grantPageReadMs, 3000);
        QString text = view->PageText(first, &answered);
        if (!answered)
            text = view->PageText(vt::download::grantPageReadMs - first, &answered);
        reading_ = false;
        // Form6 was tested before the wait, and may have gone during it.
        if (!Form6)
            return;
        if (!answered) {
            // The wait notice belongs to a retry, which always loads the first browser, so a page
            // of the second leaves it up. With no answer, Edit2 and this window stay as they are.
            if (firstBrowser && Form30)
                Form30->hide();
            return;
        }
        Form6->Edit2->setText(vt::download::gatewayCodeFromPage(text));
        if (firstBrowser && Form30)
            Form30->hide();
        // Closing ends the pages, so it comes after the text is read, and before the messages so
        // that they do not compete with a window filling the screen.
        SpeedButton4->click();
        // The length is taken from the field itself: 29 characters or fewer, including none, count
        // as expired and are cleared, while 30 go on to the question.
        if (Form6->Edit2->text().size() <= 29) {
            Form6->Edit2->clear();
            vt::ui::showMessage(vt::download::expiredAccessCodeText());
            return;
        }
        askNextStep();
        return;
    }
    case vt::download::CaptureStep::PlatformTokens:
        // The code comes with the step, so no page is read and no length is tested.
        Form6->Edit2->setText(step.code);
        close();
        askNextStep();
        return;
    }
}

bool TForm9::eventFilter(QObject* o, QEvent* e)
{
    // The release of any mouse button counts, and returning true keeps the event from the label.
    if (o == Label2 && e->type() == QEvent::MouseButtonRelease) {
        Label2Click();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

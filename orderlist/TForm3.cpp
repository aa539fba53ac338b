/*
 * Shows what the program is doing in a small always-on-top dialog, first as a busy notice and then
 * as a result with an OK button. The window title is the single source of the text, and a label
 * inside the dialog follows it. The same object also owns the reader of the newest version number,
 * which has to be stopped before the dialog goes away.
 */
#include "orderlist/TForm3.h"
#include "orderlist/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowFit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScreen>
#include <QTimer>

TForm3* Form3 = nullptr;

namespace {
void centre(QWidget* w)
{
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        w->move((r.width() - w->width()) / 2, (r.height() - w->height()) / 2);
    }
}
} // namespace

TForm3::TForm3(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("Form3");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(191, 205, 227));
    setPalette(pal);

    // What the program is doing stands in the window too: a frameless or small title bar may
    // not show the caption.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(vt::ui::scaled(8), vt::ui::scaled(8), vt::ui::scaled(8), vt::ui::scaled(8));
    // The dialog takes its size from the layout, so it grows when the caption wraps or the hidden
    // button appears.
    column->setSizeConstraint(QLayout::SetFixedSize);
    CaptionLabel = new QLabel(this);
    CaptionLabel->setObjectName("CaptionLabel");
    CaptionLabel->setAlignment(Qt::AlignCenter);
    CaptionLabel->setWordWrap(true);
    CaptionLabel->setMinimumWidth(vt::ui::scaled(259));
    column->addWidget(CaptionLabel);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setFixedSize(vt::ui::scaled(75), vt::ui::scaled(25));
    Button1->hide();
    column->addWidget(Button1, 0, Qt::AlignHCenter);
    setWindowTitle(QStringLiteral("数据已更改，正在保存..."));
    // Trimming affects the label only; the title keeps its spaces. The title was set before this
    // connection existed, so the first text is copied by hand below.
    connect(this, &QWidget::windowTitleChanged, CaptionLabel, [this](const QString& t) { CaptionLabel->setText(t.trimmed()); });
    CaptionLabel->setText(windowTitle());
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);

    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    Timer2 = new QTimer(this);
    Timer2->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm3::Timer2Timer);
    centre(this);
    vt::ui::pressOnEscape(this, Button1);
}

TForm3::~TForm3()
{
    // The reader must have ended before the members go, as a standard thread destroyed while still
    // joinable terminates the program.
    StopNewestVersionRead();
    if (Form3 == this)
        Form3 = nullptr;
}

void TForm3::StopNewestVersionRead()
{
    // Aborting comes before joining, otherwise the join could block the caller for as long as the
    // request lasts. A repeated call does not join twice, because a joined thread is no longer
    // joinable.
    if (versionClient_)
        versionClient_->abort();
    if (versionReader_.joinable())
        versionReader_.join();
}

void TForm3::KeepNewestVersion(const QString& number, const QString& programFolder)
{
    // Memory is updated before the file, so a failed write loses only the stored copy and the
    // number still holds for this run.
    NewestVersion = number;
    newestChecked_ = true;
    try {
        vt::text::IniFile(vt::orderlist::settingsPath(programFolder))
            .writeString(QStringLiteral("update"), QStringLiteral("newest"), number);
    } catch (const vt::text::IniFileError&) {
    }
}

void TForm3::ShowBusy(const QString& caption)
{
    vt::ui::setBusyWindow(this, true);
    setWindowTitle(caption);
    show();
    // Paints at once, because the caller may go on working without returning to the event loop.
    // Clicks and keys stay queued rather than being dropped, but timers and other events can run
    // inside this call.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm3::ShowResult(const QString& caption)
{
    vt::ui::setBusyWindow(this, false);
    setWindowTitle(caption);
    Button1->show();
    show();
}

void TForm3::Button1Click()
{
    if (UpdateClient) {
        UpdateClient->abort(); // the update's own end closes the window
        return;
    }
    // Hiding the button after closing lets the next busy notice start without it.
    close();
    Button1->hide();
}

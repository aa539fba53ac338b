/*
 * Draws a small frameless start-up window with a growing bar and hands control to Form15 once
 * LoginShown is 1 and the bar has passed its full width. Timer1 drives both the growth and that
 * check. An application-wide event filter meanwhile hides the window while message boxes are open.
 * The filter and the timer share boxes_ and handedOver_, which decide whether the window may come
 * back.
 */
#include "orderlist/TForm22.h"
#include "orderlist/TForm15.h"
#include "platform/ui/Session.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

TForm22* Form22 = nullptr;

TForm22::TForm22(QWidget* owner)
    : QWidget(owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen)
{
    setObjectName("Form22");
    setFixedSize(vt::ui::scaled(486), vt::ui::scaled(288));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(16, 121, 216));
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, width(), height());
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setText(QStringLiteral("<span style='color:white;font-size:28pt'>Vantrel</span>"
                                   "<br><span style='color:white'>网店订单打印发货</span>"));

    const int x = vt::ui::scaled(273), y = vt::ui::scaled(102), h = vt::ui::scaled(16);
    Image3 = new QFrame(this);
    Image3->setGeometry(x, y, vt::ui::scaled(139), h);
    Image3->setStyleSheet("background: rgba(255,255,255,60);");
    Image2 = new QFrame(this);
    Image2->setGeometry(x, y, vt::ui::scaled(6), h);
    Image2->setStyleSheet("background: white;");
    BusyNote = new QLabel(this);
    BusyNote->setObjectName("BusyNote");
    BusyNote->setGeometry(0, height() - vt::ui::scaled(40), width(), vt::ui::scaled(24));
    BusyNote->setAlignment(Qt::AlignCenter);
    BusyNote->setStyleSheet("color: white;");
    BusyNote->hide();

    Timer1 = new QTimer(this);
    // Only the interval is set here; the bar stays at its first width until Timer1 is started.
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TForm22::Timer1Timer);

    centreOnScreen();
    if (qApp)
        qApp->installEventFilter(this);
}

void TForm22::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The screen's origin is added because a primary screen need not begin at 0,0. On a 1920x1080
    // screen at 0,0, a 486x288 window lands at 717,396.
    const QRect g = screen->geometry();
    move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
}

void TForm22::showBusyNote(const QString& text)
{
    BusyNote->setText(text);
    BusyNote->setVisible(!text.isEmpty());
}

void TForm22::stopWatching()
{
    if (qApp)
        qApp->removeEventFilter(this);
    boxes_.clear();
}

bool TForm22::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    // A box that closes is done; so is one destroyed while shown: its dialog part hides it
    // first, when it is no message box any more.
    if (type == QEvent::Hide) {
        boxClosed(watched);
        return false;
    }
    auto* box = qobject_cast<QMessageBox*>(watched);
    // A second box opened while the first has already hidden the splash still counts, hence the
    // test for a non-empty list.
    if (box && box->isWindow() && !boxes_.contains(box) && (isVisible() || !boxes_.isEmpty())) {
        boxes_.append(box);
        hide();
    }
    return false;
}

void TForm22::boxClosed(QObject* box)
{
    // Hide events arrive here for all kinds of objects, the splash included; removeAll returns 0
    // for those not listed, so they never bring it back.
    if (boxes_.removeAll(box) > 0 && boxes_.isEmpty() && !handedOver_)
        show();
}

void TForm22::Timer1Timer()
{
    const int full = vt::ui::scaled(139);
    const int step = vt::ui::scaled(20);
    // Tested before growing: unscaled, the bar goes 6, 26 ... 126, 146 in seven ticks, so the
    // eighth is the earliest hand-over.
    if (LoginShown == 1 && Image2->width() > full) {
        Timer1->stop();
        // Set before hiding, since a message box may still be open and its closing must not show
        // the splash again.
        handedOver_ = true;
        stopWatching();
        hide();
        if (Form15)
            Form15->SplashHandOver();
        return;
    }
    if (Image2->width() < full)
        Image2->resize(Image2->width() + step, Image2->height());
}

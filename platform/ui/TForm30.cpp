/*
 * Shows a wait window and pushes it to the screen before ShowWait returns. Colour, width and
 * position are set once in the constructor; ShowWait changes only caption and height, and does not
 * centre the window again.
 */
#include "platform/ui/TForm30.h"
#include "platform/ui/WindowFit.h"
#include "platform/ui/Session.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

TForm30* Form30 = nullptr;

TForm30::TForm30(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("Form30");
    setWindowTitle(QStringLiteral("正在处理，请稍等..."));
    resize(vt::ui::scaled(271), vt::ui::scaled(20));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(191, 205, 227));
    setPalette(pal);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move((s->geometry().width() - width()) / 2, (s->geometry().height() - height()) / 2);
    // A wait has no 取消: Esc leaves it up until the work is done.
    vt::ui::ignoreEscape(this);
}

void TForm30::ShowWait(const QString& caption, int height)
{
    vt::ui::setBusyWindow(this, true);
    setWindowTitle(caption);
    resize(width(), height);
    show();
    repaint();
    // Handles pending window and paint events while clicks and keys stay queued, so no input
    // handler runs from inside this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

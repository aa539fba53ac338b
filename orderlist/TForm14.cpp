#include "orderlist/TForm14.h"
#include "platform/ui/Session.h"
#include "orderlist/SettingsSlice.h"
#include "platform/ui/WindowFit.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>

TForm14* Form14 = nullptr;

namespace {
QRect screenRect()
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->geometry();
    return QRect(0, 0, 1024, 768);
}

// The window's place on the screen, `width` wide: centred, its top a little above the middle,
// where it was made, with room for a caption bar above it. The client area is placed, never the
// frame: a window manager reports the frame with or without its caption bar, and a place read back
// from the window would move every later message.
QRect placeFor(int width, int height)
{
    const QRect r = screenRect();
    const int top = qMax(r.top() + vt::ui::scaled(40), r.top() + (r.height() - vt::ui::scaled(53)) / 2 - vt::ui::scaled(100));
    return QRect(r.left() + (r.width() - width) / 2, top, width, height);
}
} // namespace

TForm14::TForm14(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("Form14");
    setWindowTitle(QStringLiteral("   订单处理中，请稍等..."));
    resize(vt::ui::scaled(280), vt::ui::scaled(53));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(166, 202, 240));
    setPalette(pal);

    Label1 = new QLabel(QStringLiteral("正在生成内件信息..."), this);
    Label1->setObjectName("Label1");
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(13);
    Label1->setFont(f);
    Label1->move(vt::ui::scaled(60), vt::ui::scaled(10));

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(vt::ui::scaled(106), vt::ui::scaled(30), vt::ui::scaled(76), vt::ui::scaled(22));
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &TForm14::Button1Click);
    FormCreate();
    vt::ui::pressOnEscape(this, Button1);
}

void TForm14::FormCreate()
{
    setGeometry(placeFor(width(), height()));
    Label1->clear();
}

void TForm14::FormShow()
{
    setGeometry(placeFor(vt::ui::scaled(290), height()));
    Label1->clear();
    Button1->hide();
    if (!windowTitle().contains(QStringLiteral("耐心")))
        setWindowTitle(QStringLiteral("数据处理中，请稍等..."));
}

void TForm14::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

void TForm14::Button1Click()
{
    if (Label1->text().contains(QStringLiteral("获取授权")))
        if (SettingsSlice* f = settingsSlice())
            f->PressAuthorise();
    close();
}

void TForm14::ShowProgress(const QString& caption)
{
    setWindowTitle(caption);
    show();
}

void TForm14::SetLabel(const QString& text, int designLeft)
{
    Label1->setText(text);
    Label1->adjustSize();
    Label1->move(vt::ui::scaled(designLeft), Label1->y());
}

void TForm14::ShowFinalMessage(const QString& text)
{
    if (!isVisible())
        show();
    setWindowTitle(QString());
    SetLabel(text, 50);
    // One line or more: the OK button stands below the text and the window holds both.
    const int margin = vt::ui::scaled(10);
    const int w = vt::ui::scaled(100) + Label1->width();
    Button1->move((w - Button1->width()) / 2,
                  qMax(vt::ui::scaled(30), Label1->y() + Label1->height() + margin / 2));
    setGeometry(placeFor(w, qMax(vt::ui::scaled(53), Button1->y() + Button1->height() + margin / 2)));
    Button1->show();
}

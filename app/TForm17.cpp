#include "app/TForm17.h"
#include "platform/browser/Browser.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TForm17* Form17 = nullptr;

TForm17::TForm17(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("Form17");
    setModal(false);
    setFixedSize(vt::ui::scaled(568), vt::ui::scaled(410));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    Panel2 = new QFrame;
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(vt::ui::scaled(29));
    Panel2->setAutoFillBackground(true);
    QPalette pal = Panel2->palette();
    pal.setColor(QPalette::Window, QColor(38, 104, 178));
    pal.setColor(QPalette::WindowText, Qt::white);
    Panel2->setPalette(pal);
    auto* title = new QHBoxLayout(Panel2);
    title->setContentsMargins(8, 0, 2, 0);
    title->addWidget(new QLabel(QStringLiteral("公告")));
    title->addStretch(1);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText(QStringLiteral("×"));
    SpeedButton1->setAutoRaise(true);
    title->addWidget(SpeedButton1);
    column->addWidget(Panel2);

    CppWebBrowser1 = new vt::browser::BrowserView;
    CppWebBrowser1->setObjectName("CppWebBrowser1");
    column->addWidget(CppWebBrowser1, 1);

    vt::ui::dragWindowBy(Panel2, this);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm17::SpeedButton1Click);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        move((r.width() - width()) / 2, (r.height() - height()) / 2);
    }
    vt::ui::pressOnEscape(this, SpeedButton1);
}

void TForm17::SpeedButton1Click() { close(); }

/*
 * Builds the notice window in its constructor: a coloured strip takes the place of the system
 * title bar, and an embedded browser fills the space below it. No page is loaded here, so the code
 * that opens the window has to direct CppWebBrowser1 to one. The strip's button and the Escape key
 * share one way out, SpeedButton1Click.
 */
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

namespace {

// Shown when the maker's notice page cannot be reached, as the help page does offline.
const char kOfflineNotice[] = R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>公告</title>
<style>body { font-family: sans-serif; margin: 24px; line-height: 1.7; }
.note { background: #fff4d6; border: 1px solid #e0c070; padding: 8px 12px; }</style></head>
<body><p class="note">未能连接到服务器，暂时无法显示公告。</p>
<p>请检查网络是否已连接，稍后再点“公告”查看。</p></body></html>)";

} // namespace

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
    // A child frame does not paint its Window colour by default; without this the white title
    // would stand on the dialog's own background.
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
    CppWebBrowser1->setFailurePage(QString::fromUtf8(kOfflineNotice));
    column->addWidget(CppWebBrowser1, 1);

    vt::ui::dragWindowBy(Panel2, this);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm17::SpeedButton1Click);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        // The fixed size set above makes width() and height() final before the first show. At 568
        // by 410 on a 1920 by 1080 screen the window goes to (676, 335).
        const QRect r = s->geometry();
        move((r.width() - width()) / 2, (r.height() - height()) / 2);
    }
    vt::ui::pressOnEscape(this, SpeedButton1);
}

// Nothing here sets delete-on-close, so closing hides the window and the object stays.
void TForm17::SpeedButton1Click() { close(); }

#include "printing/CloudPreview.h"
#include "platform/browser/Browser.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vt::printing {

CloudPreview::CloudPreview(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CloudPreview"));
    setWindowTitle(QStringLiteral("快递单预览"));
    browser = new vt::browser::BrowserView;
    // its own 关闭: without a window manager there is no frame to close it by
    closeButton = new QPushButton(QStringLiteral("关闭"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addStretch(1);
    bar->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(browser, 1);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    vt::ui::pressOnEscape(this, closeButton);
}

void CloudPreview::showWaiting()
{
    const bool opening = !isVisible();
    if (opening)
        // over a modal window (the print dialog) it must take input itself
        setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal);
    show();
    if (opening) {
        // one label wide at the screen's density, as tall as the screen allows with its frame
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        const int width = qRound(kWidth96 * (s ? s->logicalDotsPerInchX() : 96.0) / 96.0);
        const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        const int frame = std::max(0, frameGeometry().height() - geometry().height());
        resize(width, area.height() - frame);
        move(area.left() + (area.width() - frameGeometry().width()) / 2, area.top());
    }
    raise();
}

void CloudPreview::showPage(const QString& address)
{
    browser->navigate(address);
    showWaiting();
    activateWindow();
}

void CloudPreview::closeEvent(QCloseEvent* e)
{
    browser->navigate(QStringLiteral("about:blank"));
    QWidget::closeEvent(e);
}

} // namespace vt::printing

/*
 * Makes a QR picture from a text, shows it in a small window that stays on top, and writes it to a
 * BMP file when the button is pressed. ShowPicture keeps the image and its path for
 * SpeedButton1Click, which saves them, and PictureReady enables the button in between.
 */
#include "download/TFormqr.h"

#include "download/ShopQr.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TFormqr* Formqr = nullptr;

TFormqr::TFormqr(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Formqr"));
    setWindowTitle(QStringLiteral("二维码"));
    setFixedSize(192, 196);
    setStyleSheet(QStringLiteral("TFormqr{background:white;border:1px solid #999}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Picture = new QLabel;
    // The picture's 156 and the panel's 40 add up to the window's fixed height of 196.
    Picture->setFixedSize(192, 156);
    Picture->setAlignment(Qt::AlignCenter);
    Picture->setStyleSheet(QStringLiteral("background:white"));
    layout->addWidget(Picture);
    auto* panel = new QFrame;
    panel->setFixedHeight(40);
    SpeedButton1 = new QToolButton(panel);
    SpeedButton1->setGeometry(41, 8, 121, 25);
    SpeedButton1->setText(QStringLiteral("正在生成请稍等"));
    layout->addWidget(panel);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    // Esc closes the window as it stands; qr.bmp is written by 确定 alone.
    vt::ui::hideOnEscape(this);
}

TFormqr::~TFormqr()
{
    if (Formqr == this)
        Formqr = nullptr;
}

bool TFormqr::ShowPicture(const QString& text, const QString& path)
{
    SpeedButton1->setText(QStringLiteral("正在生成请稍等"));
    SpeedButton1->setEnabled(false);
    image_ = vt::download::shopQrImage(text);
    path_ = path;
    // The old image is already replaced here, so a failed text also hides a picture shown earlier
    // and leaves nothing to save.
    if (image_.isNull()) {
        Picture->clear();
        hide();
        return false;
    }
    // Shown at the size a seller would scan it from the screen; the file keeps 85 × 85.
    Picture->setPixmap(QPixmap::fromImage(image_.scaled(120, 120, Qt::KeepAspectRatio, Qt::FastTransformation)));
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // Centres within the area free of taskbars: 1920 × 1040 at 0, 0 gives x = 864 and y = 422.
        move(a.x() + (a.width() - width()) / 2, a.y() + (a.height() - height()) / 2);
    }
    show();
    raise();
    PictureReady();
    return true;
}

void TFormqr::PictureReady()
{
    SpeedButton1->setText(QStringLiteral("确定"));
    SpeedButton1->setEnabled(true);
}

void TFormqr::SpeedButton1Click()
{
    // A null image skips the save and gives the same message as a failed write.
    if (image_.isNull() || !image_.save(path_, "BMP"))
        vt::ui::showMessage(QStringLiteral("二维码保存失败：%1").arg(path_));
    hide();
}

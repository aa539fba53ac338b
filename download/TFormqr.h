#pragma once
// The shop QR window: shows the QR picture of the shop address so the user sees what goes on
// the labels, and writes it as qr.bmp when the user confirms with 确定.
#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

class TFormqr : public QWidget {
    Q_OBJECT
public:
    explicit TFormqr(QWidget* owner = nullptr);
    ~TFormqr() override;

    QLabel* Picture = nullptr;            // the picture in the upper 192 × 156 pixels
    QToolButton* SpeedButton1 = nullptr;  // 正在生成请稍等 / 确定

    // Starts a picture of text for the file path: the button waits, the picture is drawn, the
    // window shows centred on the desktop. False (and no window) when text cannot be encoded.
    bool ShowPicture(const QString& text, const QString& path);
    // The picture is there: the button reads 确定 and is enabled.
    void PictureReady();
    // 确定: the 85 × 85 picture written to the path (replacing a file there), the window hidden.
    void SpeedButton1Click();

private:
    QImage image_;
    QString path_;
};

extern TFormqr* Formqr;

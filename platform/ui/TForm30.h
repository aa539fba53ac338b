#pragma once
// Wait window: a caption bar only; callers set the caption and the height.
#include <QDialog>

class TForm30 : public QDialog {
    Q_OBJECT
public:
    explicit TForm30(QWidget* owner = nullptr);
    // Shows the window with a caption and a client height (pixels), painted at once.
    void ShowWait(const QString& caption, int height);
};

extern TForm30* Form30;

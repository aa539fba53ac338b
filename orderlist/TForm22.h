#pragma once
// Splash window: shown from process start until the login window takes over.
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
class QFrame;

class TForm22 : public QWidget {
    Q_OBJECT
public:
    explicit TForm22(QWidget* owner = nullptr);

    int LoginShown = 0;
    QTimer* Timer1 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Image3 = nullptr;  // bar track
    QFrame* Image2 = nullptr;  // growing bar
    QLabel* BusyNote = nullptr; // under the bar: start-up work that takes a while

    // Shows `text` under the bar; an empty text hides the note.
    void showBusyNote(const QString& text);

    // At the hand-over, after the splash has closed, the login window is positioned and preset
    // (TForm15::SplashHandOver).
    void Timer1Timer();

protected:
    // A message box shown while the splash is up: the always-on-top splash steps aside until
    // every such box has closed, so no message ever sits hidden under it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centreOnScreen();
    void stopWatching();
    void boxClosed(QObject* box);

    QList<QObject*> boxes_; // message boxes open while the splash stepped aside
    bool handedOver_ = false;
};

extern TForm22* Form22;

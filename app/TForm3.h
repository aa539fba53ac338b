#pragma once
// Busy window: a small stay-on-top window whose caption says what the program is doing;
// with its OK button it shows a final result. It also carries the program-update timers.
#include <QDialog>
#include <QString>
#include <functional>

class QPushButton;
class QTimer;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner = nullptr);

    QPushButton* Button1 = nullptr; // OK, hidden until a result is shown
    QTimer* Timer1 = nullptr;       // program update, 300 ms, off
    QTimer* Timer2 = nullptr;       // program update, 300 ms, off
    QString ProgramVersion;
    QString NewestVersion;

    // Busy mode: caption, show and paint at once.
    void ShowBusy(const QString& caption);
    // Result mode: caption and the OK button.
    void ShowResult(const QString& caption);
    void Button1Click();

    // Program update: Timer2 waits for the old files to be out of the way, then fetches, checks
    // and unpacks the package; Timer1 starts the updater and ends the program.
    void Timer2Timer();
    void Timer1Timer();
    // Ticks Timer2 has waited for the old files (it gives up after a few seconds).
    int UpdateWaitTicks = 0;
};

extern TForm3* Form3;

#pragma once
// Busy window: a small stay-on-top window whose caption says what the program is doing;
// with its OK button it shows a final result. It also carries the program-update timers; the
// update's work is the main program's (app/ProgramUpdateWindow.h overrides the hooks below).
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QPushButton;
class QTimer;
namespace vt::net { class HttpClient; }

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner = nullptr);
    ~TForm3() override;

    QPushButton* Button1 = nullptr; // OK, hidden until a result is shown
    QLabel* CaptionLabel = nullptr; // the caption again, inside the window
    QTimer* Timer1 = nullptr;       // program update, 300 ms, off
    QTimer* Timer2 = nullptr;       // program update, 300 ms, off
    QString ProgramVersion;
    QString NewestVersion;

    // NewestVersion from the number stored at the last successful read (vsxut.dba [update]
    // "newest", else ProgramVersion) at once, then from "akfiles/version.txt" on the update host,
    // read on a worker thread; a decimal answer is kept and stored for the next start.
    virtual void StartNewestVersionRead(const QString& /*programFolder*/) {}
    // true while the read is under way.
    bool NewestVersionPending() const { return newestPending_; }
    // true once this run has read the number from the update host.
    bool NewestVersionChecked() const { return newestChecked_; }
    // Takes a number read from the update host and stores it for the next start.
    void KeepNewestVersion(const QString& number, const QString& programFolder);
    // Ends the newest-version request and joins its thread.
    void StopNewestVersionRead();

    // Busy mode: caption, show and paint at once.
    void ShowBusy(const QString& caption);
    // Result mode: caption and the OK button.
    void ShowResult(const QString& caption);
    void Button1Click();

    // Program update: Timer2 fetches, checks and unpacks the package, then puts the new updater
    // in place; Timer1 starts the updater and ends the program.
    virtual void Timer2Timer() {}
    virtual void Timer1Timer() {}
    // Button1 ("停止") aborts the update's download through the client.
    std::shared_ptr<vt::net::HttpClient> UpdateClient;
    virtual bool UpdateRunning() const { return false; }

signals:
    // The read of the newest version number has ended (answered or not).
    void NewestVersionKnown();

protected:
    std::shared_ptr<vt::net::HttpClient> versionClient_;
    std::thread versionReader_;
    bool newestPending_ = false;
    bool newestChecked_ = false;
};

extern TForm3* Form3;

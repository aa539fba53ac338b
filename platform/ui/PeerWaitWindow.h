#pragma once
// The window of a wait for a peer: what is awaited, a running bar and 停止. From its creation
// until finish(), the user's input to every other window is held back; it shows itself after a
// short moment, so that a quick answer passes unseen. Escape and the window's close press 停止.
// A close the window system asks of another window meanwhile is held and asked once the wait
// is over.
#include <QDialog>
#include <QTimer>
#include <memory>

class QPushButton;

namespace vt::ui {

class PeerWaitWindow : public QDialog {
    Q_OBJECT
public:
    // How long a wait runs before its window appears.
    static constexpr int kShowAfterMs = 300;

    explicit PeerWaitWindow(const QString& what);
    ~PeerWaitWindow() override;

    QPushButton* stop = nullptr;

    // The wait is over: the window hides, stays hidden and holds no input back.
    void finish();
    // Presses 停止 on every wait not yet over and ends its window at once (the work the program
    // waited in was cut short by an error); returns how many.
    static int stopAll();

signals:
    // Just before the window shows.
    void appearing();

protected:
    void reject() override;

private:
    class InputHold;
    QTimer showTimer_;
    std::unique_ptr<InputHold> hold_;
};

} // namespace vt::ui

#pragma once
// The window of the cloud-print previews: the component's picture, shown through the program
// folder's prew.html in a browser one label wide.
#include <QString>
#include <QWidget>

class QPushButton;

namespace vt::browser { class BrowserView; }

namespace vt::printing {

class CloudPreview : public QWidget {
    Q_OBJECT
public:
    explicit CloudPreview(QWidget* parent = nullptr);

    // Shows the window at once, keeping the page it has, while the picture is being made.
    void showWaiting();
    // Shows the page (prew.html with the picture's address) and the window.
    void showPage(const QString& address);

    vt::browser::BrowserView* browser = nullptr;
    QPushButton* closeButton = nullptr; // 关闭, also pressed by Esc

    // Client width in pixels at 96 dpi.
    static constexpr int kWidth96 = 398;

protected:
    void closeEvent(QCloseEvent* e) override;
};

} // namespace vt::printing

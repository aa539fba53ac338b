#pragma once
// The two-browser window: the authorisation, registration and subscription pages opened by the
// authorisation window, with the capture of tokens and access codes into it; new windows of one
// browser open in the other. The cloud-print client uses the first browser too.
#include "download/BrowserSites.h"
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
namespace vt::browser { class BrowserView; }

class TForm9 : public QWidget {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr);
    ~TForm9() override;

    vt::browser::BrowserView* CppWebBrowser1 = nullptr;
    vt::browser::BrowserView* CppWebBrowser2 = nullptr;
    QWidget* Panel1 = nullptr;           // top bar (drags the window)
    QToolButton* SpeedButton4 = nullptr; // close
    QToolButton* SpeedButton2 = nullptr; // " 帮 助"
    QWidget* Panel2 = nullptr;           // help panel
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;            // installer address
    QPushButton* Button1 = nullptr;      // 关闭
    QString CloudClientFolder;
    bool PreviewInBrowser = false;
    QString CaptureAddress;
    vt::download::BrowserSites Sites;

    // Loads an address in the first browser, makes it fill the window and shows the window. An
    // empty address keeps the page shown, or loads again the page ended when the window closed.
    void OpenPage(const QString& address);
    // First browser fills the window (true) or is taken out of the layout (false).
    void FirstBrowserFills(bool fills);
    void SpeedButton4Click();
    void SpeedButton2Click();
    void Button1Click();
    void Label2Click();
    // Capture on a finished page of the first (true) or second browser.
    void DocumentComplete(bool firstBrowser, const QString& address);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QStackedLayout* stack_ = nullptr;
    bool reading_ = false;
    QString endedAddress_; // the first browser's page ended by the last close
};

extern TForm9* Form9;
// The two-browser window, created on first use.
TForm9* twoBrowserWindow();

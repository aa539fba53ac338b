#pragma once
// The courier-site window: a borderless, stay-on-top, full-screen browser with its own navigation
// bar. The courier buttons of the order-details window open a courier's branch-search page in it
// and fill the page's search form by script; the tracking command shows tracking pages in it.
#include "editing/CourierSite.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QUrl>
#include <QWidget>

class QTimer;
class QToolButton;

namespace vt::browser { class BrowserView; }

class TForm8 : public QWidget {
    Q_OBJECT
public:
    explicit TForm8(QWidget* owner = nullptr);
    ~TForm8() override;

    QWidget* Panel1 = nullptr;            // navigation bar
    QToolButton* SpeedButton3 = nullptr;  // home
    QToolButton* SpeedButton1 = nullptr;  // back
    QToolButton* SpeedButton7 = nullptr;  // forward
    QToolButton* SpeedButton2 = nullptr;  // 百度搜索
    QToolButton* SpeedButton4 = nullptr;  // close
    QToolButton* SpeedButton5 = nullptr;  // hidden: the close button's hover picture
    QToolButton* SpeedButton6 = nullptr;  // hidden: its normal picture
    vt::browser::BrowserView* CppWebBrowser1 = nullptr; // main browser
    vt::browser::BrowserView* CppWebBrowser2 = nullptr; // pop-up browser over it; height 0 while hidden
    QTimer* Timer1 = nullptr;             // 1000 ms, one shot

    // State between the button that prepares a page and the loads that drive it.
    QString Courier;       // courier name
    int Stage = 0;         // step of the page sequence to run on the next completed load
    QString HomeAddress;   // opened by the home button
    bool WebSearchMode = false;
    bool CloseHover = false;
    vt::editing::Region PageRegion; // the receiver's region the steps fill in
    QString FillText;      // the text the page's search form gets

    // A courier button of the order-details window: prepares the courier's page for the region
    // and shows the window. provinceCode: the 申通 province code.
    void OpenCourier(const QString& caption, const vt::editing::Region& region, const QString& provinceCode);
    // The tracking command: courier name and home address, the page; the stage is left alone.
    void ShowPage(const QString& courier, const QString& address, const QString& home);
    // Shows the window, or brings it forward when it is already visible.
    void ShowWindow();

    void CppWebBrowser1DocumentComplete();
    void Timer1Timer();
    void SpeedButton2Click();
    void SpeedButton1Click();
    void SpeedButton7Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void FormShow();
    vt::browser::BrowserView* CppWebBrowser1NewWindow2();
    vt::browser::BrowserView* CppWebBrowser2NewWindow2();

    bool PopupShown() const { return popupShown_; }
    // Runs page actions in the main browser.
    void RunActions(const QJsonArray& actions);

    // The hosts the courier pages are opened on (read from the settings when the window is made).
    vt::editing::CourierHosts Hosts;

signals:
    // A step's script finished on the page (tests wait for it).
    void actionsDone();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void PlacePopup();
    void HidePopup();
    void SetCloseHover(bool hover);
    // Runs the page step once the document the browser was last sent to has loaded completely.
    // Asks the page itself: the engine's load signals skip or misname a load that replaced one
    // still under way.
    void Settle();
    void Await(const QUrl& target);
    // Sends the main browser to address.
    void Go(const QString& address);
    bool popupShown_ = false;
    QUrl lastTarget_;            // where the main browser was last sent, by the program or by the page
    bool pending_ = false;       // lastTarget_'s document has not had its step yet
    quint64 awaited_ = 0;        // counts the targets awaited, so late answers about older ones are dropped
    QElapsedTimer pendingSince_; // runs from the last Await
    QTimer* settleTimer_ = nullptr;
};

extern TForm8* Form8;

// The courier-site window, made on first use (owner: the main window).
TForm8* courierSiteWindow(QWidget* owner);

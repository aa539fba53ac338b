#pragma once
// The browser download window: the shop platform's seller pages in an embedded browser. The
// seller logs in there; the window then reads the sold-items list for the chosen status, opens
// each order's detail page in a second, invisible browser, stores the order into shou and at
// the end starts the merge worker. Driven by the browsers' events on the GUI thread.
#include "download/BrowserSites.h"
#include "download/SellerPages.h"
#include "platform/browser/Browser.h"
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

class TForm19 : public QWidget {
    Q_OBJECT
public:
    explicit TForm19(QWidget* parent = nullptr);
    ~TForm19() override;

    QString StatusQuery;               // status-and-tab tail of the sold-items list address
    QString ListPageText;
    QString DetailPageText;
    int StopRequested = 0;
    int ListPageState = 0;          // documents of the list browser; -1 once the list was read
    int CurrentOrderNo = 0;         // 1-based position in Snapshot.orderNumbers
    vt::download::SoldListSnapshot Snapshot;
    vt::download::BrowserSites Sites;

    QWidget* Panel2 = nullptr;      // title bar (drags the window)
    QToolButton* SpeedButton2 = nullptr; // 开始下载
    QToolButton* SpeedButton1 = nullptr; // 停止下载
    QToolButton* SpeedButton4 = nullptr; // close
    vt::browser::BrowserView* CppWebBrowser1 = nullptr; // list browser
    vt::browser::BrowserView* CppWebBrowser2 = nullptr; // detail browser, 0 px wide
    QWidget* Panel1 = nullptr;      // progress cover over the list browser
    QWidget* Panel3 = nullptr;      // progress box
    QLabel* Label3 = nullptr;       // status text
    QLabel* Label2 = nullptr;       // 已读取订单数量：
    QLabel* Label1 = nullptr;       // counter
    QLabel* Label4 = nullptr;       // names the embedded browser engine

    // Navigates the list browser to the sold-items list for StatusQuery.
    void NavigateList();
    void FormShow();
    bool CppWebBrowser1BeforeNavigate2(const QString& address);
    void CppWebBrowser1DocumentComplete();
    void CppWebBrowser2DocumentComplete(const QString& address);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton4Click();
    // What Label4 says: the embedded engine and its version.
    static QString engineText();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // What a read of the list page or of the detail page of `orderNo` found.
    void listPageRead(vt::browser::BrowserView::Read how, const QString& html);
    void detailPageRead(const QString& orderNo, vt::browser::BrowserView::Read how, const QString& html);
    // Bounds each load of `browser` by sellerPageLoadMs.
    void boundLoads(vt::browser::BrowserView* browser);
    bool listLoaded_ = false; // the list browser holds a page that finished loading
    // The seller centre was refused: the list loads once the engine has ended that navigation.
    bool listAfterLoad_ = false;
    QList<QTimer*> loadBounds_;
    // A page did not answer the read in time: the run stops as 停止下载 stops it and says why;
    // 开始下载 reads the list again.
    void stopForSlowPage();
    // A page could not be loaded for want of the network: the run stops and says so once, at
    // once; 开始下载 loads the list again.
    void stopForNoNetwork();
    // Watches the loads of `browser` for failures of the network.
    void watchNetwork(vt::browser::BrowserView* browser);
    bool noNetwork_ = false;
    void readList();
    void storeCurrentOrder();
    void endRun();
    int totalOrders() const;
    QString LastPayTime;
};

extern TForm19* Form19;
// "正在下载订单...如不成功再次下载即可或在基础设置中获取授权快速下载"
QString browserDownloadingText();

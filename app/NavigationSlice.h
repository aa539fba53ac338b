#pragma once
// The main window's frame: the navigation bar over the pages, the extension page with the
// feedback form and the program update, the help page, notices and the network-mode setting.
#include "download/DownloadSlice.h"
#include <QString>
#include <functional>
#include <memory>

#include "transfer/FileWork.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
namespace vt::browser { class BrowserView; }

class NavigationSlice : public virtual DownloadSlice {
public:
    // Bar items: a picture (its text drawn in) with a flat button over it; SelectedPageItem is the
    // button of the selected item.
    QWidget* NavigationBar = nullptr;
    QLabel* Image1 = nullptr; // 订单处理
    QLabel* Image2 = nullptr; // 基础设置
    QLabel* Image3 = nullptr; // 打印记录
    QLabel* Image4 = nullptr; // 数据统计
    QLabel* Image5 = nullptr; // 功能扩展
    QLabel* Image6 = nullptr; // 帮 助
    QLabel* Image7 = nullptr; // 公告, with its red dot
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SelectedPageItem = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton44 = nullptr;
    QToolButton* SpeedButton21 = nullptr;
    QToolButton* SpeedButton26 = nullptr;
    QToolButton* SpeedButton56 = nullptr;

    // Extension page: the menu column (other commands add their buttons to ExtensionMenu) and the
    // feedback panel on the right.
    QVBoxLayout* ExtensionMenu = nullptr;
    QLabel* VersionLabel = nullptr;
    QPushButton* SpeedButton35 = nullptr; // 软件升级
    QPushButton* SpeedButton36 = nullptr; // 意见建议
    QFrame* Panel38 = nullptr;            // feedback panel
    QFrame* Panel35 = nullptr;            // feedback form
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* Edit18 = nullptr;          // 联系方式
    QPushButton* SpeedButton42 = nullptr; // 提交
    QLabel* Label37 = nullptr;            // owner line

    // Help page: the browser is made when the page is first shown.
    vt::browser::BrowserView* CppWebBrowser2 = nullptr;
    QLabel* Label39 = nullptr;

    // The statistics command of the 数据统计 item (the transfer slice's; TForm1 forwards).
    virtual void StatisticsCommand() = 0;

    // Builds the bar above the page control and the extension and help pages.
    void BuildNavigation(QWidget* extensionPage, QWidget* helpPage);

    // Step 1 of every page item: moves the highlight to `item` and shows `page`.
    void SelectPageItem(QToolButton* item, int page);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton44Click();
    void SpeedButton21Click();
    void SpeedButton26Click();
    void SpeedButton56Click();
    void SpeedButton36Click();
    void SpeedButton42Click();
    void SpeedButton35Click();
    void SpeedButton62Click();
    void HideFeedbackPanel();
    // Places another folder's command in the extension menu above 意见建议; pressing it hides
    // the feedback panel as the page's own commands do.
    void AddExtensionCommand(QAbstractButton* command);
    void CentreFeedbackForm();
    void Label39DblClick();
    // Copies the plain square over the 公告 picture's red dot (the login asks it too).
    void RemoveNoticeDot() override;

    // The maker's web host (vsxut.dba [login] host), ending with "/".
    QString MakerHost() const;
    // Fetches the missing help files off the GUI thread, the busy window shown (its 停止 ends
    // the wait), then runs `then`, also after a failure; a failure not caused by the network
    // is reported first.
    void FetchHelpFiles(std::function<void()> then);
    bool HelpFetchRunning() const;
    std::unique_ptr<vt::transfer::FileWork> HelpWork;
    // Shows help/help.html in the help page's browser; without it the shipped help/offline.html.
    void ShowHelpPage();
};

#pragma once
// Accounts and rights window (权限设置). Its creation shows the login window during start-up;
// its rights table holds the rights in force of the logged-in account.
#include "orderlist/AccountQuery.h"
#include "orderlist/AccountTable.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QFrame;

class TForm16 : public QWidget {
    Q_OBJECT
public:
    explicit TForm16(QWidget* owner = nullptr);

    AccountQuery ADOQuery1;
    AccountTable MemTableEh1{&ADOQuery1};

    // The logged-in account (set by the login); 0 before the login.
    qint64 LoggedInRowId = 0;
    bool OpenedByMaster = false;

    QTableWidget* DBGridEh2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;   // 添加
    QToolButton* SpeedButton2 = nullptr;   // 插入
    QToolButton* SpeedButton3 = nullptr;   // 删除
    QToolButton* SpeedButton4 = nullptr;   // 确定
    QToolButton* SpeedButton5 = nullptr;   // 取消
    QToolButton* SpeedButton6 = nullptr;   // 密码修改
    QToolButton* SpeedButton9 = nullptr;   // 帮 助
    QToolButton* SpeedButton10 = nullptr;  // 取消自动登录
    QToolButton* SpeedButton11 = nullptr;  // close picture
    QLabel* TitleLabel = nullptr;

    // password panel
    QFrame* PasswordPanel = nullptr;
    QLabel* Label1 = nullptr;              // 原密码
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label4 = nullptr;              // 电子邮箱
    QLineEdit* Edit4 = nullptr;
    QPushButton* Button1 = nullptr;        // 确定 of the panel
    QPushButton* Button2 = nullptr;        // 取消 of the panel

    // help panel
    QFrame* HelpPanel = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button3 = nullptr;        // 关闭

    // Start-up: maximises the main window, opens the accounts and shows the login window
    // modally. Returns when the login has ended (logged in or cancelled).
    void FormCreate();
    // 权限设置: opens the window for the logged-in account.
    void OpenAccounts();

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void DBGridEh2CellClick(int row, int column);

    // The logged-in account's row of the rights table, or nullptr.
    AccountRow* LoggedInRow();
    // Right in force of the logged-in account (pending changes included); false without a login.
    bool LoggedInRight(const QString& column);

    // The accounts window's own HTTP client: one form POST of GBK bytes. False on a failed
    // request or an HTTP error.
    static bool HttpPost(const QString& url, const QByteArray& body, QByteArray* reply);
    // Address of the maker's web host (vsxut.dba [login] "host"), ends with "/".
    static QString MakerHost();

protected:
    void showEvent(QShowEvent* e) override;
    // A close of the shown window from outside it (the window manager's close command, Alt+F4)
    // is the close picture; at the program's end nothing is asked.
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildControls();
    void LoadGrid();
    void CommitGridEdit();
    void PlaceOnLoggedIn();
    bool MayChangeAccounts();
    void ClosePasswordPanel();
    int SelectedRow() const;
    // Asks the password of a new account; false (nothing set) when the question is cancelled.
    bool NewAccountWithPassword(const QString& name, AccountRow* row);
    int passwordRow_ = -1;     // rights-table row the password panel works on
    bool gridLoading_ = false;
};

extern TForm16* Form16;

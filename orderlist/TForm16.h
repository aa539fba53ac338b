#pragma once
// Accounts and rights window (权限设置). Its creation shows the login window during start-up;
// its rights table holds the rights in force of the logged-in account.
#include <QByteArray>
#include <QString>
#include <QVector>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QFrame;

namespace vt::db { class Connection; }

// One account of `userid`.
struct AccountRow {
    qint64 rowid = 0;       // row of `userid`; 0 while the row is not written yet
    QString user;
    QString pass;           // hash, empty (no password) or an old clear-text value
    qint64 odedit = 1;
    qint64 mbedit = 1;
    qint64 sysedit = 1;
    qint64 useredit = 1;
    qint64 bz = 0;
    qint64 index = 0;
    QString email;
    QString sess;
    QString resess;

    bool isMaster() const { return bz == 1; }
    qint64 right(const QString& column) const;
    void setRight(const QString& column, qint64 v);
};

// The account query: every account in `index` order, optionally filtered to one name.
class AccountQuery {
public:
    void setConnection(vt::db::Connection* c) { conn_ = c; }
    vt::db::Connection* connection() const { return conn_; }

    void open();                               // reads `userid`, keeps the filter; throws DbError
    bool active() const { return active_; }
    void setFilter(const QString& user);       // exact name; reopens
    void clearFilter();                        // reopens
    bool filtered() const { return filtered_; }
    QString filterName() const { return filter_; }

    int recordCount() const { return rows_.size(); }
    int recNo() const { return rows_.isEmpty() ? 0 : cur_ + 1; }
    void first() { cur_ = 0; }
    bool locate(const QString& user);          // exact, case-sensitive
    bool locateRowid(qint64 rowid);
    bool locateFirstMaster();
    bool isEmpty() const { return rows_.isEmpty(); }
    const AccountRow* current() const { return rows_.isEmpty() ? nullptr : &rows_[cur_]; }
    const QVector<AccountRow>& rows() const { return rows_; }

    // Writes the fields of one account (by its rowid) and refreshes it in the query.
    void post(const AccountRow& row);
    // Appends an account to `userid`; returns its rowid.
    qint64 insert(const AccountRow& row);

private:
    vt::db::Connection* conn_ = nullptr;
    QVector<AccountRow> rows_;
    int cur_ = 0;
    bool active_ = false;
    bool filtered_ = false;
    QString filter_;
};

// The rights table: an in-memory copy of the account query's rows whose changes wait for 确定.
class AccountTable {
public:
    explicit AccountTable(AccountQuery* source) : source_(source) {}
    void open();            // copies the query's rows; pending changes are dropped
    void close() { rows_.clear(); removed_.clear(); cur_ = 0; }

    int recordCount() const { return rows_.size(); }
    int recNo() const { return rows_.isEmpty() ? 0 : cur_ + 1; }
    bool moveTo(int recNo);
    AccountRow* current() { return rows_.isEmpty() ? nullptr : &rows_[cur_]; }
    AccountRow* find(qint64 rowid);
    bool locate(const QString& user);
    bool locateRowid(qint64 rowid);
    bool locateFirstMaster();
    bool contains(const QString& user) const;

    QVector<AccountRow>& rows() { return rows_; }
    void append(const AccountRow& r);
    void insertBefore(int pos, const AccountRow& r);
    void removeAt(int pos);

    // Writes additions, changes and deletions to `userid` in one transaction. Throws DbError
    // (nothing written then).
    void applyUpdates();

private:
    AccountQuery* source_;
    QVector<AccountRow> rows_;
    QVector<qint64> removed_;
    int cur_ = 0;
};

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

private:
    void BuildControls();
    void LoadGrid();
    void CommitGridEdit();
    void PlaceOnLoggedIn();
    bool MayChangeAccounts();
    void ClosePasswordPanel();
    int SelectedRow() const;
    int passwordRow_ = -1;     // rights-table row the password panel works on
    bool gridLoading_ = false;
};

extern TForm16* Form16;

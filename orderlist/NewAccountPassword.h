#pragma once
// Asks the password of an account that 添加 or 插入 is about to create: no account is made
// without one.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class NewAccountPassword : public QDialog {
    Q_OBJECT
public:
    // `name` is the new account's name; empty for a blank account named later in the grid.
    explicit NewAccountPassword(const QString& name, QWidget* owner = nullptr);

    QLabel* Prompt = nullptr;
    QLineEdit* Password = nullptr;      // 密码
    QLineEdit* Confirm = nullptr;       // 确认密码
    QPushButton* OkButton = nullptr;     // 确定
    QPushButton* CancelButton = nullptr; // 取消

    // The accepted password, in the form the login box sends.
    QString password() const;

    // Shows the window modally; true with the accepted password in *password, false when cancelled.
    static bool ask(const QString& name, QWidget* owner, QString* password);

private:
    void OkClick();
};

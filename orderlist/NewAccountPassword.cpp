/*
 * Runs a modal password prompt with two hidden fields. ask builds the dialog on the stack, OkClick
 * keeps it open until the password is filled in and confirmed, and only after accept does ask copy
 * the password out. Both the comparison and the result use normalisedPassword, so the confirmed
 * text is the returned one.
 */
#include "orderlist/NewAccountPassword.h"
#include "orderlist/Password.h"
#include "platform/ui/Session.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using vt::ui::scaled;

NewAccountPassword::NewAccountPassword(const QString& name, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("NewAccountPassword"));
    setWindowTitle(QStringLiteral("新账号密码"));
    auto* g = new QGridLayout(this);
    Prompt = new QLabel(name.isEmpty() ? QStringLiteral("请设置新账号的登录密码：")
                                       : QStringLiteral("请设置新账号“%1”的登录密码：").arg(name), this);
    // The prompt contains the account name; with QLabel's automatic format a name holding HTML
    // tags would be rendered as markup.
    Prompt->setTextFormat(Qt::PlainText);
    g->addWidget(Prompt, 0, 0, 1, 2);
    Password = new QLineEdit(this);
    Confirm = new QLineEdit(this);
    for (QLineEdit* e : {Password, Confirm}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(50);
        e->setValidator(new vt::orderlist::PasswordValidator(e));
        e->setMinimumWidth(scaled(180));
    }
    g->addWidget(new QLabel(QStringLiteral("密码："), this), 1, 0);
    g->addWidget(Password, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("确认密码："), this), 2, 0);
    g->addWidget(Confirm, 2, 1);
    OkButton = new QPushButton(QStringLiteral("确定"), this);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(OkButton);
    b->addWidget(CancelButton);
    g->addLayout(b, 3, 0, 1, 2);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &NewAccountPassword::OkClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Escape goes through the cancel button and so ends in reject, like a click on it.
    vt::ui::pressOnEscape(this, CancelButton);
}

QString NewAccountPassword::password() const
{
    return vt::orderlist::normalisedPassword(Password->text());
}

// Each failed test returns without accept, so the window stays open with the typed text for
// another try.
void NewAccountPassword::OkClick()
{
    if (Password->text().isEmpty()) {
        vt::ui::showMessage(QStringLiteral("密码不能为空！"));
        return;
    }
    if (password() != vt::orderlist::normalisedPassword(Confirm->text())) {
        vt::ui::showMessage(QStringLiteral("两次输入的新密码不一致！"));
        return;
    }
    accept();
}

// *password is written only on acceptance; after a cancel the caller's string is unchanged. The
// pointer must not be null.
bool NewAccountPassword::ask(const QString& name, QWidget* owner, QString* password)
{
    NewAccountPassword d(name, owner);
    if (vt::ui::execModal(&d) != QDialog::Accepted)
        return false;
    *password = d.password();
    return true;
}

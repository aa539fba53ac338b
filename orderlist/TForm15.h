#pragma once
// Login window: chooses the account whose rights guard every command of the run.
#include <QDialog>
#include <QLabel>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// A label that can be clicked like a button (找回密码, 换一张, the check-number picture).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class TForm15 : public QDialog {
    Q_OBJECT
public:
    explicit TForm15(QWidget* owner = nullptr);

    // Stored credential or initial password that 记住密码 fills into the password box.
    QString RememberedPassword;
    int LoginWidth = 0;

    QComboBox* ComboBox1 = nullptr;    // 账号
    QLineEdit* Edit2 = nullptr;        // 密码
    QCheckBox* CheckBox1 = nullptr;    // 记住密码
    QCheckBox* CheckBox2 = nullptr;    // 自动登录
    QToolButton* SpeedButton1 = nullptr; // 确定
    QToolButton* SpeedButton5 = nullptr; // 取消
    QToolButton* SpeedButton4 = nullptr; // close picture
    ClickLabel* Label10 = nullptr;     // 找回密码
    QLabel* Label4 = nullptr;          // 验证码：
    QLineEdit* Edit1 = nullptr;        // check-number entry
    ClickLabel* Image4 = nullptr;      // noise picture
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    ClickLabel* Label9 = nullptr;      // 换一张
    QLabel* TitleLabel = nullptr;

    // The check number of the run: "1" followed by the four digits shown.
    static QString CheckNumber;
    // Clicks on 找回密码 in this run.
    static int RecoveryCount;

    void FormShow();
    // The splash's hand-over: width back, centred, remembered-password or automatic-login presets.
    void SplashHandOver();
    void ComboBox1CloseUp();
    void CheckBox1Click();
    void CheckBox2Click();
    void SpeedButton1Click();
    void SpeedButton5Click();
    void SpeedButton4Click();
    void Label10Click();
    void Label9Click();
    void Image4Click();

    // Whether the password box holds the remembered credential (not typed).
    bool PasswordFromMemory() const { return fromMemory_; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildControls();
    void DrawCheckNumber();
    void FillPasswordFromMemory();
    void NoticeStep();
    void ApplyAccountChoice(bool fromHandOver);
    bool fromMemory_ = false;
    bool settingPassword_ = false;
};

extern TForm15* Form15;

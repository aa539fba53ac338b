#pragma once
// 应用授权: the authorisation window. The user picks the interface and the carrier, the grant
// code arrives in the code box (captured from a loaded grant page or pasted), and 确定 confirms
// it for the current shop.
#include <QDialog>
#include <QHash>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
namespace vt::browser { class BrowserView; }

// A titled group of radio buttons with the item index of a radio group; the click handler
// runs only when the selection changes.
class RadioGroup : public QObject {
public:
    RadioGroup(const QString& caption, const QStringList& items, int columns, QObject* parent);
    QGroupBox* box = nullptr;
    int itemIndex() const;
    void setItemIndex(int i); // -1 clears
    QString itemText() const; // empty without a selection
    int indexOf(const QString& text) const; // -1 when no item has that text
    std::function<void()> onClick; // the group's click event, set by the window that holds it
private:
    QButtonGroup* group_ = nullptr;
    QList<QAbstractButton*> buttons_;
};

class QFrame;
class QPlainTextEdit;
class QPushButton;

class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* owner = nullptr);
    ~TForm6() override;

    RadioGroup* RadioGroup1 = nullptr; // 通过本系统直接授权 / 通过默认浏览器授权
    RadioGroup* RadioGroup2 = nullptr; // interface
    RadioGroup* RadioGroup3 = nullptr; // carrier
    RadioGroup* RadioGroup4 = nullptr; // carriers without review
    vt::browser::BrowserView* CppWebBrowser1 = nullptr;
    QWidget* Panel5 = nullptr;         // main panel over the browser
    QLineEdit* Edit2 = nullptr;        // 授权码
    QToolButton* SpeedButton2 = nullptr; // 粘贴
    QToolButton* SpeedButton3 = nullptr; // 返回 (pressed from code)
    QToolButton* SpeedButton4 = nullptr; // 确定
    QToolButton* SpeedButton5 = nullptr; // close

    // Sender block: province, city and district pickers over the region table.
    QComboBox* ComboBox1 = nullptr; // 省
    QComboBox* ComboBox2 = nullptr; // 市
    QComboBox* ComboBox3 = nullptr; // 区县
    QLineEdit* Edit3 = nullptr;     // 具体地址
    QLineEdit* Edit4 = nullptr;     // 寄件人
    QLineEdit* Edit5 = nullptr;     // 手机
    QLineEdit* Edit6 = nullptr;     // 固话
    // The province text when the province box was entered or dropped down, or the city list
    // dropped down; a changed province clears city and district.
    QString LastProvince;
    // The province picker in place of the province box's list.
    QWidget* Panel2 = nullptr; // caption bar
    QFrame* Panel8 = nullptr;
    QToolButton* SpeedButton25 = nullptr; // ×
    // The label of the picker with this name (Label8 ... Label42).
    QToolButton* ProvinceLabel(const QString& name) const;
    QHash<QString, QToolButton*> ProvinceLabels; // the picker's buttons by label name

    // Steps: each with its copy-link button; hidden in carrier mode.
    QWidget* Panel11 = nullptr;
    QWidget* Panel12 = nullptr;          // first-step row
    QLabel* Label50 = nullptr;           // second-step hint of the gateway interface
    QToolButton* SpeedButton6 = nullptr; // step 1
    QToolButton* SpeedButton7 = nullptr; // step 2 获取接口授权码
    QToolButton* SpeedButton8 = nullptr; // step 3 申请开通电子面单
    QToolButton* SpeedButton12 = nullptr; // copy step 1
    QToolButton* SpeedButton13 = nullptr; // copy step 2
    QToolButton* SpeedButton11 = nullptr; // copy step 3
    QLineEdit* Edit1 = nullptr;          // hidden: text for the clipboard
    // Carrier account boxes and the online application (carrier mode).
    QWidget* Panel9 = nullptr;
    QLabel* Label52 = nullptr;
    QLineEdit* Edit7 = nullptr;          // customer code
    QLabel* Label53 = nullptr;
    QLineEdit* Edit8 = nullptr;          // password
    QLabel* Label54 = nullptr;
    QLineEdit* Edit9 = nullptr;          // 快递网点
    QLabel* Label56 = nullptr;
    QLabel* Label55 = nullptr;           // 点此查看获取客户编码和密码流程
    QToolButton* SpeedButton1 = nullptr; // 在线申请
    QLabel* Label57 = nullptr;
    QLabel* Label58 = nullptr;
    // Help: " 帮 助" shows the panel over the window; 关闭 hides it.
    QToolButton* SpeedButton9 = nullptr;
    QFrame* Panel6 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    int BrowserStepOpened = 0;
    int BrowserGrantOpened = 0;

    // The authorisation code box's text kept per mode (platform, gateway, carrier).
    QString SavedAuthCode[3];
    // Confirmation code of the last carrier account application; 确定 in carrier mode needs it.
    QString ApplicationCode;
    // 1 while 确定 runs: a second press is ignored.
    int Confirming = 0;

    // The province, city and district boxes.
    void ComboBox1Enter();
    void ComboBox1DropDown();
    void ComboBox1CloseUp();
    void ComboBox1Change();
    void ComboBox2DropDown();
    void ComboBox2Change();
    void ComboBox2CloseUp(int index);
    void ComboBox3DropDown();
    void SpeedButton25Click();
    // Entering the customer code or branch box clears its grey hint.
    void Edit7Enter();
    void Edit9Enter();
    // A changed province empties city and district; the picker hides.
    void city();
    // The districts of the city box's city; the first is selected; the picker hides.
    void area();
    // The browser choice: the copy-link buttons of the steps show when a page opens in the
    // default browser or the interface is not the platform's.
    void RadioGroup1Click();
    void ShowCopyLinks();
    void RadioGroup2Click();
    void RadioGroup3Click();
    void RadioGroup4Click();
    void CppWebBrowser1DocumentComplete(const QString& address);
    // Opens a page in the two-browser window (RadioGroup1 item 0) or the default browser.
    void OpenStepPage(const QString& address);
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void SpeedButton11Click();
    void SpeedButton1Click();
    void Label55Click();
    void Label57Click();
    void SpeedButton9Click();
    void Label58Click();
    // An authorisation for step 3: the shop's gateway grant, or a pasted code of over 80
    // characters (without "http" unless httpAllowed).
    bool GrantPresent(bool httpAllowed) const;
    // Carrier-own road of 确定; true when the shop row was written.
    bool ConfirmCarrierOwn(const QString& code);
    // The end of every confirmed road: the template list goes to the carrier's thermal template;
    // that template, or its "-菜鸟" variant first when the cloud-print component is installed
    // and the carrier is not 顺丰, gets a tab on the common-template strip; new tabs renumber
    // the templates' index and reach the main window's courier tabs.
    void ConfirmTail(const QString& carrier);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Every showing decides the interface choice for the shop current then.
    void showEvent(QShowEvent* e) override;

private:
    // The interface choice and " 帮 助" shown unless the current shop is a platform shop already.
    void OfferInterfaces();
    void BuildStepControls(class QVBoxLayout* main);
    void BuildProvincePicker();
    // A province label pressed: the one handler of all the picker's labels.
    void ProvinceLabelClicked(const QString& province);
    void CopyLink(const QString& address);
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
};

extern TForm6* Form6;

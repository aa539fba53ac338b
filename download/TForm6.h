#pragma once
// 应用授权: the authorisation window. The user picks the interface and the carrier, the grant
// code arrives in the code box (captured from a loaded grant page or pasted), and 确定 confirms
// it for the current shop.
#include <QDialog>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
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
    std::function<void()> onClick;
private:
    QButtonGroup* group_ = nullptr;
    QList<QAbstractButton*> buttons_;
};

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
    QString LastProvince;

    QString ModeCodeText[3];
    QString CarrierOwnCode;
    // 1 while 确定 runs: a second press is ignored.
    int Confirming = 0;

    // A province was picked: the four municipalities are their own city and get their districts
    // at once; any other province gets its city list (kept when the province did not change).
    void ProvincePicked(const QString& province);
    void city();
    void area();
    void RadioGroup2Click();
    void CppWebBrowser1DocumentComplete(const QString& address);
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
};

extern TForm6* Form6;

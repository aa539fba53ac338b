#pragma once
// The import dialog 订单导入: the import mode, the file boxes and 导入, which starts the import
// worker TMyThread for the platform's reports; 帮 助 shows the help panel with the sample files.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
namespace vt::os { class ScratchDir; }
class QTimer;
class QToolButton;
class TMyThread;
namespace vt::transfer { class FileWork; }

class TForm18 : public QDialog {
    Q_OBJECT
public:
    explicit TForm18(QWidget* owner = nullptr);
    ~TForm18() override;

    QRadioButton* RadioButton1 = nullptr; // 淘宝订单
    QRadioButton* RadioButton2 = nullptr; // 普通订单
    QRadioButton* RadioButton3 = nullptr; // 加密订单
    QRadioButton* RadioButton4 = nullptr; // 京东订单
    QLabel* Label2 = nullptr;             // first file box caption
    QLabel* Label1 = nullptr;             // 宝贝报表文件：
    QLabel* Label3 = nullptr;             // title 订单导入
    QLabel* Label4 = nullptr;             // 点击下载报表文件
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // pickers
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton5 = nullptr;  // hides the dialog
    QPushButton* SpeedButton6 = nullptr;  // 导入
    QToolButton* SpeedButton9 = nullptr;  // 帮 助: shows Panel4
    QFrame* Panel4 = nullptr;             // help panel over the dialog's body, hidden
    QPlainTextEdit* Memo1 = nullptr;      // help text
    QPushButton* SpeedButton7 = nullptr;  // sample 订单导入模板.xls
    QPushButton* SpeedButton3 = nullptr;  // sample other1.csv
    QPushButton* SpeedButton28 = nullptr; // sample other2.csv
    QPushButton* SpeedButton4 = nullptr;  // sample other.txt
    QPushButton* Button1 = nullptr;       // 关闭: hides Panel4
    QString FileFilter;                   // OpenDialog1's filter
    QString CountPrefix;
    QString ImportChannel;
    std::unique_ptr<TMyThread> ImportWorker; // the last import worker started
    QTimer* Timer1 = nullptr;             // courier-package import, 110 ms, off
    std::unique_ptr<vt::os::ScratchDir> PackageFolder; // where the package's bookmd.det was unpacked
    // Reading the spreadsheet and unpacking the package run here, off the GUI thread.
    vt::transfer::FileWork* FileReading = nullptr;

    void FormCreate();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton6Click();
    void Label4Click();
    void SpeedButton9Click();
    void Button1Click();
    void SpeedButton7Click();
    void SpeedButton3Click();
    void SpeedButton28Click();
    void SpeedButton4Click();
    // Starts the import worker on the courier package's unpacked orders file.
    void Timer1Timer();
    bool ImportRunning() const;
    // Reads the spreadsheet named in Edit2 off the GUI thread, then shows the column mapping
    // with the guessed pairs.
    void MapExcelColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void openSample(const char* file);
    void placeHelpPanel();
    void setBodyEnabled(bool enabled);
    void oneFileLayout(const QString& filter, const QString& caption);
    // Puts Edit2 and its picker in the given row of the file boxes.
    void placeSecondBox(int row);

    QGridLayout* FileBoxes = nullptr;
};

extern TForm18* Form18;

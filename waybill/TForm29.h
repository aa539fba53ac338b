#pragma once
// The ship-after-print prompt: after express waybills were printed it offers to ship the printed
// orders now. Its 以后不再提示 box is stored as f29ck1 and kept opposite to the basic settings'
// 打印后提示发货 (CheckBox48) of the main window.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TForm29 : public QDialog {
    Q_OBJECT
public:
    explicit TForm29(QWidget* owner = nullptr);
    ~TForm29() override;

    QLabel* Label1 = nullptr;
    QPushButton* BitBtn2 = nullptr;  // 是
    QPushButton* BitBtn3 = nullptr;  // 否
    QCheckBox* CheckBox1 = nullptr;  // 以后不再提示（可在基础设置中设置是否再次显示）

    // 0 after a batch was printed, 1 after the order under the list cursor; 0 again at every close.
    int Tag = 0;
    qint64 PromptOrderId = 0; // the order printed, read before the prompt waits for its answer
    // 1 once creation is done: a change of CheckBox1 is then copied into CheckBox48. The basic
    // settings clear it while they set the box (WaybillSlice::MirrorToShipPrompt).
    int ShipOptionLinked = 0;

    // Sets the box from the start-up value of f29ck1 and arms both mirrors.
    void FormCreate();
    // The ship-after-print prompt with its Tag (the print commands ask it through ShipPrompt of their slice).
    void Prompt(int tag);
    void BitBtn2Click();
    void BitBtn3Click();
    void CheckBox1Click();

    void done(int r) override;

protected:
    void closeEvent(QCloseEvent* e) override;
};

extern TForm29* Form29;

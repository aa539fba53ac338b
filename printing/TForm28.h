#pragma once
// Parcel chooser (一单多包): an order sent as several parcels prints all its waybills or one.
#include <QDialog>

class QComboBox;
class QPushButton;
class QToolButton;

class TForm28 : public QDialog {
    Q_OBJECT
public:
    explicit TForm28(QWidget* owner = nullptr);
    ~TForm28() override;

    QComboBox* ComboBox1 = nullptr;     // 全部, then the order's numbers
    QPushButton* BitBtn2 = nullptr;     // 确认
    QPushButton* BitBtn3 = nullptr;     // 取消
    QToolButton* SpeedButton4 = nullptr; // close

    // Lists 全部 and the blank-separated numbers and shows 全部.
    void Fill(const QString& numbers);
    void BitBtn2Click();
    void BitBtn3Click();
    void SpeedButton4Click() { BitBtn3Click(); }
};

extern TForm28* Form28;

#pragma once
// The column mapping window: each header of the spreadsheet paired with the order column it
// feeds (guessed from its title, corrected by the user); 确定 imports the sheet's rows.
#include <QDialog>
#include <QList>
#include <QStringList>
#include "transfer/Spreadsheet.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

class TForm21 : public QDialog {
    Q_OBJECT
public:
    explicit TForm21(QWidget* owner = nullptr);
    ~TForm21() override;

    QComboBox* ComboBox1 = nullptr;   // header titles
    QComboBox* ComboBox2 = nullptr;   // display names
    QComboBox* ComboBox3 = nullptr;   // shou columns (hidden)
    QListWidget* ListBox1 = nullptr;  // title => display name
    QListWidget* ListBox2 = nullptr;  // shou column per header (hidden)
    QToolButton* SpeedButton1 = nullptr; // pair
    QToolButton* SpeedButton2 = nullptr; // not imported
    QPushButton* SpeedButton3 = nullptr; // 确定
    QPushButton* SpeedButton6 = nullptr; // 取消
    int HeaderColumnCount = 0;
    vt::transfer::SheetRows Sheet;    // the rows read, header first

    // Fills the lists from the sheet's header row with the guessed pairs.
    void LoadSheet(const vt::transfer::SheetRows& rows);
    void ComboBox2CloseUp();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void ListBox1Click();
    void SpeedButton3Click();
};

extern TForm21* Form21;

#pragma once
// 订单导出 (custom export): ticked orders of other channels in the 24-column layout, as a
// workbook, the HTML table book.xls or the CSV file bookl.csv.
#include <QDialog>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QToolButton;
class QWidget;

class TForm20 : public QDialog {
    Q_OBJECT
public:
    explicit TForm20(QWidget* owner = nullptr);
    ~TForm20() override;

    QWidget* Panel2 = nullptr;           // title bar
    QLabel* Label3 = nullptr;
    QToolButton* SpeedButton5 = nullptr; // close
    QGroupBox* RadioGroup1 = nullptr;    // 保存格式: 0 标准xls, 1 独立xls, 2 csv (property ItemIndex)
    QButtonGroup* Formats = nullptr;
    QToolButton* SpeedButton6 = nullptr; // 确定

    int ItemIndex() const;
    void SetItemIndex(int i);
    void FormCreate();
    void SpeedButton6Click();
    void SpeedButton5Click();
};

extern TForm20* Form20;

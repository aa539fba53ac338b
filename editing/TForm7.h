#pragma once
// The order-details window 订单详情: one order of the list in full, with the receiver, the flag
// and the seller memo saved back into that order only.
#include <QWidget>

namespace vt::db { class Dataset; }

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

class TForm7 : public QWidget {
    Q_OBJECT
public:
    explicit TForm7(QWidget* owner = nullptr);

    QLineEdit* Edit1 = nullptr;  // 订单编号
    QLineEdit* Edit2 = nullptr;  // 创建时间
    QLineEdit* Edit3 = nullptr;  // 付款时间
    QLineEdit* Edit12 = nullptr; // 退款状态
    QLineEdit* Edit4 = nullptr;  // 买家ID
    QLineEdit* Edit10 = nullptr; // 买家留言
    QLineEdit* Edit5 = nullptr;  // 收件人
    QLineEdit* Edit13 = nullptr; // 手机
    QLineEdit* Edit14 = nullptr; // 固话
    QLineEdit* Edit6 = nullptr;  // 省份
    QLineEdit* Edit7 = nullptr;  // 城市
    QLineEdit* Edit8 = nullptr;  // 区县
    QLineEdit* Edit11 = nullptr; // 街道乡镇
    QLineEdit* Edit9 = nullptr;  // 详细地址
    QComboBox* ComboBox1 = nullptr; // 卖家备注
    QToolButton* Flags[5] = {};  // Image4 ... Image8
    QToolButton* SpeedButton1 = nullptr; // 确认修改 (receiver)
    QToolButton* SpeedButton2 = nullptr; // 确认修改 (flag and memo)
    QToolButton* SpeedButton3 = nullptr; // close
    QCheckBox* CheckBox1 = nullptr;      // 检查旺旺在线状态
    QPlainTextEdit* Memo1 = nullptr;     // 可达快递 常用
    QPlainTextEdit* Memo2 = nullptr;     // 可达快递 其它
    QPlainTextEdit* Goods = nullptr;     // 商品信息

    // The flag value 0 (none) to 5.
    int Flag = 0;
    // id of the shown row: every save writes this row and no other.
    qint64 ShownRowId = 0;

    // Copies list row recNo (1-based) into the window.
    void Fill(const vt::db::Dataset& list, int recNo);
    void FlagClick(int k);
    void SpeedButton1Click();
    void SpeedButton2Click();

private:
    void ShowFlags();
};

extern TForm7* Form7;

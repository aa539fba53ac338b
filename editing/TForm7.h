#pragma once
// The order-details window 订单详情: one order of the list in full, with the receiver, the flag
// and the seller memo saved back into that order only; the buyer's chat page and online state,
// the couriers that reach the address and the courier buttons of the branch search.
#include "orderlist/OrderListSlice.h"
#include "editing/OrderEdit.h"
#include "orderlist/OrderTargets.h"

#include <QIcon>
#include <QUrl>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QToolButton;

namespace vt::browser { class BrowserView; }

class TForm7 : public QWidget, public OrderDetailsView {
    Q_OBJECT
public:
    explicit TForm7(QWidget* owner = nullptr);
    ~TForm7() override;

    QLabel* Image10 = nullptr;   // title picture: dragging it moves the window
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
    // The flags' colours when lit, the first flag's first.
    static constexpr const char* FlagColours[5] = {"#e53935", "#fbc02d", "#43a047", "#1e88e5", "#8e24aa"};
    QToolButton* SpeedButton1 = nullptr; // 确认修改 (receiver)
    QToolButton* SpeedButton2 = nullptr; // 确认修改 (flag and memo)
    QToolButton* SpeedButton3 = nullptr; // close
    QToolButton* SpeedButton17 = nullptr; // chat with the buyer; shows the online or offline picture
    QToolButton* SpeedButton18 = nullptr; // 查看: couriers reaching the address
    QCheckBox* CheckBox1 = nullptr;      // 检查旺旺在线状态
    QPlainTextEdit* Memo1 = nullptr;     // 可达快递 常用
    QPlainTextEdit* Memo2 = nullptr;     // 可达快递 其它
    QTableWidget* Goods = nullptr;       // 商品信息: one row per order line
    QLabel* Summary[5] = {};             // 应付, 优惠, 运费, 其它, 实收
    // Courier buttons of the branch search.
    QToolButton* SpeedButton6 = nullptr;  // 中通
    QToolButton* SpeedButton4 = nullptr;  // 申通
    QToolButton* SpeedButton5 = nullptr;  // 百世
    QToolButton* SpeedButton7 = nullptr;  // 圆通
    QToolButton* SpeedButton8 = nullptr;  // 韵达
    QToolButton* SpeedButton9 = nullptr;  // 顺丰
    QToolButton* SpeedButton10 = nullptr; // 宅急送
    QToolButton* SpeedButton11 = nullptr; // 天天
    QToolButton* SpeedButton12 = nullptr; // 优速
    QToolButton* SpeedButton13 = nullptr; // 快捷
    QToolButton* SpeedButton14 = nullptr; // 全峰
    QToolButton* SpeedButton15 = nullptr; // 国通
    QToolButton* SpeedButton16 = nullptr; // 德邦
    // The hidden browser that opens the chat page (made on first use).
    vt::browser::BrowserView* CppWebBrowser1 = nullptr;
    // The online (Image11) and offline (Image12) pictures of the chat button.
    QIcon Image11, Image12;

    // The flag value 0 (none) to 5.
    int Flag = 0;
    // id of the shown order's row: every save writes this row and no other.
    qint64 ShownRowId = 0;
    // That row as the window shows it (its order's shape and the shown columns): a save checks in
    // its transaction that the order still holds all of it.
    vt::orderlist::OrderTarget ShownOrder;
    // The receiver, flag and memo as shown: a save writes only what the seller changed from them.
    vt::editing::Receiver ShownReceiver;
    int ShownFlag = 0;
    QString ShownMemo;

    // The order list drives the window through these.
    void fill(const vt::orderlist::OrderDetails& details) override;
    void setOnline(bool online) override;
    bool checksOnline() const override;
    QString buyerId() const override;
    bool isShown() const override;
    void showDetails() override;

    void FormCreate();
    void FlagClick(int k);
    // The five flags, 1 to 5.
    void Image4Click();
    void Image5Click();
    void Image6Click();
    void Image7Click();
    void Image8Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton17Click();
    void SpeedButton18Click();
    void CheckBox1Click();
    void SpeedButton6Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void SpeedButton14Click();
    void SpeedButton15Click();
    void SpeedButton16Click();

    // The address the chat button opens for a buyer: the local page wangw.dbc with the id.
    static QUrl MessengerAddress(const QString& programFolder, const QString& buyer);

private:
    // The key of the listed row whose details show (订单号 orderNumber); 0 when it is not listed.
    qint64 RowOfDetails(const QString& orderNumber) const;
    void ShowFlags();
    void OpenCourierSite(const QString& caption);
};

extern TForm7* Form7;

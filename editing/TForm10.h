#pragma once
// The order-entry window 自由订单: typed and pasted orders, their item rows, the sender list and
// the region pickers. Created once; every command fills it and shows it on top of the main window.
// TForm10.cpp holds the window and its shared steps; the panels' steps are in TForm10Items.cpp
// (item rows, split), TForm10NewOrder.cpp (增单), TForm10Sender.cpp, TForm10Regions.cpp and
// TForm10Paste.cpp (pasted text, recognition).
#include "editing/Address.h"
#include "editing/ItemBuffer.h"
#include "orderlist/OrderList.h"
#include "orderlist/OrderTargets.h"
#include "platform/db/Dataset.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QMouseEvent;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class QVBoxLayout;
namespace vt::editing {
struct EntryOrder;
}

class TForm10 : public QWidget {
    Q_OBJECT
public:
    explicit TForm10(QWidget* owner = nullptr);
    ~TForm10() override;

    // Title band, close button.
    QLabel* Image10 = nullptr;
    QLabel* Label10 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    // Order fields.
    QLineEdit* Edit1 = nullptr;   // 订单编号
    QLineEdit* Edit2 = nullptr;   // 创建时间
    QLineEdit* Edit10 = nullptr;  // 买家ID
    QLineEdit* Edit5 = nullptr;   // 收件人
    QLineEdit* Edit13 = nullptr;  // 手机
    QLineEdit* Edit14 = nullptr;  // 固话
    QComboBox* ComboBox1 = nullptr; // 省份
    QComboBox* ComboBox2 = nullptr; // 城市
    QComboBox* ComboBox3 = nullptr; // 区县
    QLineEdit* Edit11 = nullptr;  // 街道乡镇
    QLineEdit* Edit9 = nullptr;   // 具体地址
    QComboBox* ComboBox5 = nullptr; // 品名
    QLineEdit* Edit15 = nullptr;  // 规格
    QLineEdit* Edit17 = nullptr;  // 单价
    QLineEdit* Edit18 = nullptr;  // 折扣 %
    QLineEdit* Edit6 = nullptr;   // 编码
    QLineEdit* Edit3 = nullptr;   // 数量
    QLineEdit* Edit16 = nullptr;  // 运费
    QCheckBox* CheckBox4 = nullptr; // 到付
    QLineEdit* Edit8 = nullptr;   // 保价 (hidden)
    QLineEdit* Edit4 = nullptr;   // 实收总额
    QCheckBox* CheckBox1 = nullptr; // 代收货款
    QLineEdit* Edit19 = nullptr;  // 备注
    QComboBox* ComboBox4 = nullptr; // 发件人
    QToolButton* SpeedButton16 = nullptr; // 删除 sender
    QToolButton* SpeedButton15 = nullptr; // 添加 sender
    QLineEdit* Edit7 = nullptr;   // 发件人电话
    // Item area.
    QToolButton* SpeedButton12 = nullptr; // 更多︾ / 收起︽
    QToolButton* SpeedButton1 = nullptr;  // 添加
    QToolButton* SpeedButton11 = nullptr; // 分单
    QToolButton* SpeedButton2 = nullptr;  // 删除
    QTableView* DBGridEh1 = nullptr;
    // Pasted text.
    QLabel* Label73 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label13 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;  // 识别
    QToolButton* SpeedButton5 = nullptr;  // 粘贴
    QToolButton* SpeedButton6 = nullptr;  // 增单
    QToolButton* SpeedButton7 = nullptr;  // 清空
    // Auto-clear options.
    QToolButton* SpeedButton13 = nullptr;
    QFrame* Panel9 = nullptr;
    QCheckBox* CheckBox2 = nullptr;       // 品名规格
    QCheckBox* CheckBox3 = nullptr;       // 识别信息
    QPushButton* Button3 = nullptr;       // 确定
    QToolButton* SpeedButton14 = nullptr; // ×
    // Province panel.
    QFrame* Panel8 = nullptr;
    QToolButton* SpeedButton25 = nullptr; // ×
    QString ProvinceBeforePick;
    // The button of the province panel with this label name (Label44 ... Label68).
    QToolButton* ProvinceLabel(const QString& name) const;
    QHash<QString, QToolButton*> ProvinceLabels; // the picker's buttons by label name
    // Confirm, close, help.
    QToolButton* SpeedButton8 = nullptr;  // 确定
    QToolButton* SpeedButton10 = nullptr; // 取消
    QToolButton* SpeedButton9 = nullptr;  // 帮 助
    QFrame* Panel5 = nullptr;
    QPushButton* Button1 = nullptr;       // 关闭 of the help panel

    // The item buffer (MemTableEh1) and its staging table itemp (ADOTable1).
    ItemBuffer* MemTableEh1 = nullptr;
    vt::db::Dataset ADOQuery2; // the sender list on order.dba

    int RowDeleted = 0;
    QString EditedTid;
    // Shared state of the window.
    int EntryChanged = 0;
    int OrderStored = 0;
    int ConfirmPass = 0;
    int TotalPending = 0;
    int ItemSync = 0;
    int SenderPicking = 0;
    int SplitDone = 0;
    // The order the form held when it was filled for a new or a stored order: closing asks
    // before it throws away a form that differs from it.
    QString FilledState;
    QString EntryState() const;

    // Pasted recipient text: the last pasted or recognised text, the paste gesture flag and the
    // retry counter of one recognition.
    QString PastedText;
    int PasteArmed = 0;
    int RecognitionRetries = 0;
    // The postcode of the last recognised paste, stored in the order's 邮编 by 增单.
    QString PastedPostcode;
    // Recognition of a recipient text (no goods line) into the entry fields, ending with the
    // address completion.
    void radaddr3(const QString& text);
    // The name picker over the surname dictionary nav.dc; empty (after a message) without it.
    QString rname(const QString& window);
    // The address cut into the province, city, district, town and detail fields.
    void addr(const QString& text);

    void FormCreate();
    // Opening for a new order: the item buffer from the item fields, a new order number, empty
    // recipient fields; false when the order right refuses.
    bool OpenNewOrder();
    // Copies the current row of a history order list into the fields (after OpenNewOrder).
    void CopyHistoryRow(const vt::db::Dataset& row);
    // Fills the window with the stored order whose head is the listed row of id `head`, for
    // modification; nothing when that row is not listed.
    void LoadStoredOrder(const vt::orderlist::OrderList& list, qint64 head);
    // After a changed stored order was confirmed: waybill update and history copy of that order.
    void AfterModification();
    // The stored order the window holds, as it read it: the head row with the columns the window
    // shows, and every line with its item columns. Every write of the window checks them in its
    // transaction and writes nothing on an order that changed meanwhile.
    vt::orderlist::OrderTargets EditedOrder;
    // The order as the form held it when it was filled from the stored rows (or last stored):
    // a write changes only the columns the seller changed since.
    std::optional<vt::editing::EntryOrder> FilledOrder;
    // The order as the form holds it now, the way 增单 stores it (without the region table's
    // district).
    vt::editing::EntryOrder FormEntry() const;
    // After the window's own write: the order held again as stored now (`stored` as the form
    // held it).
    void HoldStoredOrder(const vt::editing::EntryOrder& stored);
    // Split of the ticked lines into an order of their own (分单) and split by quantity.
    void SpeedButton11Click();
    void Button2Click();
    void SpeedButton41Click();
    void RefreshListAfterSplit();
    QFrame* Panel20 = nullptr;     // 拆分数量
    QLineEdit* Edit20 = nullptr;
    QPushButton* Button2 = nullptr;
    QToolButton* SpeedButton41 = nullptr;
    // The item buffer from these rows, staged through itemp.
    void LoadItems(const QList<vt::editing::EntryItem>& rows);
    int CurrentItemRow() const;
    void SetCurrentItemRow(int r);

    // The hit test of the borderless window: 2 (caption) in the top band left of the close
    // button's corner, 1 (client) elsewhere; pos in window coordinates.
    int Dispatch(const QPoint& pos) const;

    void odel();
    // Stores the sender under its phone (a known phone gets the new name); true when the phone
    // was already in the list.
    bool RememberSender(const QString& phone, const QString& name);

    // Handlers.
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // 增单; false when nothing was stored (a failed check or a refused write; the input stays).
    bool SpeedButton6Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void Memo1Change();
    void Memo1KeyDown(const QKeyEvent* e);
    void Memo1MouseDown(const QMouseEvent* e);
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton10Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void SpeedButton14Click();
    void SpeedButton15Click();
    void SpeedButton16Click();
    void Button3Click();
    void DBGridEh1CellClick(const QModelIndex& index);
    void DBGridEh1ColExit();
    bool MemTableEh1AfterInsert();
    void MemTableEh1AfterEdit();
    void SpeedButton9Click();
    void Button1Click();
    void Edit5Change();
    void Edit9Change();
    void Edit13Change();
    void Edit14Change();
    void Edit10Change();
    void Edit11Change();
    void CheckBox1Click();
    void Edit6Change();
    void Edit15Change();
    void Edit3Change();
    void Edit17Change();
    void Edit16Change();
    void Edit17KeyPress();
    void Edit3KeyPress();
    void Edit16KeyPress();
    void Edit18KeyPress();
    void ComboBox4CloseUp(int index);
    void ComboBox5Change();
    void Edit7Change();
    void TotalChange();
    void ComboBox1DropDown();
    void ComboBox1CloseUp();
    void ComboBox1Change();
    void Panel8Exit();
    void SpeedButton25Click();
    void ComboBox2DropDown();
    void ComboBox2Change();
    void ComboBox3DropDown();
    void ComboBox3Change();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void BuildTitleBand(QVBoxLayout* root);
    void BuildEntryFields(QVBoxLayout* body);
    void WireEntryFields();
    void BuildItemPanel(QVBoxLayout* body);
    void BuildPastePanel(QVBoxLayout* body);
    void BuildActionRow(QVBoxLayout* body);
    void BuildClearOptionsPanel();
    void BuildHelpPanel();
    void BuildSplitPanel();
    // The region table in memory, read from `code` on first use.
    const vt::editing::RegionIndex& Regions();
    const vt::editing::SurnameDictionary* Surnames();
    void ShowRecognition(const vt::editing::Recognition& r);
    void SetAddressFields(const vt::editing::AddressParts& a);
    std::unique_ptr<vt::editing::RegionIndex> regions_;
    void BuildProvincePanel();
    void ProvincePicked(const QString& province);
    void ClearRegionList(QComboBox* box);
    void FillRegionList(QComboBox* box, const QString& sql, const QString& key);
    void RecomputeTotal();
    void RowToFields();
    void FieldToRow(int column, const QString& text);
    void NewOrderNumber();
    void ClearRecipient();
    bool Check(bool failed, const QString& message, QWidget* focus);
    vt::editing::EntryOrder FormOrder() const;
    vt::editing::EntryItem FormItem() const;
    vt::db::Connection* Db() const;
    bool filling_ = false; // fields being filled from the buffer row
};

extern TForm10* Form10;

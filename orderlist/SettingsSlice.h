#pragma once
// The basic-settings page's part of the main window, with the settings read at start-up and
// written at exit.
#include "orderlist/ContentsText.h"
#include "orderlist/OrderListSlice.h"
#include <QList>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vt::orderlist { class RadioGroup; class PeerCall; struct ExitSettings; }
namespace vt::ui { class PeerWaitWindow; }
namespace vt::text { class IniFile; }

class SettingsSlice : public virtual OrderListSlice {
public:
    // Settings mirrors of vsxut.dba [pacid] (tmod is with the list).
    int icsv = 0;
    int f10rd = 1;
    int f10ck2 = 0;
    int f10ck3 = 1;
    int f10m1 = 0;
    int f20rd = 0;
    int f2ck2 = 0;
    int f29ck1 = 0;

    // 1 once the ship prompt exists and is not inside its own box change: 打印后提示发货 and the
    // prompt's 以后不再提示 then mirror each other.
    int ShipPromptLinked = 0;

    QVBoxLayout* SettingsPageLayout = nullptr;
    QVBoxLayout* SenderColumn = nullptr; // the page's middle column: sender block and shop switch
    QLineEdit* Edit20 = nullptr;     // keep days
    QLineEdit* Edit21 = nullptr;     // server name
    QPushButton* SpeedButton62 = nullptr; // 保存 beside the server name
    QLabel* Label61 = nullptr;            // relay base
    QLabel* Label65 = nullptr;            // newer relay base
    QCheckBox* CheckBox47 = nullptr; // 订单自动合并
    QCheckBox* CheckBox48 = nullptr; // 打印后提示发货

    // Goods group 商品设置: the list shown (GoodsListKind 0 on sale, 1 off the shelf) and its grid.
    QRadioButton* RadioButton1 = nullptr; // 在售商品
    QRadioButton* RadioButton2 = nullptr; // 下架商品
    QPushButton* SpeedButton16 = nullptr; // 刷新
    QPushButton* SpeedButton18 = nullptr; // 保存
    QPushButton* SpeedButton64 = nullptr; // 添加商品
    QPushButton* SpeedButton71 = nullptr; // 插入
    QPushButton* SpeedButton66 = nullptr; // 删除
    QPushButton* SpeedButton69 = nullptr; // 统一简称
    QTableWidget* DBGridEh2 = nullptr;    // 商品名称, 简称; each row keeps its jxc_citem id
    int GoodsListKind = 0;
    // Above 0 while the grid holds edits not yet saved.
    int GoodsChanged = 0;

    // 快递单内件信息格式, 使用简称 and the filter words of the goods group.
    QCheckBox* CheckBox40 = nullptr; // 品名
    QCheckBox* CheckBox41 = nullptr; // 规格属性
    QCheckBox* CheckBox42 = nullptr; // 商家编码
    QCheckBox* CheckBox43 = nullptr; // *数量
    QCheckBox* CheckBox44 = nullptr; // 多项时前面加序号
    QCheckBox* CheckBox45 = nullptr; // 多项
    QComboBox* ComboBox12 = nullptr; // 换行, 后面加；, 品名加等
    QCheckBox* CheckBox84 = nullptr; // 使用简称
    QListWidget* ListBox2 = nullptr; // 规格属性过滤词
    QLineEdit* Edit15 = nullptr;
    QPushButton* SpeedButton27 = nullptr; // 添加
    QPushButton* SpeedButton28 = nullptr; // 删除
    // 1 after a change of the format options (or a deleted filter word), and of the filter words.
    int ContentsOptionsChanged = 0;
    int FilterWordsChanged = 0;

    // Province dialog over the order page (自定义 of 到达省份 / 抵达区域).
    QFrame* Panel16 = nullptr;
    vt::orderlist::RadioGroup* RadioGroup3 = nullptr; // 包含, 不含
    QList<QCheckBox*> ProvinceBoxes;                 // CheckBox5 .. CheckBox38
    QCheckBox* CheckBox50 = nullptr;                 // 其它
    QLineEdit* Edit24 = nullptr;
    QComboBox* ComboBox10 = nullptr;                 // saved choices of 到达省份
    QComboBox* ComboBox22 = nullptr;                 // saved choices of 抵达区域
    QPushButton* BitBtn1 = nullptr;                  // 确定
    QPushButton* BitBtn2 = nullptr;                  // 删除
    QToolButton* SpeedButton24 = nullptr;            // ×

    // Group 其它: download mode, keep days with its help panel.
    vt::orderlist::RadioGroup* RadioGroup1 = nullptr; // 订单下载模式
    QWidget* UpDown1 = nullptr;
    QToolButton* SpeedButton39 = nullptr; // ? beside the keep days
    QFrame* Panel56 = nullptr;            // help panel
    QTextEdit* RichEdit1 = nullptr;
    QPushButton* Button1 = nullptr;       // 关闭

    // Runs after the exit keys are written: the contents-text options' save when they changed.
    void ExitSettingsTail();
    // The contents-text options as the page shows them; read from vsxut.dba [secna]/[secl2]
    // before the page is built.
    vt::orderlist::ContentsOptions ContentsOptionsSource() const;
    // Set by WriteExitSettings when the settings file refused a write (the error was shown);
    // the close handler then keeps the window open.
    bool ExitSettingsFailed = false;

    // Builds the basic-settings page into `page` and connects its handlers.
    void BuildSettingsPage(QWidget* page);
    // The page's shop boxes (the download slice's DBLookupComboBox1 and 2) and 合并已打印快递单
    // (the editing slice's CheckBox49).
    virtual void TakeShopBoxes(QComboBox* senderBox, QComboBox* filterBarBox) = 0;
    virtual void TakeMergePrintedBox(QCheckBox* box) = 0;
    // 订单下载模式 picked (its index) for the download slice's mode and 下载 button; refused, the
    // button only gets its plain caption.
    virtual void DownloadModeChosen(int index) = 0;
    virtual void PlainDownloadCaption() = 0;
    // The goods list saved: the order-entry window's item names (the editing slice's window).
    virtual void OrderEntryItemNames(const QStringList& names) = 0;
    // 获取授权 of the download slice pressed from code (a refused token, a refresh without a shop).
    virtual void PressAuthorise() = 0;
    // The ship prompt's 以后不再提示 set to `ticked` without copying it back into CheckBox48, when
    // the prompt exists (the waybill folder's window).
    virtual void MirrorToShipPrompt(bool ticked) = 0;
    // The history grid takes the order grid's row height read at start-up (the transfer slice's).
    virtual void HistoryRowHeight(int height) = 0;
    // The keys of other folders' windows written at exit, each filled in by the folder that owns
    // the window: the courier tabs and the template window's 自动编号 step (printing), the import
    // format and the custom export's save format (transfer). A window that does not exist leaves
    // its keys as they are.
    virtual void PrintingExitSettings(vt::orderlist::ExitSettings& e) const = 0;
    virtual void TransferExitSettings(vt::orderlist::ExitSettings& e) const = 0;

    // Shows the list of GoodsListKind from backup.dba in the grid; false when it failed (shown).
    bool OpenGoodsList();
    void RadioButton1Click();
    void RadioButton2Click();
    void SpeedButton16Click();
    // 刷新's request to the relay, on a thread of its own (made when first used); its answer
    // goes on in GoodsListAnswered. The wait window shows meanwhile; its 停止 ends the request.
    vt::orderlist::PeerCall* GoodsListCall = nullptr;
    vt::ui::PeerWaitWindow* GoodsListWait = nullptr;
    void GoodsListAnswered(bool ok, const QString& reply);
    void GoodsListStopped();
    // Ends the goods list request and its wait: the program is closing.
    void StopGoodsListCall();
    void endGoodsListWait();
    void SpeedButton18Click();
    void SpeedButton64Click();
    void SpeedButton71Click();
    void SpeedButton66Click();
    void SpeedButton69Click();
    // Writes the grid's rows back to jxc_citem by their ids in one transaction (new rows are
    // added as hand-added goods). Throws vt::db::DbError.
    void WriteGoodsGrid();

    // Builds the province dialog, hidden, over the order page.
    void BuildProvincePanel(QWidget* orderPage);
    void BitBtn1Click();
    void BitBtn2Click();

    // 品名, 多项时前面加序号, 使用简称, the separator picked, a goods row edited.
    void CheckBox40Click();
    void CheckBox44Click();
    void CheckBox84Click();
    void ComboBox12Select();
    void DataSource3DataChange();
    // 规格属性, 商家编码 or *数量 changed.
    void CheckBox41Click();
    void CheckBox42Click();
    void CheckBox43Click();
    void ContentsFieldClick(QCheckBox* box);
    void CheckBox45Click();
    void SpeedButton27Click();
    void SpeedButton28Click();
    void ListBox2Click();
    // Saves the options and rewrites 品名, 规格 and 内件信息 of the rows the order list holds, by
    // id in one transaction; clears both flags. Throws vt::db::DbError or vt::text::IniFileError.
    void ApplyContentsOptions();
    // The rewrite alone (the options are not saved).
    void RewriteListedContents();
    // Writes the changed option groups (filter words, format options) through `ini`.
    void setsave(vt::text::IniFile& ini);

    void RadioGroup1Click();
    // `position` above 0 is an up click, else a down click.
    void UpDown1ChangingEx(int position);
    void CheckBox48Click();
    void SpeedButton39Click();
    void Button1Click();

    QString ServerName() const;
    void ReadStartupSettings();
    void ApplyStartupSettings();
    void WriteExitSettings();
};

// The main window's settings slice; nullptr while no main window exists.
SettingsSlice* settingsSlice();

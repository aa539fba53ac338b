// The shops of tuser on the basic-settings page: the sender block, the shop switch, the applied
// box and the deletion of a shop.
#include "download/DownloadSlice.h"

#include "printing/PrintingSlice.h"
#include "orderlist/TForm22.h"
#include "download/ShopQr.h"
#include "download/TFormqr.h"
#include "download/TForm6.h"
#include "platform/db/Statement.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>

namespace {

QToolButton* button(const QString& caption, const char* name)
{
    // Made without a parent; the layout it is added to later gives it one.
    auto* b = new QToolButton;
    b->setText(caption);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QWidget* withHint(QLineEdit* box, const QString& hint)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(box, 1);
    auto* red = new QLabel(hint);
    red->setStyleSheet(QStringLiteral("color: red"));
    row->addWidget(red);
    return w;
}

} // namespace

void DownloadSlice::BuildShopControls(QBoxLayout* page)
{
    SenderGroup = new QGroupBox(QStringLiteral("寄件信息"));
    auto* form = new QFormLayout(SenderGroup);
    // Close rows, so the page with the shop row under it fits a 768-pixel screen.
    form->setVerticalSpacing(2);
    form->setContentsMargins(9, 4, 9, 4);
    // Pointers to the members themselves, so the loop can create each box and store it. The names
    // array below must keep the same sequence and the same 13 entries, since the two are matched
    // by index.
    QLineEdit** boxes[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &Edit6, &Edit7,
                           &Edit8, &Edit9, &Edit10, &Edit11, &Edit12, &Edit19};
    for (QLineEdit** b : boxes) {
        *b = new QLineEdit;
        // Any key typed by the user (not text set from code) marks the block changed.
        QObject::connect(*b, &QLineEdit::textEdited, MainWindow, [this] { SenderChanged = 1; });
    }
    const char* names[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7",
                           "Edit8", "Edit9", "Edit10", "Edit11", "Edit12", "Edit19"};
    for (int i = 0; i < 13; ++i)
        (*boxes[i])->setObjectName(QString::fromLatin1(names[i]));

    SpeedButton9 = button(QStringLiteral("保存"), "SpeedButton9");
    SpeedButton19 = button(QStringLiteral("生成二维码"), "SpeedButton19");
    form->addRow(QStringLiteral("寄件人："), withHint(Edit1, QStringLiteral("(必填)")));
    form->addRow(QStringLiteral("始发地："), Edit11);
    form->addRow(QStringLiteral("网店/公司名称："), Edit2);
    form->addRow(QStringLiteral("地址："), withHint(Edit3, QStringLiteral("(必填)")));
    form->addRow(QStringLiteral("固定电话："), Edit4);
    form->addRow(QStringLiteral("邮编："), Edit5);
    form->addRow(QStringLiteral("手机："), withHint(Edit10, QStringLiteral("(手机和固话至少填一项)")));
    form->addRow(QStringLiteral("签名："), Edit6);
    auto* web = new QWidget;
    auto* webRow = new QHBoxLayout(web);
    webRow->setContentsMargins(0, 0, 0, 0);
    webRow->addWidget(Edit7, 1);
    webRow->addWidget(SpeedButton19);
    form->addRow(QStringLiteral("店铺/公司网址："), web);
    form->addRow(QStringLiteral("自定义内容1（用于快递单）："), Edit8);
    form->addRow(QStringLiteral("自定义内容2（用于快递单）："), Edit9);
    form->addRow(QStringLiteral("自定义内容3（用于发货单）："), Edit12);
    auto* logo = new QLabel(QStringLiteral("店标："));
    form->addRow(logo, Edit19);
    logo->hide();
    Edit19->hide();
    form->addRow(SpeedButton9);

    OtherGroup = new QGroupBox(QStringLiteral("其它"));
    auto* other = new QHBoxLayout(OtherGroup);
    other->setContentsMargins(9, 4, 9, 4);
    SpeedButton32 = button(QStringLiteral("删除"), "SpeedButton32");
    CheckBox83 = new QCheckBox(QStringLiteral("已申请电子面单"));
    CheckBox83->setObjectName("CheckBox83");
    other->addWidget(new QLabel(QStringLiteral("店铺切换：")));
    // Both shop pickers have to exist before this method runs: the first is placed here, and both
    // are connected at the end.
    other->addWidget(DBLookupComboBox1, 1);
    other->addWidget(SpeedButton32);
    other->addWidget(CheckBox83);
    SpeedButton7 = button(QStringLiteral("获取授权"), "SpeedButton7");
    other->addWidget(SpeedButton7);
    other->addStretch(1);

    // Below what the page holds already, above its closing stretch.
    const int at = qMax(0, page->count() - 1);
    // Both groups go in at the same index, the second pushing the first down. With three items on
    // the page at is 2, so SenderGroup ends at 2, OtherGroup at 3 and the stretch at 4.
    page->insertWidget(at, OtherGroup);
    page->insertWidget(at, SenderGroup);

    QObject::connect(SpeedButton9, &QToolButton::clicked, MainWindow, [this] { SpeedButton9Click(); });
    QObject::connect(SpeedButton32, &QToolButton::clicked, MainWindow, [this] { SpeedButton32Click(); });
    QObject::connect(SpeedButton19, &QToolButton::clicked, MainWindow, [this] { SpeedButton19Click(); });
    QObject::connect(SpeedButton7, &QToolButton::clicked, MainWindow, [this] { SpeedButton7Click(); });
    // toggled also fires when code changes the box, which is why the methods that only display the
    // state block its signals first.
    QObject::connect(CheckBox83, &QCheckBox::toggled, MainWindow, [this] { CheckBox83Click(); });
    // activated fires only on a choice by the user, so selecting an entry from code does not lead
    // back into ShopPicked.
    for (QComboBox* c : {DBLookupComboBox1, DBLookupComboBox2})
        QObject::connect(c, &QComboBox::activated, MainWindow, [this](int i) { ShopPicked(i); });
}

void DownloadSlice::FillShopLookups()
{
    if (!ADOTable1.active())
        return;
    // Row positions count from 1 and box entries from 0: with row 3 current, entry 2 is selected
    // below.
    const int rec = ADOTable1.recNo();
    for (QComboBox* c : {DBLookupComboBox1, DBLookupComboBox2}) {
        if (!c)
            continue;
        const QSignalBlocker block(c);
        c->clear();
        for (int r = 1; r <= ADOTable1.recordCount(); ++r)
            c->addItem(ADOTable1.valueAt(r, ADOTable1.fieldIndex(QStringLiteral("用户名"))).toString());
        c->setCurrentIndex(rec - 1);
    }
}

void DownloadSlice::ShopPicked(int index)
{
    // The boxes list the rows in table order, so the picked index is the row's position.
    if (index >= 0)
        ADOTable1.moveTo(index + 1);
    // Runs for a negative index too, which simply shows the current row again.
    DBLookupComboBox1CloseUp();
}

// Brings the page in line with the current row of ADOTable1: sender boxes, session, kind, applied
// box and both pickers. Call it after the current row has changed. With a closed or empty table
// everything keeps its former content.
void DownloadSlice::DBLookupComboBox1CloseUp()
{
    if (!ADOTable1.active() || ADOTable1.isEmpty())
        return;
    if (Form22 && Form22->LoginShown == 1)
        WaybillShopPosition = ADOTable1.recNo();
    const std::pair<QLineEdit*, const char*> fields[] = {
        {Edit1, "姓名"}, {Edit11, "始发地"}, {Edit2, "单位名称"}, {Edit3, "地址"}, {Edit4, "固话"},
        {Edit10, "手机"}, {Edit5, "邮编"}, {Edit6, "签名"}, {Edit7, "网址"}, {Edit8, "自定义1"},
        {Edit9, "自定义2"}, {Edit12, "备注"}};
    // Boxes not yet created are passed over. setText does not emit textEdited, so filling them
    // leaves SenderChanged as it was.
    for (const auto& [box, column] : fields)
        if (box)
            box->setText(ADOTable1.asString(QString::fromUtf8(column)));
    ShopSession = ADOTable1.asString("sess");
    // Only type "OT" gives kind 2; any other value, an empty one included, gives 1.
    WaybillApiKind = ADOTable1.asString("type") == "OT" ? 2 : 1;
    if (CheckBox83) {
        // Showing the row's state is not a change of it: nothing is written back.
        const QSignalBlocker block(CheckBox83);
        CheckBox83->setChecked(ADOTable1.asString("密码") == "1");
    }
    const QString name = ADOTable1.asString("用户名");
    for (QComboBox* c : {DBLookupComboBox1, DBLookupComboBox2}) {
        if (!c)
            continue;
        const QSignalBlocker block(c);
        // Selects by position first, then compares the entry's text with the row's 用户名 to detect
        // an outdated list. The refill covers both boxes and restores the selection itself.
        c->setCurrentIndex(ADOTable1.recNo() - 1);
        if (c->currentText() != name) // the list is stale (a shop was added or renamed)
            FillShopLookups();
    }
}

void DownloadSlice::SpeedButton9Click()
{
    // Cleared before the write and raised again if the write fails, so text that did not reach the
    // table still counts as changed.
    SenderChanged = 0;
    if (!ADOTable1.active() || ADOTable1.isEmpty())
        return;
    ADOTable1.edit();
    ADOTable1.setValue("姓名", Edit1->text());
    ADOTable1.setValue("单位名称", Edit2->text());
    ADOTable1.setValue("地址", Edit3->text());
    ADOTable1.setValue("固话", Edit4->text());
    ADOTable1.setValue("邮编", Edit5->text());
    ADOTable1.setValue("签名", Edit6->text());
    ADOTable1.setValue("网址", Edit7->text());
    ADOTable1.setValue("自定义1", Edit8->text());
    ADOTable1.setValue("自定义2", Edit9->text());
    ADOTable1.setValue("手机", Edit10->text());
    ADOTable1.setValue("始发地", Edit11->text());
    // 电话 is derived from the landline and the mobile with a space between them. trimmed removes
    // that space when one of the two is empty, so a mobile alone is stored without a leading
    // blank.
    ADOTable1.setValue("电话", (Edit4->text() + QLatin1Char(' ') + Edit10->text()).trimmed());
    ADOTable1.setValue("备注", Edit12->text());
    try {
        ADOTable1.post();
    } catch (const vt::db::DbError& e) {
        // Drops the pending edit so the dataset is not left in edit state. The boxes keep what was
        // typed for another try.
        ADOTable1.cancel();
        SenderChanged = 1;
        vt::ui::showMessage(e.message());
    }
}

void DownloadSlice::CheckBox83Click()
{
    // While AppliedBoxGuard is 1 a change of the box is not written to the row.
    if (AppliedBoxGuard == 1 || !ADOTable1.active() || ADOTable1.isEmpty())
        return;
    ADOTable1.edit();
    // The applied state is kept in column 密码 as "1" or "0"; on reading, anything other than "1"
    // shows as unticked.
    ADOTable1.setValue("密码", CheckBox83->isChecked() ? "1" : "0");
    try {
        ADOTable1.post();
    } catch (const vt::db::DbError& e) {
        ADOTable1.cancel();
        // The box goes back to what the row still holds.
        {
            // Without the block, setting the box back would emit toggled and start this handler
            // and its write again.
            const QSignalBlocker block(CheckBox83);
            CheckBox83->setChecked(ADOTable1.asString("密码") == "1");
        }
        vt::ui::showMessage(e.message());
    }
}

void DownloadSlice::SpeedButton32Click()
{
    // A false result ends the deletion before anything is asked.
    if (!odedit())
        return;
    // A single remaining shop is kept, and the user is told so before the confirmation question
    // would appear.
    if (ADOTable1.recordCount() == 1) {
        vt::ui::messageBox(QStringLiteral("只有一个店铺无法删除！"), QStringLiteral("提示信息"));
        return;
    }
    if (vt::ui::messageBox(QStringLiteral("确定要删除该店铺吗？"), QStringLiteral("提示信息"), vt::ui::Buttons::YesNo)
        != vt::ui::Yes)
        return;
    try {
        ADOTable1.remove();
    } catch (const vt::db::DbError& e) {
        vt::ui::showMessage(e.message());
        return;
    }
    // The rows behind the deleted one have moved up, and ShopPicked relies on entry index plus 1
    // being the row position, so the lists are refilled first. Then the row that is now current is
    // shown.
    FillShopLookups();
    DBLookupComboBox1CloseUp();
}

void DownloadSlice::SpeedButton7Click()
{
    // Created once and reused, so what was typed in the window is still there the next time it
    // opens.
    if (!Form6)
        Form6 = new TForm6(MainWindow);
    // The carrier of the current courier tab's template is chosen in the window.
    if (printingSlice()->TabControl1)
        printingSlice()->TabControl1Change();
    QString numbo, gname;
    const QString tab = printingSlice()->TabControl1 && printingSlice()->TabControl1->currentIndex() >= 0
        ? printingSlice()->TabControl1->tabText(printingSlice()->TabControl1->currentIndex())
        : QString();
    if (!tab.isEmpty() && ADOConnection2.isOpen()) {
        // A database error is not shown here: values not yet read stay empty, and the window still
        // opens.
        try {
            vt::db::Statement q(ADOConnection2, QStringLiteral("select numbo,gname from report where name=:n"));
            q.bind(":n", tab);
            if (q.next()) {
                numbo = q.asString(0);
                gname = q.asString(1);
            }
        } catch (const vt::db::DbError&) {
        }
    }
    if (!tab.isEmpty()) {
        // Template kind "KT" selects in RadioGroup4; any other value, including an empty one,
        // selects in RadioGroup3. A gname that is not in the list falls back to entry 3 or entry
        // 22. Without a current tab both groups stay as they are.
        if (numbo == QLatin1String("KT")) {
            const int i = Form6->RadioGroup4->indexOf(gname);
            Form6->RadioGroup4->setItemIndex(i >= 0 ? i : 3);
        } else {
            const int i = Form6->RadioGroup3->indexOf(gname);
            Form6->RadioGroup3->setItemIndex(i >= 0 ? i : 22);
        }
    }
    Form6->Panel5->show();
    // The sender block starts from the shop row unless something was typed in this run.
    if (Form6->Edit3->text().isEmpty() && ADOTable1.active() && !ADOTable1.isEmpty()) {
        // Edit3 alone decides: once it holds text, none of these seven fields is overwritten. Its
        // own text comes from 详址, not from the 地址 column that the sender block saves.
        Form6->Edit4->setText(ADOTable1.asString(QStringLiteral("姓名")));
        Form6->Edit3->setText(ADOTable1.asString(QStringLiteral("详址")));
        Form6->Edit6->setText(ADOTable1.asString(QStringLiteral("固话")));
        Form6->Edit5->setText(ADOTable1.asString(QStringLiteral("手机")));
        Form6->ComboBox1->setEditText(ADOTable1.asString(QStringLiteral("省")));
        Form6->ComboBox2->setEditText(ADOTable1.asString(QStringLiteral("城市")));
        Form6->ComboBox3->setEditText(ADOTable1.asString(QStringLiteral("区县")));
    }
    vt::ui::execModal(Form6);
}

void DownloadSlice::SpeedButton19Click()
{
    // Drawn here from the address as typed (saved or not); the address goes to no web service.
    // The QR window shows it; its 确定 writes qr.bmp.
    if (!Formqr)
        Formqr = new TFormqr(MainWindow);
    // The path is joined without a separator, so ProgramFolder has to end with one for the file to
    // land inside that folder.
    if (!Formqr->ShowPicture(Edit7->text(), ProgramFolder + QStringLiteral("qr.bmp")))
        vt::ui::showMessage(QStringLiteral("二维码生成失败，请检查店铺网址！"));
}

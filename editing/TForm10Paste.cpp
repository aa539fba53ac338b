// The pasted recipient text of the order-entry window: its format, the paste gesture and the
// recognition of name, phone and address into the entry fields.
#include "editing/TForm10.h"

#include "editing/EditingSlice.h"
#include "editing/Surname.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

// A paste gesture (Ctrl+V, Shift+Insert or the context menu) arms the next change.
void TForm10::Memo1KeyDown(const QKeyEvent* e)
{
    // Runs ahead of the insertion, so the flag is already up when Memo1Change sees the new text.
    // Ordinary keys leave it as it is.
    if (e->matches(QKeySequence::Paste))
        PasteArmed = 1;
}

void TForm10::Memo1MouseDown(const QMouseEvent* e)
{
    // The press comes before anything is picked from the context menu, so the flag goes up whether
    // or not Paste follows, and stays up until the next change of Memo1 takes it down.
    if (e->button() == Qt::RightButton)
        PasteArmed = 1;
}

void TForm10::SpeedButton5Click()
{
    // Cleared before the flag is set: the clearing is itself a change of Memo1 and would use the
    // flag up before the clipboard text arrives.
    Memo1->clear();
    PasteArmed = 1;
    if (const QClipboard* clip = QGuiApplication::clipboard())
        Memo1->setPlainText(clip->text());
    if (!Memo1->toPlainText().isEmpty())
        SpeedButton4->click();
}

void TForm10::RadioButton1Click()
{
    Label13->setText(QStringLiteral("省市区县乡镇街道具体地址 收件人 电话"));
    // SpeedButton4Click reads the radio buttons themselves; f10rd is the copy of the choice held
    // on the slice. A new format needs the hint, this value and the selection there kept in step.
    editingSlice()->f10rd = vt::editing::RecipientOnly;
}

void TForm10::RadioButton2Click()
{
    Label13->setText(QStringLiteral("商品名称\n姓名电话省市区县乡镇街道具体地址"));
    editingSlice()->f10rd = vt::editing::GoodsFirst;
}

void TForm10::RadioButton3Click()
{
    Label13->setText(QStringLiteral("姓名电话省市区县乡镇街道具体地址\n商品名称"));
    editingSlice()->f10rd = vt::editing::GoodsLast;
}

void TForm10::Memo1Change()
{
    if (PasteArmed != 1)
        return;
    // Taken down at once, so one gesture captures one change and later typing leaves PastedText
    // alone.
    PasteArmed = 0;
    PastedText = Memo1->toPlainText();
    PastedText.remove(QLatin1Char('\r'));
}

// Builds the region index on the first call and hands out the same one afterwards. The reference
// belongs to the window; a later call that finds the index empty replaces it, so do not store it.
const vt::editing::RegionIndex& TForm10::Regions()
{
    // Read again while the table is still empty.
    if (!regions_ || regions_->rows().isEmpty()) {
        QList<vt::editing::RegionRow> rows;
        try {
            vt::db::Statement q(*Db(), QStringLiteral("select 省份, 城市, 地区 from code order by rowid"));
            while (q.next())
                rows.append({q.asString(0).trimmed(), q.asString(1).trimmed(), q.asString(2).trimmed()});
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
        }
        regions_ = std::make_unique<vt::editing::RegionIndex>(rows);
    }
    return *regions_;
}

const vt::editing::SurnameDictionary* TForm10::Surnames()
{
    // The file name is joined on directly, so ProgramFolder has to end with its separator. Callers
    // take a null result as a missing file.
    return vt::editing::SurnameDictionary::load(editingSlice()->ProgramFolder + QStringLiteral("nav.dc"));
}

// Picks a name out of the given text. An empty result can also mean that the dictionary was
// missing, in which case the user has already been told.
QString TForm10::rname(const QString& window)
{
    const vt::editing::SurnameDictionary* d = Surnames();
    if (!d) {
        vt::ui::showMessage(QStringLiteral("文件缺失，请重新安装程序！"));
        return QString();
    }
    return vt::editing::pickName(window, *d);
}

void TForm10::SetAddressFields(const vt::editing::AddressParts& a)
{
    // Province first: its change handler clears city and district.
    ComboBox1->setEditText(a.province);
    // City before district for the same reason: ComboBox2Change blanks ComboBox3, so a district
    // set earlier would be lost.
    ComboBox2->setEditText(a.city);
    ComboBox3->setEditText(a.district);
    Edit11->setText(a.town);
    Edit9->setText(a.detail);
}

void TForm10::addr(const QString& text)
{
    SetAddressFields(vt::editing::completeAddress(text, Regions()));
}

void TForm10::ShowRecognition(const vt::editing::Recognition& r)
{
    // A postcode goes with the order when it is stored; an ID-card number to the remark.
    PastedPostcode = r.postcode;
    // The contains test keeps a second recognition of the same text from adding the number twice.
    // Trimming the joined text removes the leading space when the remark was empty.
    if (!r.idNumber.isEmpty() && !Edit19->text().contains(r.idNumber))
        Edit19->setText((Edit19->text().trimmed() + QLatin1Char(' ') + r.idNumber).trimmed());
    // Sender fields change only when the text names a sender. The phone goes in last, and
    // Edit7Change may then select the stored sender with that phone.
    if (r.hasSender) {
        ComboBox4->setEditText(r.senderName);
        Edit7->setText(r.senderPhone);
    }
    // From here the recipient fields are overwritten even with empty values, so nothing of the
    // previous recipient is left among the new ones.
    Edit13->setText(r.mobile);
    Edit14->setText(r.phone);
    Edit5->setText(r.name);
    SetAddressFields(r.address);
    // What fits no field is shown, never dropped in silence.
    if (!r.leftOut.isEmpty())
        vt::ui::showMessage(QStringLiteral("以下内容未填入，请核实：%1").arg(r.leftOut));
}

void TForm10::radaddr3(const QString& text)
{
    // Recognition runs without the dictionary too; the message appears only if no name was found
    // either. The format is fixed here, whatever radio button is set, and goods fields are not
    // touched.
    const vt::editing::SurnameDictionary* d = Surnames();
    const vt::editing::Recognition r =
        vt::editing::RecipientRecognizer(Regions(), d).recognize(text, vt::editing::RecipientOnly);
    if (!d && r.name.isEmpty())
        vt::ui::showMessage(QStringLiteral("文件缺失，请重新安装程序！"));
    ShowRecognition(r);
}

void TForm10::SpeedButton4Click()
{
    // With nothing to recognise the click becomes a paste: SpeedButton5 fetches the clipboard and
    // presses this button again once there is text, so this call ends here.
    if (Memo1->toPlainText().trimmed().isEmpty()) {
        SpeedButton5->click();
        return;
    }
    EntryChanged = 1;
    // FillRegionList leaves a filled list alone, so the old lists must go before a new address is
    // entered.
    ClearRegionList(ComboBox2);
    ClearRegionList(ComboBox3);
    const int format = RadioButton2->isChecked() ? vt::editing::GoodsFirst
                       : RadioButton3->isChecked() ? vt::editing::GoodsLast
                                                   : vt::editing::RecipientOnly;
    PastedText = Memo1->toPlainText().trimmed();
    RecognitionRetries = 0;
    const vt::editing::SurnameDictionary* d = Surnames();
    const vt::editing::Recognition r = vt::editing::RecipientRecognizer(Regions(), d).recognize(PastedText, format);
    if (r.hasGoods) {
        ComboBox5->setEditText(r.goodsName);
        if (r.hasProps) {
            Edit15->setText(r.goodsProps);
            Edit3->setText(r.goodsQuantity);
        }
        // A negative row means there is no goods line to carry the title; the name then stands in
        // ComboBox5 alone.
        const int row = CurrentItemRow();
        if (row >= 0) {
            ItemSync = 1;
            MemTableEh1->row(row).title = ComboBox5->currentText();
            MemTableEh1->rowChanged(row);
            ItemSync = 0;
        }
    }
    if (!d && r.name.isEmpty())
        vt::ui::showMessage(QStringLiteral("文件缺失，请重新安装程序！"));
    ShowRecognition(r);

    // The fields checked against the region table once more.
    vt::editing::AddressParts f{ComboBox1->currentText(), ComboBox2->currentText(), ComboBox3->currentText(),
                                Edit11->text(), Edit9->text()};
    // Works on what the fields hold after their change handlers have run, not on the recognised
    // address. The parts are written back before the messages appear, so the user reads them
    // beside the resulting fields.
    const QStringList messages = vt::editing::checkRegions(f, Regions());
    SetAddressFields(f);
    for (const QString& m : messages)
        vt::ui::showMessage(m);
}

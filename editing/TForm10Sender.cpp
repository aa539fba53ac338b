// The sender list of the order-entry window: senders kept by phone in `sendn`.
#include "editing/TForm10.h"

#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QLineEdit>

// Stores a sender under the phone, renaming the entry if the phone is already there. True means an
// existing entry was renamed; a new entry, a closed list and a database error all give false.
bool TForm10::RememberSender(const QString& phone, const QString& name)
{
    if (!ADOQuery2.active())
        return false;
    try {
        if (ADOQuery2.locate(QStringLiteral("sendphone"), phone)) {
            const int row = ADOQuery2.recNo();
            ADOQuery2.edit();
            ADOQuery2.setValue(QStringLiteral("sendname"), name);
            ADOQuery2.post();
            // Records count from 1 and box entries from 0, so record 3 is entry 2. The box must
            // keep the record order for this to hold.
            ComboBox4->setItemText(row - 1, name);
            ComboBox4->setCurrentIndex(row - 1);
            return true;
        }
        ADOQuery2.append();
        ADOQuery2.setValue(QStringLiteral("sendphone"), phone);
        ADOQuery2.setValue(QStringLiteral("sendname"), name);
        ADOQuery2.post();
        ComboBox4->addItem(name);
    } catch (const vt::db::DbError& e) {
        // Drops the half-made edit or append so that it is not left pending.
        ADOQuery2.cancel();
        vt::ui::showError(e.message());
    }
    return false;
}

void TForm10::ComboBox4CloseUp(int index)
{
    if (index < 0 || !ADOQuery2.moveTo(index + 1))
        return;
    // Tells Edit7Change that the phone comes from a pick, so it does not search the list again and
    // move the selection.
    SenderPicking = 1;
    Edit7->setText(ADOQuery2.asString(QStringLiteral("sendphone")));
    SenderPicking = 0;
}

void TForm10::Edit7Change()
{
    EntryChanged = 1;
    if (SenderPicking != 1 && ADOQuery2.active()
        && ADOQuery2.locate(QStringLiteral("sendphone"), Edit7->text().trimmed()))
        ComboBox4->setCurrentIndex(ADOQuery2.recNo() - 1);
    SenderPicking = 0;
}

void TForm10::SpeedButton15Click()
{
    const QString phone = Edit7->text().trimmed(), name = ComboBox4->currentText().trimmed();
    if (phone.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("请输入电话号码！"));
        return;
    }
    if (name.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("请输入发件人！"));
        return;
    }
    // True here means the phone was known and its name has just been replaced.
    if (RememberSender(phone, name))
        vt::ui::showMessage(QStringLiteral("电话号码已存在！"));
}

void TForm10::SpeedButton16Click()
{
    if (!ADOQuery2.active())
        return;
    const QString typed = ComboBox4->currentText(), name = typed.trimmed();
    try {
        // A name stored with spaces around it is first rewritten trimmed, so the search below,
        // which uses the trimmed name, can find it.
        if (ADOQuery2.locate(QStringLiteral("sendname"), typed)) {
            ADOQuery2.edit();
            ADOQuery2.setValue(QStringLiteral("sendname"), name);
            ADOQuery2.post();
        }
        if (!ADOQuery2.locate(QStringLiteral("sendname"), name))
            return;
        // Read before the removal, after which the dataset stands on another record.
        const int row = ADOQuery2.recNo();
        ComboBox4->removeItem(row - 1);
        ADOQuery2.remove();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    SenderPicking = 1;
    // Shows the record the dataset now stands on, or blanks both fields when the last sender is
    // gone.
    if (ADOQuery2.isEmpty()) {
        ComboBox4->setCurrentIndex(-1);
        ComboBox4->setEditText(QString());
        Edit7->clear();
    } else {
        ComboBox4->setCurrentIndex(ADOQuery2.recNo() - 1);
        Edit7->setText(ADOQuery2.asString(QStringLiteral("sendphone")));
    }
    SenderPicking = 0;
}

// 快递单打印's 确定 with no printer to use: a machine without any printer is told so, one whose
// printers are all there but none is chosen is asked to choose one; nothing is printed.
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/os/PrinterQueueFake.h"
#include "platform/text/IniFile.h"
#include "printing/TForm5.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Puts one courier tab and order P1 with a waybill number into the folder, then opens the print
// dialog twice in one program run. Each pass swaps a new fake queue into Form1->Printers before
// the press, so the dialog meets that pass's printers and the sent list starts empty. Neither pass
// may mark P1 printed, so the second starts from the same order state as the first.
class NoPrinter : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "P1", "P2", 0);
        c.exec("update shou set 快递单号='YT8800123' where tid='P1'");
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 1);
        ini.writeString("sec", "item0", QStringLiteral("圆通快递"));
    }
};

TEST_F(NoPrinter, TheSellerIsToldWhetherThereIsNoneOrNoneChosen)
{
    const struct {
        const char* name;
        QStringList installed;
        QString says;
    } cases[] = {
        {"none installed", {}, QStringLiteral("本机没有安装打印机，请先在系统中添加打印机再打印！")},
        {"none chosen", {QStringLiteral("Office A4"), QStringLiteral("Thermal 1")},
         QStringLiteral("未选择打印机，请先选择打印机再打印！")},
    };
    listAroundToday();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = std::make_shared<vt::os::FakePrinterQueue>();
        queue->installed = c.installed;
        // With no system default and nothing chosen, the dialog's printer box must come up empty
        // even when two printers are installed.
        queue->systemDefault.clear();
        Form1->Printers = queue;
        Form1->DBGridEh1->setCurrentIndex(Form1->DBGridEh1->model()->index(0, 1));
        script.clear();
        // The checks inside the handler run only if the dialog opens; this flag makes a dialog
        // that never came up fail the test.
        bool shown = false;
        script.onModal("TForm5", [&](QDialog* d) {
            shown = true;
            auto* dialog = static_cast<TForm5*>(d);
            EXPECT_TRUE(dialog->ComboBox1->currentText().isEmpty()) << dialog->ComboBox1->currentText().toStdString();
            press(dialog->BitBtn2); // 确定
            return d->result();
        });
        press(Form1->SpeedButton5); // 快递单打印
        EXPECT_TRUE(shown) << messages().join('|').toStdString();
        // The script records the dialog itself as an entry, so the list is TForm5 followed by
        // exactly one message.
        EXPECT_EQ(messages(), (QStringList{QStringLiteral("TForm5"), c.says}));
        EXPECT_TRUE(queue->sent.isEmpty());
        EXPECT_FALSE(Form1->ADOConnection2.scalar("select 快单打印 from shou where tid='P1'").toBool());
    }
}

} // namespace

// The print dialog from the program as it starts, where its paths meet another machine's write or a
// landing download: 发货单打印 of an order another machine deletes while the dialog stands open says
// so as 快递单打印 does; a template another machine copies or deletes meanwhile is refused by its
// name; a cloud print batch paused while an order is in flight and resumed after a
// landing read the list again goes on with the ticked orders still to print, by key. Input goes
// through the windows as a hand gives it.
#include "FakeCloudComponent.h"
#include "tests/app/LandingShop.h"
#include "tests/support/Hand.h"

#include "platform/os/PrinterQueueFake.h"
#include "printing/CloudPrintClient.h"
#include "printing/TForm5.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

using vt::test::FakeComponent;
using vt::test::waitUntil;

class PrintDialogOnItsOrder : public vt::test::LandingShop {
protected:
    void SetUp() override
    {
        LandingShop::SetUp();
        if (HasFatalFailure())
            return;
        // The machine's own queues (none, or several without a default) would leave the dialog
        // without a printer.
        form->Printers = std::make_shared<vt::os::FakePrinterQueue>();
    }

    // What the windows said, the dialogs themselves left out.
    QStringList told() const
    {
        QStringList out;
        for (const vt::ui::Shown& x : script.shown())
            if (x.kind != vt::ui::Shown::Modal)
                out << x.text;
        return out;
    }
};

// The print dialog open on the order; another machine deletes it; 确定. Neither print prints, both
// say "要修改的记录已不存在。", the dialog goes and the list no longer shows the order.
TEST_F(PrintDialogOnItsOrder, AnOrderDeletedWhileTheDialogStandsOpenIsSaidGoneByBothPrints)
{
    const struct {
        const char* print;
        QToolButton* button;
        const char* tid;
    } cases[] = {
        {"快递单打印", form->SpeedButton5, "T1"},
        {"发货单打印", form->SpeedButton13, "T2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.print);
        const QString tid = QString::fromLatin1(c.tid);
        ASSERT_NO_FATAL_FAILURE(clickOrder(tid));
        bool opened = false;
        script.clear();
        script.onModal("TForm5", [&](QDialog* d) {
            opened = true;
            otherMachine(QStringLiteral("delete from shou where tid='%1'").arg(tid));
            press(Form5->BitBtn2); // 确定
            return d->result();
        });
        press(c.button);
        ASSERT_TRUE(opened) << shown();
        const QStringList said = told();
        ASSERT_EQ(said.size(), 1) << shown();
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("要修改的记录已不存在。"))) << shown();
        EXPECT_FALSE(Form5->isVisible());
        EXPECT_EQ(gridRow(tid), -1);
        EXPECT_TRUE(static_cast<vt::os::FakePrinterQueue*>(form->Printers.get())->sent.isEmpty());
    }
}

// The print dialog open on T1; another machine copies the template the print uses under the same
// key and sort, or deletes it; 确定. The library is handed the template by its key: the print is
// refused by the template's name, and nothing goes to a printer (no printer step says anything)
// or is marked printed.
TEST_F(PrintDialogOnItsOrder, ATemplateCopiedOrDeletedWhileTheDialogStandsOpenIsRefusedByName)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl1, form->CourierTabs().indexOf(QStringLiteral("圆通快递"))));
    ASSERT_EQ(form->SelectedCourierCaption(), QStringLiteral("圆通快递"));
    const QString copy = QStringLiteral(
        "insert into report (name,[group],id,[index],sort,gname,code,numbo,visible,默认) "
        "select name,[group],id,[index],sort,gname,code,numbo,visible,默认 from report where id='%1'");
    const QString remove = QStringLiteral("delete from report where id='%1'");
    const struct {
        const char* print;
        QToolButton* button;
        const char* templateId;
        const char* mark;
        QString meanwhile;
        QString said;
    } cases[] = {
        {"快递单打印", form->SpeedButton5, "1", "快单打印", copy,
         QStringLiteral("模版“圆通快递”有两个编号相同的副本，可能已在另一台电脑上复制，无法确定用哪一个，未打印。")},
        {"快递单打印", form->SpeedButton5, "1", "快单打印", remove,
         QStringLiteral("模版“圆通快递”已不存在，可能已在另一台电脑上删除，未打印。")},
        {"发货单打印", form->SpeedButton13, "3", "货单打印", copy,
         QStringLiteral("模版“发货单”有两个编号相同的副本，可能已在另一台电脑上复制，无法确定用哪一个，未打印。")},
        {"发货单打印", form->SpeedButton13, "3", "货单打印", remove,
         QStringLiteral("模版“发货单”已不存在，可能已在另一台电脑上删除，未打印。")},
    };
    // The library's own message boxes (not the program's to script), each read and closed as it
    // comes: a print that went on would stop at the library's printer step here.
    QStringList libraryBoxes;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                libraryBoxes << box->text();
                box->done(QMessageBox::Ok);
            }
    });
    closer.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.print) + " " + c.meanwhile.left(6).toStdString());
        libraryBoxes.clear();
        ASSERT_NO_FATAL_FAILURE(clickOrder(QStringLiteral("T1")));
        bool opened = false;
        script.clear();
        script.onModal("TForm5", [&](QDialog* d) {
            opened = true;
            otherMachine(c.meanwhile.arg(QString::fromLatin1(c.templateId)));
            press(Form5->BitBtn2); // 确定
            return d->result();
        });
        press(c.button);
        ASSERT_TRUE(opened) << shown();
        EXPECT_EQ(told(), QStringList{c.said}) << shown();
        EXPECT_EQ(libraryBoxes, QStringList());
        EXPECT_FALSE(Form5->isVisible());
        EXPECT_EQ(shou(c.mark, QStringLiteral("T1")), QStringLiteral("0")) << c.mark;
        EXPECT_TRUE(static_cast<vt::os::FakePrinterQueue*>(form->Printers.get())->sent.isEmpty());
    }
}

// The stored orders on the cloud template 顺丰菜鸟 (its carrier the shop's, so no account is
// asked for), listed on the 未打印 tab, and a fake print component that reports a print rendered
// when the test says so.
class CloudBatchOnItsOrders : public PrintDialogOnItsOrder {
protected:
    void prepareFolder() override
    {
        LandingShop::prepareFolder();
        if (HasFatalFailure())
            return;
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 3);
        ini.writeString("sec", "item2", QStringLiteral("顺丰菜鸟"));
        ini.writeInteger("cloudprint", "port", component.port());
        ini.writeString("cloudprint", "folder", pf.path() + "cn/CNPrintClient");
        ini.writeString("cloudprint", "host", "cloudprint.example");
        ini.writeInteger("cloudprint", "timeout", 600);
        QDir().mkpath(pf.path() + "cn/output");
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("insert into report (name,[group],id,[index],sort,gname,code,did,numbo,visible,默认) "
               "values ('顺丰菜鸟','热敏','cn7',-1,7,'顺丰菜鸟','ZTO','101','',-1,false)");
    }

    void SetUp() override
    {
        component.render = FakeComponent::Render::Manual;
        PrintDialogOnItsOrder::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl1, form->CourierTabs().indexOf(QStringLiteral("顺丰菜鸟"))));
        ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, QStringLiteral("未打印")));
    }

    void tick(const QStringList& tids)
    {
        form->ADOConnection2.exec("update shou set gid=0");
        for (const QString& t : tids)
            form->ADOConnection2.exec("update shou set gid=1 where tid=:t", {{":t", t}});
        press(form->SpeedButton22); // 查询
    }
    bool printed(const QString& tid)
    {
        return form->ADOConnection2.scalar("select 快单打印 from shou where tid=:t", {{":t", tid}}).toBool();
    }
    // The numbers of every print sent, in order.
    QStringList sentNumbers() const
    {
        QStringList out;
        for (const QJsonObject& t : component.prints())
            out << FakeComponent::documents(t);
        return out;
    }

    // T1 and T2 ticked, T2 first in the list, and a download started whose list waits. 快递单打印,
    // 确定: T2 goes out; 暂停 while it is in flight; T2 is rendered and marked printed; `meanwhile`
    // (another machine's write); the download lands and reads the list again, which no longer
    // shows T2 (printed); 继续; the batch runs to its end and the dialog is closed.
    void runPausedBatchOverALanding(const QString& meanwhile, bool secondSent)
    {
        ASSERT_NO_FATAL_FAILURE(tick({"T1", "T2"}));
        ASSERT_LT(gridRow("T2"), gridRow("T1"));
        ASSERT_NO_FATAL_FAILURE(pressDownload());
        script.clear();
        bool opened = false;
        script.onModal("TForm5", [&](QDialog* d) {
            opened = true;
            press(Form5->BitBtn2); // 确定
            EXPECT_TRUE(waitUntil([&] { return component.prints().size() == 1; })) << shown();
            press(Form5->BitBtn2); // 暂停
            EXPECT_EQ(Form5->BitBtn2->text(), QStringLiteral("继续"));
            component.notify(component.lastTask());
            EXPECT_TRUE(waitUntil([&] { return printed("T2"); }));
            if (!meanwhile.isEmpty())
                otherMachine(meanwhile);
            land();
            EXPECT_EQ(gridRow("T2"), -1);
            press(Form5->BitBtn2); // 继续
            if (secondSent) {
                EXPECT_TRUE(waitUntil([&] {
                    return component.prints().size() == 2 || Form5->BitBtn1->text() == QStringLiteral("完成");
                }));
                EXPECT_EQ(component.prints().size(), 2) << shown();
                component.notify(component.lastTask());
            }
            EXPECT_TRUE(waitUntil([&] { return Form5->BitBtn1->text() == QStringLiteral("完成"); })) << shown();
            press(Form5->SpeedButton4); // close
            return d->result();
        });
        press(form->SpeedButton5); // 快递单打印
        ASSERT_TRUE(opened) << shown();
    }

    FakeComponent component;
};

// The resumed batch goes on with T1, the ticked order still to print, found by its key in the
// list read again: T1 prints and nothing is said.
TEST_F(CloudBatchOnItsOrders, AResumedBatchGoesOnWithTheTickedOrdersStillToPrint)
{
    ASSERT_NO_FATAL_FAILURE(runPausedBatchOverALanding(QString(), true));
    EXPECT_EQ(sentNumbers(), (QStringList{"YD-T2", "YD-T1"}));
    EXPECT_EQ(told(), QStringList());
    EXPECT_TRUE(printed("T2"));
    EXPECT_TRUE(printed("T1"));
}

// Another machine deletes T1 before the landing: the resumed batch passes it over, ends, and names
// it.
TEST_F(CloudBatchOnItsOrders, AnOrderGoneFromTheListIsPassedOverAndNamed)
{
    ASSERT_NO_FATAL_FAILURE(runPausedBatchOverALanding(QStringLiteral("delete from shou where tid='T1'"), false));
    EXPECT_EQ(sentNumbers(), QStringList{"YD-T2"});
    EXPECT_EQ(told(), QStringList{QStringLiteral("订单T1在等待期间已不在列表中，未打印。")});
    EXPECT_TRUE(printed("T2"));
}

} // namespace

// 发货单打印 and 快递单打印 of ticked orders as the seller sees them: the marks the printing library
// writes take effect in the list after a batch, the parcel chooser closes by hand, and a list that
// cannot be read when 快递单打印 counts the ticked orders is told instead of opening nothing.
#include "TemplateFixture.h"
#include "tests/support/ListSettle.h"
#include "platform/db/Database.h"
#include "platform/os/PrinterQueueFake.h"
#include "platform/text/IniFile.h"
#include "printing/TForm28.h"
#include "printing/TForm5.h"
#include "tests/support/Hand.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QHostAddress>
#include <QTest>
#include <QToolButton>
#include <QWebSocketServer>

namespace {

using vt::test::TemplateFixture;

vt::db::Connection* g_library = nullptr;
bool g_printed = false;

// The printing library: prints the batch and marks its orders through its own connection.
int markingTaskKeys(int kind, const char*, const char*, const char*, int, int)
{
    g_printed = true;
    if (kind == 26 && g_library)
        g_library->exec("update shou set 货单打印=true where gid=1");
    return 1;
}
int positionTaskKeysForMarks(int, int, const char*, const char*, int, int) { return 0; }

class PrintMarksShown : public TemplateFixture {
protected:
    QStringList storedCommon() const override { return {"圆通快递", "顺丰菜鸟"}; }

    void SetUp() override
    {
        TemplateFixture::SetUp();
        ASSERT_TRUE(library.open(folder.file("order.dba")));
        g_library = &library;
        form->TaskKeys = positionTaskKeysForMarks;
        form->TaskKeysById = markingTaskKeys;
        form->Printers = std::make_shared<vt::os::FakePrinterQueue>();
        QDir().mkpath(folder.path() + "rept");
        for (const char* id : {"1", "20", "21", "5"}) {
            QFile f(folder.path() + "rept/" + id + ".rmf");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        form->ADOConnection2.exec("update shou set outb=0,货单打印=false,gid=0");
        form->OpenGridTable();
        vt::test::settleOrderList();
    }
    void TearDown() override
    {
        g_library = nullptr;
        TemplateFixture::TearDown();
    }
    void tick(const QStringList& tids)
    {
        for (const QString& t : tids)
            form->ADOConnection2.exec("update shou set gid=1 where tid=:t and orderno=1", {{":t", t}});
        form->OpenGridTable();
        vt::test::settleOrderList();
    }
    vt::db::Connection library;
};

// On the 未打印 tab of delivery notes, the orders of a batch leave the list once printed.
TEST_F(PrintMarksShown, ABatchOfDeliveryNotesLeavesTheUnprintedTab)
{
    selectCourier("圆通快递");
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl5, 0)); // 发货单: 未打印
    tick({"A1", "M1"});
    ASSERT_GE(gridRow("A1"), 0);
    ASSERT_GE(gridRow("M1"), 0);
    ASSERT_NO_FATAL_FAILURE(pressOrder("A1"));
    g_printed = false;
    vt::ui::Script script;
    pressButton(form->SpeedButton13); // 发货单打印
    ASSERT_TRUE(g_printed) << script.texts().join('|').toStdString();
    EXPECT_EQ(gridRow("A1"), -1);
    EXPECT_EQ(gridRow("M1"), -1);
}

// The chooser of a several-parcel order's number, closed with its × or with Esc: it goes and
// nothing is printed.
enum class CloseBy { Cross, Escape };

class ParcelChooserClosed : public PrintMarksShown, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(ParcelChooserClosed, GoesAndPrintsNothing)
{
    form->ADOConnection2.exec("update shou set 重量=3,快递单号='YT1 YT2 YT3' where tid='A1'");
    form->OpenGridTable();
    vt::test::settleOrderList();
    selectCourier("圆通快递");
    ASSERT_NO_FATAL_FAILURE(pressOrder("A1"));
    g_printed = false;
    vt::ui::Script script;
    pressButton(form->SpeedButton5); // 快递单打印
    ASSERT_TRUE(Form28 && Form28->isVisible());
    ASSERT_EQ(Form28->ComboBox1->currentText(), "全部");
    if (GetParam() == CloseBy::Cross) {
        pressButton(Form28->SpeedButton4);
    } else {
        Form28->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form28));
        vt::test::key(Form28, Qt::Key_Escape);
    }
    EXPECT_FALSE(Form28->isVisible());
    EXPECT_FALSE(g_printed);
    for (const vt::ui::Shown& x : script.shown())
        EXPECT_NE(x.text, "TForm5");
}

INSTANTIATE_TEST_SUITE_P(ByHand, ParcelChooserClosed, ::testing::Values(CloseBy::Cross, CloseBy::Escape));

// Another writer holds the database from the moment the print component is reached until the
// press is over: the count of ticked orders cannot be read, and the seller is told so.
TEST_F(PrintMarksShown, ATickedCountThatCannotBeReadIsTold)
{
    QWebSocketServer component(QStringLiteral("CAINIAO"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(component.listen(QHostAddress::LocalHost, 0));
    vt::db::Connection other;
    ASSERT_TRUE(other.open(folder.file("order.dba")));
    bool held = false;
    QObject::connect(&component, &QWebSocketServer::newConnection, [&] {
        component.nextPendingConnection();
        if (!held) {
            other.execNative("begin exclusive");
            held = true;
        }
    });
    vt::text::IniFile ini(folder.file("vsxut.dba"));
    ini.writeInteger("cloudprint", "port", component.serverPort());
    ini.writeString("cloudprint", "folder", folder.path() + "cn/CNPrintClient");
    ini.writeInteger("cloudprint", "timeout", 30);
    QDir().mkpath(folder.path() + "cn/output/p");
    form->ADOConnection2.exec("update report set did='101',code='SF' where id='cn7'");
    form->ADOTable1.requery();
    Form2->ReloadKeepingPosition();
    tick({"A1", "M1"});
    selectCourier("顺丰菜鸟");

    vt::ui::Script script;
    pressButton(form->SpeedButton5); // 快递单打印
    if (held)
        other.execNative("rollback");

    ASSERT_TRUE(held) << "the print component was never reached";
    QStringList errors;
    bool dialog = false;
    for (const vt::ui::Shown& x : script.shown()) {
        if (x.kind == vt::ui::Shown::Error)
            errors << x.text;
        dialog = dialog || (x.kind == vt::ui::Shown::Modal && x.text == "TForm5");
    }
    EXPECT_FALSE(dialog);
    ASSERT_EQ(errors.size(), 1) << script.texts().join('|').toStdString();
    // what failed, then why
    EXPECT_TRUE(errors[0].contains("未能打印")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("数据库正被其他程序使用")) << errors[0].toStdString();
}

} // namespace

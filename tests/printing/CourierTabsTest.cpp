// Courier tabs on the order page: the template and route a tab selects, typed waybill numbers,
// 获取单号 on a pre-printed form, and the default delivery note.
#include "TemplateFixture.h"
#include "printing/TemplateRows.h"
#include "tests/support/OrderGrid.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

namespace {

using vt::test::TemplateFixture;

class CourierTabs : public TemplateFixture {
protected:
    QStringList storedCommon() const override
    {
        return {"圆通快递", "电子面单", "中通热敏", "韵达热敏", "申通O'Brien"};
    }
    void typeNumber(int row, const QString& number)
    {
        const QModelIndex cell = form->DBGridEh1->model()->index(row, vt::test::gridColumn(*form, "快递单号"));
        EXPECT_TRUE(form->DBGridEh1->model()->flags(cell) & Qt::ItemIsEditable);
        EXPECT_TRUE(form->DBGridEh1->model()->setData(cell, number));
    }
};

TEST_F(CourierTabs, ATabSelectsItsTemplateAndRoute)
{
    struct Case { const char* tab; const char* numbo; const char* shopType; int kind; };
    const Case cases[] = {
        {"电子面单", "", "TB", 1},      // platform service through the relay
        {"电子面单", "", "OT", 2},      // empty route mark in a gateway shop
        {"韵达热敏", "OT", "TB", 2},
        {"中通热敏", "KT", "OT", 3},
        {"电子面单", "XT", "OT", 1},    // a mark with a T in it is no route of its own
        {"电子面单", "kt", "TB", 1},    // marks compare exactly
        {"圆通快递", "", "OT", 1},      // a pre-printed form keeps the last thermal route
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " numbo " + c.numbo + " shop " + c.shopType);
        form->ADOConnection2.exec("update report set numbo=:n where name=:name and group='热敏'",
                                  {{":n", QString::fromUtf8(c.numbo)}, {":name", QString::fromUtf8(c.tab)}});
        form->ADOConnection2.exec("update tuser set type=:t", {{":t", QString::fromUtf8(c.shopType)}});
        form->ADOTable1.requery();
        Form2->ReloadKeepingPosition();
        selectCourier(QString::fromUtf8(c.tab));
        EXPECT_EQ(form->WaybillApiKind, c.kind);
        EXPECT_EQ(currentTemplate(), QString::fromUtf8(c.tab));
        EXPECT_EQ(Form2->Edit1->text(), QString::fromUtf8(c.tab));
        EXPECT_EQ(Form2->ADOQuery1.recNo(), Form2->MemTableEh1->recNo());
        EXPECT_EQ(Form2->ADOQuery1.asString("name"), QString::fromUtf8(c.tab));
    }
    EXPECT_EQ(vt::printing::waybillApiKind(false, "OT", "OT", 7), 7);
}

TEST_F(CourierTabs, ATabWithoutATemplateChangesNothing)
{
    selectCourier("中通热敏");
    const int kind = form->WaybillApiKind;
    form->SetCourierTabs({"圆通快递", "不存在的模板"});
    selectCourier("不存在的模板");
    EXPECT_EQ(currentTemplate(), "中通热敏");
    EXPECT_EQ(form->WaybillApiKind, kind);
}

TEST_F(CourierTabs, TypedNumberIsStoredWithTheCourierTab)
{
    selectCourier("圆通快递");
    const int a1 = gridRow("A1");
    ASSERT_NO_FATAL_FAILURE(pressOrder("A1"));
    EXPECT_TRUE(vt::test::gridReadOnly(*form));
    vt::test::pickOrderMenu(form, "N18");
    EXPECT_EQ(form->ManualNumberEntry, 1);
    EXPECT_FALSE(vt::test::gridReadOnly(*form));
    EXPECT_EQ(form->DBGridEh1->currentIndex().column(), vt::test::gridColumn(*form, "快递单号"));
    // Only the number (and the tick and last columns) can be edited.
    EXPECT_FALSE(form->DBGridEh1->model()->flags(form->DBGridEh1->model()->index(a1, vt::test::gridColumn(*form, "姓名"))) & Qt::ItemIsEditable);
    typeNumber(a1, "YT'0001--");
    EXPECT_EQ(shou("快递单号", "A1").toString(), "YT'0001--");
    EXPECT_EQ(shou("快递", "A1").toString(), "圆通快递");
    EXPECT_EQ(form->WaybillNumberTyped, 0);

    // A thermal tab ends the entry and locks the grid; the entry is then refused.
    selectCourier("中通热敏");
    EXPECT_EQ(form->ManualNumberEntry, 0);
    EXPECT_TRUE(vt::test::gridReadOnly(*form));
    vt::ui::Script script;
    vt::test::pickOrderMenu(form, "N18");
    EXPECT_EQ(script.texts(), QStringList{"电子面单单号不可修改！"});
    EXPECT_TRUE(vt::test::gridReadOnly(*form));

    // 禁止修改 ends a running entry.
    selectCourier("申通O'Brien");
    vt::test::pickOrderMenu(form, "N18");
    EXPECT_FALSE(vt::test::gridReadOnly(*form));
    vt::test::pickOrderMenu(form, "N21");
    EXPECT_TRUE(vt::test::gridReadOnly(*form));
    EXPECT_EQ(form->ManualNumberEntry, 0);
}

class NoCourierTabs : public TemplateFixture {
protected:
    QStringList storedCommon() const override { return {}; }
};

TEST_F(NoCourierTabs, TypedNumberIsStoredWithoutACourierTab)
{
    // Without tabs the cursor stays on the last row, a pre-printed form.
    ASSERT_EQ(Form2->MemTableEh1->asString("group"), "多打");
    const int m1 = gridRow("M1");
    ASSERT_NO_FATAL_FAILURE(pressOrder("M1"));
    vt::test::pickOrderMenu(form, "N18");
    ASSERT_FALSE(vt::test::gridReadOnly(*form));
    const QModelIndex cell = form->DBGridEh1->model()->index(m1, vt::test::gridColumn(*form, "快递单号"));
    EXPECT_TRUE(form->DBGridEh1->model()->setData(cell, "5'--"));
    EXPECT_EQ(shou("快递单号", "M1").toString(), "5'--");
    EXPECT_EQ(shou("快递", "M1").toString(), "");
    // The merged order's further row locks the grid.
    ASSERT_NO_FATAL_FAILURE(pressOrder("M1", 2));
    EXPECT_TRUE(vt::test::gridReadOnly(*form));
}

TEST_F(CourierTabs, GetNumberMovesTheTemplateNumberOn)
{
    selectCourier("申通O'Brien");
    const QString want[] = {"ST00000013", "ST00000014"};
    const char* tids[] = {"A1", "M1"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(pressOrder(tids[i]));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(form, "N4")); // 获取单号
        EXPECT_EQ(shou("快递单号", tids[i]).toString(), want[i]);
        EXPECT_EQ(shou("快递", tids[i]).toString(), "申通O'Brien");
        // The list shows the number, and the commands that read it from the list find it.
        EXPECT_EQ(form->GridValue(gridRow(tids[i]) + 1, "快递单号").toString(), want[i]);
        EXPECT_EQ(form->orders().valueOf(shou("id", tids[i]).toLongLong(), "快递单号").toString(), want[i]);
    }
    EXPECT_EQ(reportValue("numbo", "申通O'Brien").toString(), "ST00000014");
    EXPECT_EQ(Form2->MemTableEh1->asString("numbo"), "ST00000014");

    // A form never printed has no number to follow.
    selectCourier("圆通快递");
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(form, "N4"));
    EXPECT_EQ(script.texts(), QStringList{"该类型面单未曾打印，普通面单只能从历史单号中自动获取！"});

    struct Case { const char* from; const char* next; bool ok; };
    const Case cases[] = {
        {"ST00000012", "ST00000013", true}, {"AB00000999", "AB00001000", true}, {"12345", "12346", true},
        {"X99999999", "X100000000", true},  {"YT12AB", "", false},              {"", "", false},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(vt::printing::nextWaybillNumber(c.from, 1, &ok), QString::fromUtf8(c.next)) << c.from;
        EXPECT_EQ(ok, c.ok) << c.from;
    }
}

// Another machine writes a number onto A1 after the list was read: 获取单号 writes over no number
// it did not show. A1 keeps that number, the template's number does not move on, and A1 is named.
TEST_F(CourierTabs, GetNumberWritesOverNoNumberAnotherMachineWroteMeanwhile)
{
    selectCourier("申通O'Brien");
    ASSERT_NO_FATAL_FAILURE(pressOrder("A1"));
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(folder.file("order.dba")));
        other.exec("update shou set 快递单号='YD-X' where tid='A1'");
    }
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(form, "N4")); // 获取单号
    EXPECT_EQ(shou("快递单号", "A1").toString().toStdString(), "YD-X");
    EXPECT_EQ(reportValue("numbo", "申通O'Brien").toString().toStdString(), "ST00000012");
    ASSERT_EQ(script.texts().size(), 1) << script.texts().join('|').toStdString();
    EXPECT_TRUE(script.texts()[0].startsWith("订单A1")) << script.texts()[0].toStdString();
}

TEST_F(CourierTabs, ExactlyOneDefaultDeliveryNoteAfterAnySequence)
{
    ASSERT_TRUE(Form4->OpenAtDefault());
    showWindow(Form4);
    EXPECT_EQ(Form4->ADOQuery1->asString("name"), "发货单");
    struct Step { const char* row; int column; const char* def; };
    const Step steps[] = {
        {"发货单二", -1, "发货单二"},  // 设为默认
        {"发货单二", -1, "发货单二"},  // again: still the only one
        {"发货单三", 0, "发货单二"},   // a click in the name column changes nothing
        {"发货单三", 1, "发货单三"},   // a click in the 默认 column
        {"发货单", -1, "发货单"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.row) + " " + std::to_string(s.column));
        ASSERT_TRUE(Form4->ADOQuery1->locate("name", QString::fromUtf8(s.row)));
        if (s.column < 0)
            pressButton(Form4->SpeedButton3);
        else
            vt::test::pressRow(Form4->DBGridEh2, Form4->ADOQuery1->recNo() - 1, s.column);
        EXPECT_EQ(Form4->ADOQuery1->asString("name"), QString::fromUtf8(s.row));
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from report where group='发货单' and 默认=true").toInt(), 1);
        EXPECT_EQ(form->ADOConnection2.scalar("select name from report where group='发货单' and 默认=true").toString(),
                  QString::fromUtf8(s.def));
    }
    // 发货单设置 opens the window on the default row.
    Form4->close();
    Form4->ADOQuery1->first();
    pressButton(form->SpeedButton20);
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form4->ADOQuery1->asString("name"), "发货单");
}

TEST_F(CourierTabs, NoDefaultLeavesTheCurrentRowAndTheRightClickDesignsIt)
{
    form->ADOConnection2.exec("update report set 默认=false");
    static QList<int> kinds;
    kinds.clear();
    form->TaskKeys = [](int, int, const char*, const char*, int, int) { return 0; };
    form->TaskKeysById = [](int kind, const char*, const char*, const char*, int, int) {
        kinds << kind;
        return 1;
    };
    ASSERT_TRUE(Form4->OpenAtDefault());
    Form4->ADOQuery1->locate("name", "发货单三");
    // 发货单预览: the left button previews (25), the right button designs (24).
    pressButton(form->SpeedButton14);
    EXPECT_EQ(kinds, QList<int>{25});
    kinds.clear();
    vt::test::press(form->SpeedButton14, QPoint(-1, -1), Qt::RightButton);
    EXPECT_EQ(kinds, QList<int>{24});
    EXPECT_EQ(Form4->ADOQuery1->asString("name"), "发货单三");
}

} // namespace

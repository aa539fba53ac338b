// The order-entry window from the keyboard: where the keyboard is when 订单录入 opens it, the
// boxes Tab and Shift+Tab walk through, the pasted-text box included, and what Esc closes.
#include "app/TForm1.h"
#include "editing/TForm10.h"
#include "platform/db/Database.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/BareScreen.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using vt::test::press;

namespace {

class EntryKeyboard : public vt::test::ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        press(Form1->SpeedButton1);  // 订单处理
        press(Form1->SpeedButton58); // 订单录入
        ASSERT_TRUE(Form10 && Form10->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form10->windowHandle()));
        ASSERT_TRUE(vt::test::waitUntil([] { return QApplication::activeWindow() == Form10; }));
    }

    // The caption of the control that has the keyboard: its field's caption, or "?" and its class.
    static QString holder()
    {
        QWidget* f = QApplication::focusWidget();
        if (!f)
            return QStringLiteral("(none)");
        TForm10* w = Form10;
        const std::pair<QWidget*, const char*> names[] = {
            {w->Edit1, "订单编号"}, {w->Edit2, "创建时间"}, {w->Edit10, "买家ID"}, {w->Edit5, "收件人"},
            {w->Edit13, "手机"}, {w->Edit14, "固话"}, {w->ComboBox1, "省份"}, {w->ComboBox2, "城市"},
            {w->ComboBox3, "区县"}, {w->Edit11, "街道乡镇"}, {w->Edit9, "具体地址"}, {w->ComboBox5, "品名"},
            {w->Edit15, "规格"}, {w->Edit6, "编码"}, {w->Edit17, "单价"}, {w->Edit3, "数量"}, {w->Edit18, "折扣"},
            {w->Edit16, "运费"}, {w->CheckBox4, "到付"}, {w->Edit4, "实收总额"}, {w->CheckBox1, "代收货款"},
            {w->Edit19, "备注"}, {w->ComboBox4, "发件人"}, {w->SpeedButton16, "删除发件人"},
            {w->SpeedButton15, "添加发件人"}, {w->Edit7, "发件人电话"}, {w->SpeedButton12, "更多"},
            {w->SpeedButton1, "添加"}, {w->SpeedButton11, "分单"}, {w->SpeedButton2, "删除"},
            {w->DBGridEh1, "商品表"}, {w->Memo1, "订单信息"}, {w->RadioButton1, "格式1"},
            {w->RadioButton2, "格式2"}, {w->RadioButton3, "格式3"}, {w->SpeedButton4, "识别"},
            {w->SpeedButton5, "粘贴"}, {w->SpeedButton6, "增单"}, {w->SpeedButton7, "清空"},
            {w->SpeedButton13, "自动清空"}, {w->SpeedButton9, "帮助"}, {w->SpeedButton8, "确定"},
            {w->SpeedButton10, "取消"}, {w->SpeedButton3, "关闭"},
        };
        for (const auto& [widget, name] : names)
            if (f == widget || widget->isAncestorOf(f))
                return QString::fromUtf8(name);
        return QStringLiteral("?") + QString::fromLatin1(f->metaObject()->className());
    }

    // The controls Tab (or Shift+Tab) reaches one after another from where the keyboard is.
    static QStringList walk(int steps, Qt::KeyboardModifiers m = {})
    {
        QStringList out;
        for (int i = 0; i < steps; ++i) {
            vt::test::key(Form10, Qt::Key_Tab, m);
            out << holder();
        }
        return out;
    }

    // Esc typed on the keyboard of the window.
    static void typeEscape()
    {
        QTest::keyClick(Form10->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
    }

    // A recipient pasted into 订单信息 and recognised, 品名 typed: an order 增单 would store.
    static void enterOrder(const QString& name)
    {
        vt::test::enter(Form10->Memo1, name + QStringLiteral(" 13800138000 浙江省杭州市西湖区文三路100号"));
        press(Form10->SpeedButton4); // 识别
        ASSERT_EQ(Form10->Edit5->text(), name);
        vt::test::enter(Form10->ComboBox5, QStringLiteral("保温杯"));
    }

    static bool stored(const QString& name)
    {
        vt::db::Dataset q(&Form1->ADOConnection2);
        q.setSql(QStringLiteral("select 姓名 from shou where 姓名=:n"));
        q.setParam(QStringLiteral(":n"), name);
        q.open();
        return !q.isEmpty();
    }
};

// 订单录入 opens with the keyboard in 订单信息; Tab leaves it without typing a tab and walks the
// form row by row, the read-only number and time and the title's × passed by, the item grid
// once it shows; Shift+Tab walks back the same way.
TEST_F(EntryKeyboard, OpensInThePastedTextAndTabWalksTheForm)
{
    EXPECT_EQ(holder().toStdString(), "订单信息");
    const QStringList form = QStringLiteral(
        "格式1 识别 粘贴 增单 清空 自动清空 帮助 确定 取消 买家ID 收件人 手机 固话 省份 城市 区县 街道乡镇 具体地址 "
        "品名 规格 编码 单价 数量 折扣 运费 到付 实收总额 代收货款 备注 发件人 删除发件人 添加发件人 发件人电话 更多 订单信息")
                                 .split(' ');
    EXPECT_EQ(walk(form.size()).join(' ').toStdString(), form.join(' ').toStdString());
    EXPECT_FALSE(Form10->Memo1->toPlainText().contains('\t'));

    QStringList back = form;
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back << QStringLiteral("订单信息");
    EXPECT_EQ(walk(back.size(), Qt::ShiftModifier).join(' ').toStdString(), back.join(' ').toStdString());

    press(Form10->SpeedButton12); // 更多︾
    ASSERT_TRUE(Form10->DBGridEh1->isVisible());
    press(Form10->Edit7);
    const QStringList items = QStringLiteral("更多 添加 分单 删除 商品表 订单信息").split(' ');
    EXPECT_EQ(walk(items.size()).join(' ').toStdString(), items.join(' ').toStdString());
}

// Esc with a panel open in the window, or a cell of the item grid in edit, closes that alone and
// asks nothing; what was typed in the window stays.
TEST_F(EntryKeyboard, EscClosesTheInnermostPanelFirst)
{
    press(Form10->Edit5);
    vt::test::typeText(Form10->windowHandle(), QStringLiteral("王小明"));
    press(Form10->SpeedButton12); // 更多︾
    ASSERT_TRUE(Form10->DBGridEh1->isVisible());
    script.clear();
    QTableView* grid = Form10->DBGridEh1;
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<bool()> shows;
    } panels[] = {
        {"帮助", [] { press(Form10->SpeedButton9); }, [] { return Form10->Panel5->isVisible(); }},
        {"自动清空", [] { press(Form10->SpeedButton13); }, [] { return Form10->Panel9->isVisible(); }},
        {"商品表",
         [grid] {
             vt::test::pressRow(grid, 0, 1); // 品名
             vt::test::key(grid, Qt::Key_F2);
         },
         [grid] { // a cell's editor has the keyboard
             const QWidget* f = QApplication::focusWidget();
             return f && grid->viewport()->isAncestorOf(f);
         }},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.name);
        p.open();
        ASSERT_TRUE(p.shows());
        typeEscape();
        EXPECT_FALSE(p.shows());
        ASSERT_TRUE(Form10->isVisible()) << "Esc closed 自由订单";
        EXPECT_EQ(Form10->Edit5->text(), QStringLiteral("王小明"));
        EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    }
}

// Closing the window (Esc, the title's × or 取消) with a recipient not yet stored asks; the answer
// stores it, leaves it out or keeps the window. Nothing typed, or all stored: no question.
TEST_F(EntryKeyboard, ClosingWithAnUnstoredOrderAsks)
{
    const QString ask = QStringLiteral("订单尚未保存，是否保存？");
    const struct {
        const char* name;
        std::function<void()> close;
        int answer;
        bool open, stored;
    } cases[] = {
        {"张三", typeEscape, vt::ui::Cancel, true, false},
        {"李四", [] { press(Form10->SpeedButton3); }, vt::ui::No, false, false},
        {"王五", [] { press(Form10->SpeedButton10); }, vt::ui::Yes, false, true},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        if (!Form10->isVisible())
            press(Form1->SpeedButton58); // 订单录入
        ASSERT_NO_FATAL_FAILURE(enterOrder(name));
        script.clear();
        script.answer(c.answer);
        c.close();
        EXPECT_EQ(script.texts().join('|').toStdString(), ask.toStdString());
        EXPECT_EQ(Form10->isVisible(), c.open);
        EXPECT_EQ(stored(name), c.stored);
        if (c.open)
            EXPECT_EQ(Form10->Edit5->text(), name);
    }

    // A refused check after 是 keeps the window with what was typed.
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_NO_FATAL_FAILURE(enterOrder(QStringLiteral("赵六")));
    Form10->ComboBox5->setEditText(QString());
    script.clear();
    script.answer(vt::ui::Yes);
    typeEscape();
    EXPECT_EQ(script.texts().join('|').toStdString(), ask.toStdString() + "|品名必须输入！");
    ASSERT_TRUE(Form10->isVisible());
    EXPECT_EQ(Form10->Edit5->text(), QStringLiteral("赵六"));

    // Stored with 增单: the window closes without a question.
    vt::test::enter(Form10->ComboBox5, QStringLiteral("保温杯"));
    press(Form10->SpeedButton6); // 增单
    ASSERT_TRUE(stored(QStringLiteral("赵六")));
    script.clear();
    typeEscape();
    EXPECT_FALSE(Form10->isVisible());
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
}

const char* const kXScreenChild = "VT_ENTRY_X_SCREEN_CHILD";

// On an X screen whose clipboard nobody holds (the program that copied has ended), Ctrl+V in
// 订单信息 pastes nothing and the program goes on with what was typed.
TEST(EntryOnXScreen, PastingAnEmptyClipboardKeepsTheText)
{
    vt::test::expectChildPassed(vt::test::runOnBareScreen(QStringLiteral("EntryOnXScreenChild.*"), kXScreenChild), 1);
}

class EntryOnXScreenChild : public vt::test::StartedOnXScreen {
protected:
    EntryOnXScreenChild() : StartedOnXScreen(kXScreenChild) {}
};

TEST_F(EntryOnXScreenChild, CtrlVWithNothingOnTheClipboard)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_TRUE(Form10 && Form10->isVisible());
    press(Form10->Memo1);
    vt::test::typeText(Form10->windowHandle(), QStringLiteral("王芳"));
    ASSERT_TRUE(QApplication::clipboard()->text().isEmpty());
    vt::test::key(Form10->Memo1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Form10->Memo1->toPlainText(), QStringLiteral("王芳"));
}

} // namespace

// The order-entry window from the keyboard: where the keyboard is when 订单录入 opens it, and the
// boxes Tab and Shift+Tab walk through, the pasted-text box included.
#include "editing/TForm10.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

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
        ASSERT_TRUE(vt::test::waitUntil([] { return QApplication::activeWindow() == Form10; }, 2000));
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
};

// 订单录入 opens with the keyboard in 订单信息; Tab leaves it without typing a tab and walks the
// form row by row, the read-only number and time and the title's × passed by, the item grid
// once it shows; Shift+Tab walks back the same way.
TEST_F(EntryKeyboard, OpensInThePastedTextAndTabWalksTheForm)
{
    EXPECT_EQ(holder(), QStringLiteral("订单信息"));
    const QStringList form = QStringLiteral(
        "格式1 识别 粘贴 增单 清空 自动清空 帮助 确定 取消 买家ID 收件人 手机 固话 省份 城市 区县 街道乡镇 具体地址 "
        "品名 规格 编码 单价 数量 折扣 运费 到付 实收总额 代收货款 备注 发件人 删除发件人 添加发件人 发件人电话 更多 订单信息")
                                 .split(' ');
    EXPECT_EQ(walk(form.size()), form);
    EXPECT_FALSE(Form10->Memo1->toPlainText().contains('\t'));

    QStringList back = form;
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back << QStringLiteral("订单信息");
    EXPECT_EQ(walk(back.size(), Qt::ShiftModifier), back);

    press(Form10->SpeedButton12); // 更多︾
    ASSERT_TRUE(Form10->DBGridEh1->isVisible());
    press(Form10->Edit7);
    const QStringList items = QStringLiteral("更多 添加 分单 删除 商品表 订单信息").split(' ');
    EXPECT_EQ(walk(items.size()), items);
}

} // namespace

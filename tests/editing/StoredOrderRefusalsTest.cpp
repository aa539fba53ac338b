// The order-entry window on a stored order, pressed through the started program, when its work
// is refused: by the seller's own settings, by a quantity that cannot be split, or by the order
// file itself. Each refusal is told, and the stored rows stay as they were.
#include "editing/ItemBuffer.h"
#include "editing/TForm10.h"
#include "orderlist/SettingsPage.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class StoredOrderRefusals : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        // S1: one line of five pieces; M1: a head and a further line. One clock reading for all.
        const QString now = vt::text::dateTimeText(vt::text::Clock::now());
        const struct {
            const char* tid;
            int orderno, count, gid, quantity;
            const char* title;
        } lines[] = {{"S1", 1, 1, 0, 5, "品A"}, {"M1", 1, 2, 0, 1, "品B"}, {"M1", 2, 2, 3, 1, "品C"}};
        for (const auto& l : lines)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,creatime,pay_time,paytime,姓名,name,手机,"
                   "省,城市,区,详细地址,地址,品名,单价,数量,总数量) values (:tid,:tid,:n,:c,:g,'等待发货',:t,:t,:t,"
                   "'王小明','王小明','13800000001','浙江省','杭州市','西湖区','文三路1号','浙江省杭州市西湖区文三路1号',"
                   ":title,10,:q,:q)",
                   {{":tid", QString::fromLatin1(l.tid)}, {":n", l.orderno}, {":c", l.count}, {":g", l.gid},
                    {":q", l.quantity}, {":title", QString::fromUtf8(l.title)}, {":t", now}});
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        listAroundToday();
        ASSERT_EQ(orderPageTids(), QStringList({"M1", "M1", "S1"}));
    }

    // 修改订单 from the order menu on the head row of `tid`, with the item area shown (更多).
    static void openForModification(const QString& tid)
    {
        int row = -1;
        for (int r = 0; r < Form1->GridRowCount() && row < 0; ++r)
            if (Form1->GridValue(r + 1, "tid").toString() == tid
                && Form1->GridValue(r + 1, "orderno").toInt() == 1)
                row = r;
        ASSERT_GE(row, 0) << tid.toStdString();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QStringLiteral("MenuItem3"), row));
        ASSERT_TRUE(Form10 && Form10->isVisible());
        ASSERT_EQ(Form10->EditedTid, tid);
        if (!Form10->SpeedButton11->isVisible())
            press(Form10->SpeedButton12); // 更多︾
        ASSERT_TRUE(Form10->SpeedButton11->isVisible());
    }

    // 订单自动合并 on the settings page, pressed off.
    static void autoMergeOff()
    {
        press(Form1->SpeedButton2); // 基础设置
        if (Form1->CheckBox47->isChecked())
            press(Form1->CheckBox47, QPoint(6, Form1->CheckBox47->height() / 2));
        ASSERT_FALSE(Form1->CheckBox47->isChecked());
        press(Form1->SpeedButton1); // 订单处理
    }

    // Each stored line as tid/orderno/品名/数量/姓名, in id order.
    std::string stored()
    {
        return work.scalar("select group_concat(x, ' ') from (select tid||'/'||orderno||'/'||品名||'/'||数量||'/'||姓名 "
                           "as x from shou order by id)")
            .toString()
            .toStdString();
    }

    vt::db::Connection work;
};

constexpr const char* kUntouched = "S1/1/品A/5/王小明 M1/1/品B/1/王小明 M1/2/品C/1/王小明";

// 分单 while the orders are merged on their own, and a split quantity that is no whole number
// below the line's: each is told and nothing is split.
TEST_F(StoredOrderRefusals, SplitRefusalsAreTold)
{
    ASSERT_TRUE(Form1->CheckBox47->isChecked()); // the start's default
    ASSERT_NO_FATAL_FAILURE(openForModification("S1"));
    script.clear();
    press(Form10->SpeedButton11); // 分单
    EXPECT_EQ(messages(), QStringList{"请先在基础设置中取消订单自动合并，否则会重新合并！"});
    EXPECT_FALSE(Form10->Panel20->isVisible());
    press(Form10->SpeedButton10); // 取消

    ASSERT_NO_FATAL_FAILURE(autoMergeOff());
    ASSERT_NO_FATAL_FAILURE(openForModification("S1"));
    press(Form10->SpeedButton11);
    ASSERT_TRUE(Form10->Panel20->isVisible());
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"两件", "“两件”不是有效的整数值。"},
        {"5", "拆分发货数量应小于已有数量！"},
        {"0", "拆分发货数量应小于已有数量！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        script.clear();
        vt::test::enter(Form10->Edit20, QString::fromUtf8(c.typed));
        press(Form10->Button2); // 确定
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
    }
    EXPECT_EQ(stored(), kUntouched);
}

// Work of the window the order file refuses (a full disk, a locked file): the seller is told why,
// the window keeps what was typed, and the file keeps its rows.
TEST_F(StoredOrderRefusals, WritesTheFileRefusesAreTold)
{
    ASSERT_NO_FATAL_FAILURE(autoMergeOff());
    ASSERT_NO_FATAL_FAILURE(openForModification("S1"));
    // A sender stored beforehand, for 删除发件人 to find.
    vt::test::enter(Form10->ComboBox4, QStringLiteral("李四"));
    vt::test::enter(Form10->Edit7, QStringLiteral("13900000002"));
    press(Form10->SpeedButton15); // ＋
    ASSERT_EQ(work.scalar("select count(*) from sendn").toInt(), 1);
    press(Form10->SpeedButton10); // 取消
    for (const char* t : {"before insert on shou", "before update on shou", "before delete on shou",
                          "before insert on sendn", "before update on sendn", "before delete on sendn"})
        work.execNative(QStringLiteral("create trigger \"refuse %1\" %1 begin select raise(abort,'磁盘写入被拒绝'); end")
                            .arg(QString::fromLatin1(t)));

    const struct {
        const char* what;
        const char* tid;
        void (*act)();
    } cases[] = {
        {"拆分数量", "S1",
         [] {
             press(Form10->SpeedButton11); // 分单
             ASSERT_TRUE(Form10->Panel20->isVisible());
             vt::test::enter(Form10->Edit20, QStringLiteral("2"));
             press(Form10->Button2);
         }},
        {"勾选分单", "M1",
         [] {
             vt::test::pressRow(Form10->DBGridEh1, 1, ItemBuffer::Gid); // ticks the further line
             ASSERT_EQ(Form10->DBGridEh1->model()->index(1, ItemBuffer::Gid).data(Qt::CheckStateRole).toInt(), Qt::Checked);
             press(Form10->SpeedButton11); // 分单
         }},
        {"增单", "S1",
         [] {
             vt::test::enter(Form10->Edit5, QStringLiteral("赵六"));
             press(Form10->SpeedButton6); // 增单
             EXPECT_EQ(Form10->Edit5->text(), QStringLiteral("赵六"));
         }},
        {"添加发件人", "S1",
         [] {
             vt::test::enter(Form10->ComboBox4, QStringLiteral("王五"));
             vt::test::enter(Form10->Edit7, QStringLiteral("13900000003"));
             press(Form10->SpeedButton15); // ＋
         }},
        {"删除发件人", "S1",
         [] {
             vt::test::enter(Form10->ComboBox4, QStringLiteral("李四"));
             press(Form10->SpeedButton16); // －
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openForModification(QString::fromLatin1(c.tid)));
        script.clear();
        c.act();
        EXPECT_TRUE(messages().join('|').contains(QStringLiteral("磁盘写入被拒绝"))) << messages().join('|').toStdString();
        if (Form10->isVisible())
            press(Form10->SpeedButton10); // 取消
    }
    EXPECT_EQ(stored(), kUntouched);
    EXPECT_EQ(work.scalar("select sendname||'/'||sendphone from sendn").toString(), QStringLiteral("李四/13900000002"));
}

// 删除 on a further line of the order: a line the file refuses to let go stays in the window too;
// a renumbering of the remaining line the file refuses is told.
TEST_F(StoredOrderRefusals, DeletedLineTheFileRefuses)
{
    const struct {
        const char* refused;
        int linesShown;
        const char* stored;
    } cases[] = {
        {"delete", 2, kUntouched},
        {"update", 1, "S1/1/品A/5/王小明 M1/1/品B/1/王小明"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        work.execNative(QStringLiteral("create trigger refuse before %1 on shou begin select raise(abort,'磁盘写入被拒绝'); end")
                            .arg(QString::fromLatin1(c.refused)));
        ASSERT_NO_FATAL_FAILURE(openForModification("M1"));
        ASSERT_EQ(Form10->DBGridEh1->model()->rowCount(), 2);
        script.clear();
        vt::test::pressRow(Form10->DBGridEh1, 1, ItemBuffer::Title);
        press(Form10->SpeedButton2); // 删除
        EXPECT_TRUE(messages().join('|').contains(QStringLiteral("磁盘写入被拒绝"))) << messages().join('|').toStdString();
        EXPECT_EQ(Form10->DBGridEh1->model()->rowCount(), c.linesShown);
        EXPECT_EQ(stored(), c.stored);
        work.execNative("drop trigger refuse");
        press(Form10->SpeedButton10); // 取消

    }
}

// 确定 on a changed order that was archived: its copy in the history must go for the order to be
// printed again. A history file refusing that is told, and the order stays archived.
TEST_F(StoredOrderRefusals, ArchivedOrderTheHistoryKeepsIsTold)
{
    work.exec("update shou set outb=2 where tid='S1'");
    vt::db::Connection history;
    ASSERT_TRUE(history.open(pf.file("backup.dba")));
    history.exec("delete from shou");
    history.exec("insert into shou (tid,订单号,orderno,ordercount,姓名) values ('S1','S1',1,1,'王小明')");
    history.execNative("create trigger refuse before delete on shou begin select raise(abort,'磁盘写入被拒绝'); end");
    listAroundToday();
    ASSERT_NO_FATAL_FAILURE(openForModification("S1"));
    vt::test::enter(Form10->Edit5, QStringLiteral("赵六"));
    script.clear();
    press(Form10->SpeedButton8); // 确定
    EXPECT_TRUE(messages().join('|').contains(QStringLiteral("磁盘写入被拒绝"))) << messages().join('|').toStdString();
    EXPECT_EQ(work.scalar("select outb from shou where tid='S1'").toInt(), 2);
    EXPECT_EQ(history.scalar("select count(*) from shou where tid='S1'").toInt(), 1);
}

// A working file whose region table cannot be read (damaged, or left by another program): 识别
// and the city list tell the seller why they find no region.
TEST_F(StoredOrderRefusals, RegionTableTheFileCannotReadIsTold)
{
    work.execNative("alter table code rename to code_gone");
    ASSERT_NO_FATAL_FAILURE(openForModification("S1"));
    const struct {
        const char* what;
        void (*act)();
    } cases[] = {
        {"识别",
         [] {
             vt::test::enter(Form10->Memo1, QStringLiteral("浙江省杭州市西湖区文三路2号 李雷 13900000002"));
             press(Form10->SpeedButton4);
         }},
        {"城市", [] { vt::test::openList(Form10->ComboBox2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        c.act();
        EXPECT_TRUE(messages().join('|').contains(QStringLiteral("code"))) << messages().join('|').toStdString();
    }
}

// Closing the window on a stored order: looked at (another line picked), it closes without a
// question; changed, it asks first, and the answer writes the change or leaves the order as it was.
TEST_F(StoredOrderRefusals, ClosingAChangedOrderAsks)
{
    ASSERT_NO_FATAL_FAILURE(openForModification("M1"));
    vt::test::pressRow(Form10->DBGridEh1, 1, ItemBuffer::Title);
    script.clear();
    vt::test::key(Form10, Qt::Key_Escape);
    EXPECT_FALSE(Form10->isVisible());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    const struct {
        int answer;
        const char* recipient; // of M1 afterwards
    } cases[] = {{vt::ui::No, "王小明"}, {vt::ui::Yes, "赵六"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_NO_FATAL_FAILURE(openForModification("M1"));
        vt::test::enter(Form10->Edit5, QStringLiteral("赵六"));
        script.clear();
        script.answer(c.answer);
        vt::test::key(Form10, Qt::Key_Escape);
        EXPECT_EQ(messages().join('|').toStdString(), "订单尚未保存，是否保存？");
        EXPECT_FALSE(Form10->isVisible());
        EXPECT_EQ(work.scalar("select 姓名 from shou where tid='M1' and orderno=1").toString().toStdString(), c.recipient);
    }
}

} // namespace

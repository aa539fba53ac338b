// The windows, panels and questions of the order list write over only what they read. Each is
// opened on T1 in the program as it starts; then a download lands whose trade goes to T1's
// recipient, so the merge folds T1 and the trade into one order (T1 heading it, or T1 becoming its
// line), or a second connection standing for another machine writes T1; then the seller confirms
// with a press. The write is refused by name, nothing is written or sent, and what the seller
// typed stays; a column the seller did not change keeps what the file holds.
#include "tests/app/LandingShop.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"

#include "editing/ItemBuffer.h"
#include "editing/TForm10.h"
#include "editing/TForm7.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;

// The merge's head: T1, or the trade that joined it.
enum class Head { T1, Trade };

class WriteOnWhatItRead : public vt::test::LandingShop {
protected:
    // T1 carries a seller memo and is archived (outb 2, with its copy in the history file).
    void addOrders(vt::db::Connection& c) override
    {
        LandingShop::addOrders(c);
        c.exec("update shou set 卖家备注='T1备注',outb=2,旗帜=0 where tid='T1'");
        vt::db::Connection history;
        ASSERT_TRUE(history.open(pf.file("backup.dba")));
        history.exec("delete from shou");
        history.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,卖家备注) "
                     "values ('T1','T1',1,1,0,2,'收件人1','T1备注')");
    }

    void prepareFolder() override
    {
        LandingShop::prepareFolder();
        relay->server().on("POST", "/ordhub/qx/update1.jsp", [](const HttpRequest&) {
            return HttpReply::bytes(R"({"print_data":"{\"sortation\":{\"name\":\"311 B2\"},\"routeCode\":\"R7\"}"})");
        });
    }

    // The orders as the program started with them, the list read again.
    void startOver()
    {
        form->ADOConnection2.exec("delete from shou");
        addOrders(form->ADOConnection2);
        press(form->SpeedButton22); // 查询
        relay->clear();
        script.clear();
    }

    // The next download brings a trade to T1's recipient, headed after the merge by `head`.
    void mergingDownload(Head head)
    {
        tradesForT1(head == Head::T1 ? QStringLiteral("衣服") : QStringLiteral("商品"));
        ASSERT_NO_FATAL_FAILURE(pressDownload());
    }
    // The download lands and its merge folds T1 and the trade into one order of two lines.
    void mergeLands(Head head)
    {
        ASSERT_NO_FATAL_FAILURE(land());
        ASSERT_EQ(shou("ordercount", mergedTid(head)), "2") << shown() << " rows: " << rowsText();
        ASSERT_EQ(shou("tid", mergedTid(head), 2), mergedTid(head));
    }
    std::string rowsText()
    {
        vt::db::Dataset q(&form->ADOConnection2);
        q.setSql("select id,tid,订单号,orderno,ordercount,gid,姓名,name,手机,固话,详细地址,店铺,品名,statu,快单打印,pay_time from shou order by id");
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList f;
            for (int i = 0; i < 16; ++i)
                f << q.valueAt(q.recNo(), i).toString();
            out << f.join('|');
        }
        return out.join(" / ").toStdString();
    }
    QString mergedTid(Head head) const { return head == Head::T1 ? QStringLiteral("T1") : latestTrade(); }
    // What the seller is told about T1 after the merge.
    QString mergedMessage(Head head) const
    {
        return head == Head::T1
            ? QStringLiteral("订单T1在此窗口打开后已被合并（订单%1并入其中，可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！")
                  .arg(latestTrade())
            : QStringLiteral("订单T1在此窗口打开后已被合并到订单%1（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！")
                  .arg(latestTrade());
    }
    static QString changedMessage()
    {
        return QStringLiteral("订单T1在此窗口打开后已被修改（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！");
    }

    // A column of the row that was T1 when the test began, wherever the merge put it.
    QString t1Row(const char* column)
    {
        return form->ADOConnection2
            .scalar(QStringLiteral("select [%1] from shou where 订单号='T1'").arg(QString::fromUtf8(column)))
            .toString();
    }
    int rowsWhere(const QString& condition, const vt::db::Params& p = {})
    {
        return form->ADOConnection2.scalar(QStringLiteral("select count(*) from shou where ") + condition, p).toInt();
    }
    int historyRows()
    {
        vt::db::Connection h;
        EXPECT_TRUE(h.open(pf.file("backup.dba")));
        return h.scalar("select count(*) from shou where tid='T1'").toInt();
    }
    QStringList updates() const { return relay->bodyTexts(QStringLiteral("update1.jsp")); }

    void pickForOrder(const QString& tid, const char* entry)
    {
        ASSERT_NO_FATAL_FAILURE(clickOrder(tid));
        vt::test::pickOrderMenu(form, QString::fromLatin1(entry));
    }
};

// 删除订单 asked on T1; while the question is open a download lands and the merge folds T1 and the
// trade into one order. 是 deletes nothing and names T1. Asked after the merge, on the merged
// order, it deletes the whole order, head and line.
TEST_F(WriteOnWhatItRead, DeleteAnsweredAfterAMergeDeletesNothing)
{
    const struct {
        Head head;
        bool mergedBeforeTheQuestion;
    } cases[] = {{Head::T1, false}, {Head::Trade, false}, {Head::Trade, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(c.head)).arg(c.mergedBeforeTheQuestion).toStdString());
        startOver();
        ASSERT_NO_FATAL_FAILURE(mergingDownload(c.head));
        if (c.mergedBeforeTheQuestion) {
            ASSERT_NO_FATAL_FAILURE(mergeLands(c.head));
            ASSERT_NO_FATAL_FAILURE(clickOrder(mergedTid(c.head)));
        } else {
            ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
            script.holdQuestion([&] {
                mergeLands(c.head);
                return int(vt::ui::Yes);
            });
        }
        vt::test::pickOrderMenu(form, QStringLiteral("N9")); // 删除订单
        EXPECT_TRUE(script.wasShown(QStringLiteral("确实要删除订单吗？")));
        const QString trade = latestTrade();
        if (c.mergedBeforeTheQuestion) {
            EXPECT_EQ(rowsWhere("订单号 in ('T1',:t)", {{":t", trade}}), 0);
            EXPECT_EQ(rowsWhere("tid in ('T2','T3')"), 2);
            continue;
        }
        EXPECT_EQ(script.texts(), QStringList({QStringLiteral("确实要删除订单吗？"), mergedMessage(c.head)})) << shown();
        // The merged order is whole: its head with the summed amount, and its line.
        const QString tid = mergedTid(c.head);
        EXPECT_EQ(rowsWhere("tid=:t", {{":t", tid}}), 2);
        EXPECT_EQ(shou("付款总额", tid).toDouble(), 10.0);
        EXPECT_EQ(shou("姓名", tid), QStringLiteral("收件人1"));
    }
}

// 批量备注 or 批量设置总重量 opened on T1; the merge folds T1 and the trade into one order before
// 确定: nothing is set, T1 is named, and the value stays in the panel.
TEST_F(WriteOnWhatItRead, BatchPanelConfirmedAfterAMergeSetsNothing)
{
    const struct {
        const char* entry;
        const char* column;
        Head head;
    } cases[] = {{"N40", "卖家备注", Head::Trade}, {"N42", "总重", Head::T1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        startOver();
        ASSERT_NO_FATAL_FAILURE(mergingDownload(c.head));
        ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", c.entry));
        ASSERT_TRUE(form->Panel63 && form->Panel63->isVisible());
        ASSERT_NO_FATAL_FAILURE(mergeLands(c.head));
        vt::test::enter(form->Edit25, "7");
        press(form->Button6); // 确定
        EXPECT_EQ(script.texts(), QStringList{mergedMessage(c.head)}) << shown();
        EXPECT_EQ(rowsWhere(QStringLiteral("[%1]='7'").arg(QString::fromUtf8(c.column))), 0);
        EXPECT_TRUE(form->Panel63->isVisible());
        EXPECT_EQ(form->Edit25->text(), "7");
        press(form->Button7); // 取消
    }
}

// 订单详情 shows T1; the merge folds T1 and the trade into one order; then a flag is set and
// 确认修改 pressed beside the memo, or a phone changed and 确认修改 pressed beside the address:
// nothing is written or sent, and T1 is named.
TEST_F(WriteOnWhatItRead, DetailsConfirmedAfterAMergeWritesNothing)
{
    for (const Head head : {Head::T1, Head::Trade}) {
        const bool memo = head == Head::T1;
        SCOPED_TRACE(memo ? "flag and memo" : "receiver");
        startOver();
        ASSERT_NO_FATAL_FAILURE(mergingDownload(head));
        ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
        press(form->SpeedButton17); // 详单
        ASSERT_TRUE(Form7->isVisible());
        ASSERT_EQ(Form7->ComboBox1->currentText(), QStringLiteral("T1备注"));
        ASSERT_NO_FATAL_FAILURE(mergeLands(head));
        const QString memoOfTheMerge = shou("卖家备注", mergedTid(head));
        if (memo) {
            press(Form7->Flags[2]);
            press(Form7->SpeedButton2); // 确认修改
        } else {
            vt::test::enter(Form7->Edit13, "13900000009");
            press(Form7->SpeedButton1); // 确认修改
        }
        EXPECT_EQ(script.texts(), QStringList{mergedMessage(head)}) << shown();
        EXPECT_EQ(rowsWhere("旗帜<>0 or 手机='13900000009'"), 0);
        EXPECT_EQ(shou("卖家备注", mergedTid(head)), memoOfTheMerge);
        EXPECT_TRUE(updates().isEmpty());
        if (!memo)
            EXPECT_EQ(Form7->Edit13->text(), "13900000009");
        Form7->hide();
    }
}

// 修改订单 opened on T1 (number YD-T1, 中山路2号, archived); meanwhile another machine stores a new
// address or phone, or the merge folds T1 into the trade's order. The seller changes only the
// remark and presses 确定: nothing is written, no waybill update is sent, T1 stays archived, and
// the window stays open with the remark typed.
TEST_F(WriteOnWhatItRead, ModifyRefusedAfterAChangeSendsNothingAndKeepsTheWindow)
{
    const struct {
        const char* meanwhile; // nullptr: the merge
        const char* column;
        const char* stored;
    } cases[] = {
        {"update shou set 详细地址='解放路8号',地址='浙江省宁波市鄞州区解放路8号' where tid='T1'", "详细地址", "解放路8号"},
        {"update shou set 手机='13900000008' where tid='T1'", "手机", "13900000008"},
        {nullptr, "详细地址", "中山路2号"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meanwhile ? c.meanwhile : "merge");
        startOver();
        if (!c.meanwhile)
            ASSERT_NO_FATAL_FAILURE(mergingDownload(Head::Trade));
        ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "MenuItem3")); // 修改订单
        ASSERT_TRUE(Form10 && Form10->isVisible());
        if (c.meanwhile)
            ASSERT_NO_FATAL_FAILURE(otherMachine(QString::fromUtf8(c.meanwhile)));
        else
            ASSERT_NO_FATAL_FAILURE(mergeLands(Head::Trade));
        vt::test::enter(Form10->Edit19, QStringLiteral("加急"));
        press(Form10->SpeedButton8); // 确定
        EXPECT_EQ(script.texts(), QStringList{c.meanwhile ? changedMessage() : mergedMessage(Head::Trade)}) << shown();
        EXPECT_EQ(t1Row(c.column), QString::fromUtf8(c.stored));
        EXPECT_EQ(rowsWhere("卖家备注='加急'"), 0);
        EXPECT_TRUE(updates().isEmpty());
        EXPECT_EQ(t1Row("outb"), "2");
        EXPECT_EQ(historyRows(), 1);
        EXPECT_TRUE(Form10->isVisible());
        EXPECT_EQ(Form10->Edit19->text(), QStringLiteral("加急"));
        script.answer(vt::ui::No); // 订单尚未保存，是否保存？
        press(Form10->SpeedButton10); // 取消
        ASSERT_FALSE(Form10->isVisible());
    }
}

// Another machine stores T1's whole address (地址, which neither window shows) while 修改订单 or
// 订单详情 is open on T1; the seller changes the remark, or the phone, and confirms: those are
// written, and 地址 keeps what the other machine stored.
TEST_F(WriteOnWhatItRead, ConfirmWritesOnlyTheColumnsTheSellerChanged)
{
    const QString whole = QStringLiteral("浙江省宁波市鄞州区中山路2号（东门）");
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details ? "订单详情" : "修改订单");
        startOver();
        if (details) {
            ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
            press(form->SpeedButton17); // 详单
            ASSERT_TRUE(Form7->isVisible());
        } else {
            ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "MenuItem3")); // 修改订单
            ASSERT_TRUE(Form10->isVisible());
        }
        ASSERT_NO_FATAL_FAILURE(otherMachine(QStringLiteral("update shou set 地址='%1' where tid='T1'").arg(whole)));
        if (details) {
            vt::test::enter(Form7->Edit13, "13900000009");
            press(Form7->SpeedButton1); // 确认修改
            EXPECT_EQ(shou("手机", "T1"), "13900000009");
            Form7->hide();
        } else {
            vt::test::enter(Form10->Edit19, QStringLiteral("加急"));
            press(Form10->SpeedButton8); // 确定
            EXPECT_FALSE(Form10->isVisible());
            EXPECT_EQ(shou("卖家备注", "T1"), QStringLiteral("加急"));
        }
        EXPECT_EQ(shou("地址", "T1"), whole) << shown();
        EXPECT_EQ(shou("详细地址", "T1"), QStringLiteral("中山路2号"));
    }
}

// 分单 or 拆分数量 in 修改订单 of T1 (订单自动合并 off), after another machine stored 2001 and merged
// it into T1: nothing is split, T1 keeps its three lines and their count, and T1 is named.
TEST_F(WriteOnWhatItRead, SplitAfterAnotherMachinesMergeSplitsNothing)
{
    form->CheckBox47->setChecked(false); // 订单自动合并: 分单 is offered
    const QString merged =
        QStringLiteral("订单T1在此窗口打开后已被合并（订单2001并入其中，可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！");
    for (const bool byQuantity : {false, true}) {
        SCOPED_TRACE(byQuantity ? "拆分数量" : "分单");
        startOver();
        // T1 has two lines, or one of quantity 2.
        if (byQuantity)
            otherMachine("update shou set 数量=2,总数量=2 where tid='T1'");
        else
            otherMachine("insert into shou (tid,订单号,orderno,ordercount,gid,statu,pay_time,姓名,name,手机,省,城市,区,"
                         "详细地址,品名,数量,店铺) select tid,订单号,2,2,3,statu,pay_time,'已合并',name,手机,省,城市,区,"
                         "详细地址,'杯垫',1,店铺 from shou where tid='T1'");
        otherMachine(QStringLiteral("update shou set ordercount=%1 where tid='T1'").arg(byQuantity ? 1 : 2));
        press(form->SpeedButton22); // 查询
        ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "N22")); // 拆分订单
        ASSERT_TRUE(Form10 && Form10->isVisible());
        ASSERT_EQ(Form10->MemTableEh1->rowCount(), byQuantity ? 1 : 2);
        // The other machine stores 2001 to T1's recipient and merges it in as T1's second line.
        const int lines = byQuantity ? 2 : 3;
        otherMachine("insert into shou (tid,订单号,orderno,ordercount,gid,statu,pay_time,姓名,name,手机,省,城市,区,"
                     "详细地址,品名,数量) select tid,'2001',2,2,3,statu,pay_time,'已合并',name,手机,省,城市,区,"
                     "详细地址,'商品',1 from shou where tid='T1' and orderno=1");
        otherMachine(QStringLiteral("update shou set ordercount=%1,orderno=case when 订单号='T1' and orderno=2 then 3 "
                                    "else orderno end where tid='T1'")
                         .arg(lines));
        QTableView* items = Form10->DBGridEh1;
        if (byQuantity) {
            press(Form10->SpeedButton11); // 分单: asks for the quantity
            ASSERT_TRUE(Form10->Panel20->isVisible());
            vt::test::enter(Form10->Edit20, "1");
            press(Form10->Button2); // 确定
        } else {
            vt::test::pressRow(items, 1, ItemBuffer::Gid); // ticks the second line
            ASSERT_EQ(Form10->MemTableEh1->rows()[1].gid, 1);
            press(Form10->SpeedButton11); // 分单
        }
        EXPECT_EQ(script.texts(), QStringList{merged}) << shown();
        EXPECT_EQ(rowsWhere("tid='T1'"), lines);
        EXPECT_EQ(rowsWhere("tid='T1' and ordercount=:n", {{":n", lines}}), lines);
        EXPECT_EQ(rowsWhere("tid<>'T1' and 订单号 in ('T1','2001')"), 0);
        EXPECT_EQ(rowsWhere("数量=2"), byQuantity ? 1 : 0);
        press(Form10->SpeedButton10); // 取消
        ASSERT_FALSE(Form10->isVisible());
    }
}

} // namespace

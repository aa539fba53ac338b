// Reading the seller pages: the sold-items list, a detail page, the address and status rules,
// and storing an order into shou.
#include "download/SellerOrderStore.h"
#include "download/SellerPages.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "tests/download/SellerPageFixtures.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace vt::download;
using vt::test::DetailLine;
using vt::test::DetailOrder;
using vt::test::ListOrder;

TEST(SellerPages, SoldListGivesNumbersFlagsAndCodesAlignedToLines)
{
    // The orders have 2, 1 and 1 lines, so four codes are due. The null code in order 1002 must
    // still take a place, or C1 would move from index 3 to index 2 and be matched to the wrong
    // line.
    const QString page = vt::test::soldListPage(
        {{"1001", 1, {"A1", "A2"}}, {"1002", 0, {QString()}}, {"1003", 5, {"C1"}}}, "3");
    const SoldListSnapshot s = readSoldList(page);
    EXPECT_TRUE(s.hasTotal);
    EXPECT_EQ(s.total, "3");
    EXPECT_EQ(s.orderNumbers, QStringList({"1001", "1002", "1003"}));
    EXPECT_EQ(s.sellerFlags, QList<int>({1, 0, 5}));
    // The order without a value marker contributes an empty code.
    EXPECT_EQ(s.merchantCodes, QStringList({"A1", "A2", "", "C1"}));
}

TEST(SellerPages, SoldListWithoutTotalAndBoundsOfTheModel)
{
    // A null total builds a page without the marker; the order must be read all the same.
    const SoldListSnapshot none = readSoldList(vt::test::soldListPage({{"2001", 2, {"X"}}}, QString()));
    EXPECT_FALSE(none.hasTotal);
    EXPECT_EQ(none.orderNumbers, QStringList({"2001"}));

    // The first 29,999 bytes are not read: a list only there yields nothing.
    EXPECT_TRUE(readSoldList(vt::test::soldListPage({{"3001", 1, {"X"}}}, "1").left(29000)).orderNumbers.isEmpty());

    // 20 orders with 10 codes each make 200 codes. The size checks below hold only while MaxOrders
    // is at most 20 and MaxCodes at most 200, so raising a limit beyond that needs more orders
    // here.
    QList<ListOrder> many;
    for (int i = 0; i < 20; ++i)
        many.append({QString::number(5000 + i), 1, QStringList(10, QStringLiteral("K"))});
    SoldListSnapshot big = readSoldList(vt::test::soldListPage(many, "20"));
    EXPECT_EQ(big.orderNumbers.size(), SoldListSnapshot::MaxOrders);
    EXPECT_EQ(big.merchantCodes.size(), SoldListSnapshot::MaxCodes);
    // nextCode is the index of the next code to hand out, so MaxCodes is one past the last place
    // that can be filled.
    big.nextCode = SoldListSnapshot::MaxCodes;
    EXPECT_EQ(big.takeCode(), QString()); // past the codes held: nothing is read
}

TEST(SellerPages, AddressSplitTable)
{
    struct Case {
        QString text, name, phone, mobile, landline, address, province, city, district, town, detail;
    };
    // The columns follow the order of the fields in Case. The "86-" prefix is dropped from the
    // mobile, and phone is landline, space, mobile when both are there. In the second row 虎门镇
    // follows the city directly, so it becomes the town and the district stays empty. In the third
    // row detail stops at 科技园, while address keeps A座 as well. In the fourth row the landline
    // field is present but empty, which leaves a leading space in phone. The postcode appears in
    // no result.
    const Case cases[] = {
        {"张三，86-13800000000，0571-88888888，浙江省 杭州市 西湖区 文三路 1号，310000", "张三", "0571-88888888 13800000000",
         "13800000000", "0571-88888888", "浙江省 杭州市 西湖区 文三路 1号", "浙江省", "杭州市", "西湖区", "文三路", "1号"},
        {"李四，13900000000，广东省 东莞市 虎门镇 太平路，523900", "李四", "13900000000", "13900000000", "",
         "广东省 东莞市 虎门镇 太平路", "广东省", "东莞市", "", "虎门镇", "太平路"},
        {"王五，0755-1234567，广东省 深圳市 南山区 粤海街道 科技园 A座，518000", "王五", "0755-1234567", "", "0755-1234567",
         "广东省 深圳市 南山区 粤海街道 科技园 A座", "广东省", "深圳市", "南山区", "粤海街道", "科技园"},
        {"赵六，86-13700000000，，江苏省 南京市 玄武区 中山路 8号，210000", "赵六", " 13700000000", "13700000000", "",
         "江苏省 南京市 玄武区 中山路 8号", "江苏省", "南京市", "玄武区", "中山路", "8号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const AddressParts a = splitAddress(c.text);
        EXPECT_EQ(a.name, c.name);
        EXPECT_EQ(a.phone, c.phone);
        EXPECT_EQ(a.mobile, c.mobile);
        EXPECT_EQ(a.landline, c.landline);
        EXPECT_EQ(a.address, c.address);
        // The five parts are compared as one list, so a failure prints the whole split and shows
        // where a word slipped into the neighbouring part.
        EXPECT_EQ(QStringList({a.province, a.city, a.district, a.town, a.detail}),
                  QStringList({c.province, c.city, c.district, c.town, c.detail}));
    }
}

TEST(SellerPages, StatusTable)
{
    // Each set flag tells whether a value is to be written at all, which an empty value alone
    // can't say: 退款关闭 sets the refund to an empty text, while 未发货 leaves the refund alone.
    struct Case {
        QString status, refund;
        bool setStatu;
        QString statu;
        bool setRefund;
        QString refundValue;
        int outb; // -1: not written
        bool printime;
    };
    // With an empty status the refund text decides: 退款成功 gives 等待发货 with 已退款, and the unknown text
    // 别的 gives 等待发货 with the refund untouched. 退款中 has the same effect in either column. 交易关闭
    // changes neither statu nor refund and sets just printime.
    const Case cases[] = {
        {"未发货", "", true, "等待发货", false, "", -1, false},
        {"已确认收货", "", true, "已成功", false, "", 2, true},
        {"退款中", "", true, "等待发货", true, "已申请", -1, true},
        {"未确认收货", "", true, "已发货", false, "", -1, true},
        {"未付款", "", true, "待付款", false, "", -1, false},
        {"已取消", "", true, "已关闭", false, "", -1, false},
        {"", "退款中", true, "等待发货", true, "已申请", -1, true},
        {"", "退款成功", true, "等待发货", true, "已退款", -1, true},
        {"", "退款关闭", true, "等待发货", true, "", -1, true},
        {"", "别的", true, "等待发货", false, "", -1, true},
        {"交易关闭", "", false, "", false, "", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.status + "/" + c.refund).toStdString());
        const StatusEffect e = statusEffect(c.status, c.refund);
        EXPECT_EQ(e.setStatu, c.setStatu);
        EXPECT_EQ(e.statu, c.statu);
        EXPECT_EQ(e.setRefund, c.setRefund);
        EXPECT_EQ(e.refund, c.refundValue);
        // An outb that isn't to be written is turned into -1, so its unused value can't affect the
        // comparison.
        EXPECT_EQ(e.setOutb ? e.outb : -1, c.outb);
        EXPECT_EQ(e.setPrintime, c.printime);
    }
}

TEST(SellerPages, DetailPageWithTwoLines)
{
    DetailOrder o;
    o.memo = "先发顺丰";
    o.message = "请尽快";
    // The values run oid, price, quantity, status, refund, amount, sku. The second line has an
    // empty status and a refund text, and other sku values than the first, so mixing up the two
    // lines' markers would fail below.
    o.lines = {{"555001", "12.00", "2", "未发货", QString(), "99.00", {"颜色：红", "尺码：L"}},
               {"555002", "30.5", "1", "", "退款中", "", {"颜色：蓝"}}};
    const SellerOrder r = readOrderPage(vt::test::detailPage(o));
    ASSERT_TRUE(r.postageOk);
    EXPECT_DOUBLE_EQ(r.postage, 12.5);
    EXPECT_EQ(r.nick, "买家甲");
    EXPECT_TRUE(r.hasMemo);
    EXPECT_EQ(r.memo, "先发顺丰");
    EXPECT_TRUE(r.hasMessage);
    EXPECT_EQ(r.message, "请尽快");
    EXPECT_EQ(r.created, "2024-03-01 10:00:00");
    EXPECT_EQ(r.paid, "2024-03-01 10:05:00");
    EXPECT_EQ(r.title, "夏季T恤");
    // Stops the test here if the count is wrong, because the checks below index into the list.
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0].price, "12.00");
    EXPECT_EQ(r.lines[0].quantity, "2");
    EXPECT_EQ(r.lines[0].oid, "555001");
    // The sku values are joined with nothing between them.
    EXPECT_EQ(r.lines[0].sku, "颜色：红尺码：L");
    // The page's value has escaped slashes, no scheme and a "_sum.jpg" ending: the reader
    // unescapes it, puts the scheme in front and cuts the ending.
    EXPECT_EQ(r.lines[0].pic, "http://img.example/a.jpg");
    EXPECT_EQ(r.lines[0].status.statu, "等待发货");
    EXPECT_TRUE(r.lines[0].amountOk);
    EXPECT_EQ(r.lines[0].amount, "99.00");
    // The page gives the address once; the reader hands it out on the line.
    EXPECT_EQ(r.lines[0].address.mobile, "13800000000");
    EXPECT_EQ(r.lines[1].oid, "555002");
    EXPECT_EQ(r.lines[1].price, "30.5");
    EXPECT_EQ(r.lines[1].sku, "颜色：蓝");
    EXPECT_EQ(r.lines[1].status.refund, "已申请");
}

TEST(SellerPages, DetailPageEdgeCases)
{
    DetailOrder o;
    o.paid = QString();
    // One line with three gaps: no sku, an amount that is no number, and, through the null pay
    // time above, no 付款时间 block.
    o.lines = {{"777", "1", "1", "已确认收货", QString(), "abc", {}}};
    const SellerOrder r = readOrderPage(vt::test::detailPage(o));
    ASSERT_TRUE(r.postageOk);
    EXPECT_FALSE(r.hasMemo);
    EXPECT_FALSE(r.hasMessage);
    EXPECT_EQ(r.paid, r.created); // no pay time: the creation time
    EXPECT_FALSE(r.lines[0].hasSku);
    EXPECT_FALSE(r.lines[0].amountOk);
    EXPECT_EQ(r.lines[0].status.outb, 2);

    // The postage decides whether a page counts as read: a text that is no number clears
    // postageOk.
    o.postage = "免运费";
    EXPECT_FALSE(readOrderPage(vt::test::detailPage(o)).postageOk);
    o.postage = "8,50"; // read in the C locale, whatever the desktop's
    EXPECT_FALSE(readOrderPage(vt::test::detailPage(o)).postageOk);
}

// The members are destroyed in reverse order: the dataset first, then the connection it points to,
// then the folder holding the database file. Keep them declared in this order.
class SellerOrderStoreTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::db::Connection db;
    vt::db::Dataset q;
    void SetUp() override
    {
        // The database files must exist before the open below. The dataset is left open on shou
        // because the store works through it.
        pf.createDatabases();
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        q.setConnection(&db);
        q.setSql("select * from shou");
        q.open();
    }
    QVariant cell(const QString& where, const QString& column)
    {
        // Runs a query of its own, so it shows what is in the table and not what the dataset holds
        // in memory. The condition goes into the statement as it stands, so quotes in it are the
        // caller's concern.
        return db.scalar(QStringLiteral("select %1 from shou where %2").arg(column, where));
    }
};

TEST_F(SellerOrderStoreTest, StoresRowsAndUpdatesThemInPlace)
{
    DetailOrder o;
    // The quote would end an SQL text literal if the memo were pasted into a statement; the full
    // memo is expected back below, and the table must still be there.
    o.memo = "备注'; drop table shou; --";
    o.lines = {{"555001", "12.00", "2", "已确认收货", QString(), "99.00", {"红"}},
               {"555002", "30.5", "1", "未发货", QString(), "99.00", {}}};
    SoldListSnapshot snap = readSoldList(vt::test::soldListPage({{"900", 3, {"M1", "M2"}}}, "1"));
    // The list maps a page title to a short name, here 夏季T恤 to T恤.
    SellerOrderStore store{&q, {{"夏季T恤", "T恤"}}};
    QString pay;
    ASSERT_TRUE(store.store(readOrderPage(vt::test::detailPage(o)), "900", 3, snap, &pay));
    // The last argument receives the order's pay time and may be left out, as in the second call
    // below.
    EXPECT_EQ(pay, "2024-03-01 10:05:00");
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 2);
    EXPECT_EQ(cell("oid='555001'", "卖家备注").toString(), o.memo);
    EXPECT_EQ(cell("oid='555001'", "旗帜").toInt(), 3);
    EXPECT_EQ(cell("oid='555001'", "odlb").toInt(), 2);
    EXPECT_EQ(cell("oid='555001'", "outb").toInt(), 2);
    // The codes are taken from the snapshot in line order: M1 for the first line, M2 for the
    // second.
    EXPECT_EQ(cell("oid='555001'", "商家编码").toString(), "M1");
    EXPECT_EQ(cell("oid='555002'", "商家编码").toString(), "M2");
    EXPECT_EQ(cell("oid='555002'", "orderno").toInt(), 2);
    // The second block on the page says 其它, but the row gets the short name made from the order's
    // one title.
    EXPECT_EQ(cell("oid='555002'", "品名").toString(), "T恤");
    EXPECT_EQ(cell("oid='555002'", "规格").toString(), "");
    EXPECT_EQ(cell("oid='555002'", "运费").toDouble(), 0.0); // only the first row
    // With 12.5 on the first row and 0 on the second, a sum over the order gives 12.5 and not 25.
    EXPECT_DOUBLE_EQ(cell("oid='555001'", "运费").toDouble(), 12.5);
    // Follows the status rules: 已确认收货 sets printime, 未发货 doesn't.
    EXPECT_FALSE(cell("oid='555001'", "printime").isNull());
    EXPECT_TRUE(cell("oid='555002'", "printime").isNull());

    // A merge had folded the second row into another order: reading again makes it its own.
    db.exec("update shou set gid=1, tid='other', ordercount=2 where oid='555002'");
    // The first store took M1 and M2 from the snapshot; without going back to 0 the second pass
    // would start after them.
    snap.nextCode = 0;
    ASSERT_TRUE(store.store(readOrderPage(vt::test::detailPage(o)), "900", 3, snap));
    // Still two rows, although tid had been changed to 'other': the row is found again by its oid
    // and updated, not inserted anew.
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 2);
    EXPECT_EQ(cell("oid='555002'", "tid").toString(), "900");
    EXPECT_EQ(cell("oid='555002'", "gid").toInt(), 0);
    EXPECT_EQ(cell("oid='555002'", "ordercount").toInt(), 1);
}

// A quantity no whole-number column can hold is stored as 0, as a text that is no number is.
TEST_F(SellerOrderStoreTest, AQuantityBeyondAnyWholeNumberIsStoredAsZero)
{
    DetailOrder o;
    // The first quantity has 42 digits, far beyond 64 bits; the second is negative and written
    // with an exponent. The 7 shows that ordinary quantities still pass through.
    o.lines = {{"777001", "1.00", "888888888888888888888888888888888888888888", "未发货", QString(), "1.00", {}},
               {"777002", "1.00", "-9e30", "未发货", QString(), "1.00", {}},
               {"777003", "1.00", "7", "未发货", QString(), "1.00", {}}};
    SoldListSnapshot snap = readSoldList(vt::test::soldListPage({{"901", 0, {"A", "B", "C"}}}, "1"));
    SellerOrderStore store{&q, {}};
    ASSERT_TRUE(store.store(readOrderPage(vt::test::detailPage(o)), "901", 0, snap));
    EXPECT_EQ(cell("oid='777001'", "数量").toLongLong(), 0);
    // Read with 64 bits on purpose: the lowest 64-bit number cut to 32 bits is 0 and would pass
    // unnoticed.
    EXPECT_EQ(cell("oid='777002'", "数量").toLongLong(), 0);
    EXPECT_EQ(cell("oid='777003'", "数量").toLongLong(), 7);
}

TEST_F(SellerOrderStoreTest, AnUnreadablePageLeavesNothingPending)
{
    DetailOrder o;
    // A postage that is no number makes the page unreadable, and store must then return false.
    o.postage = "?";
    o.lines = {{"1", "1", "1", "未发货", QString(), "1", {}}};
    SoldListSnapshot snap;
    SellerOrderStore store{&q, {}};
    EXPECT_FALSE(store.store(readOrderPage(vt::test::detailPage(o)), "1", 0, snap));
    // A row begun and then abandoned would leave the dataset in edit mode and could be posted by a
    // later step.
    EXPECT_FALSE(q.editing());
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 0);
}

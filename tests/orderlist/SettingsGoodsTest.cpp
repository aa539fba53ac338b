// The goods list: relay replies read into items, and items written into jxc_citem by key.
#include "orderlist/GoodsList.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "tests/support/ProgramFolder.h"
#include "platform/text/Clock.h"

#include <gtest/gtest.h>

using namespace vt::orderlist;

namespace {

// Nests the elements two objects deep, so the reader has to find the item array itself.
// total_results says 2 whatever is passed, so a reader that relied on it would fail the cases with
// one or three elements.
QString itemsReply(const QString& elements)
{
    return "{\"items_onsale_get_response\":{\"items\":{\"item\":[" + elements + "]},\"total_results\":2}}";
}

TEST(GoodsReply, ItemsAtAnyDepthKeepEveryDigit)
{
    struct Case {
        const char* what;
        QString reply;
        GoodsReply::Kind kind;
        QList<QPair<QString, QString>> items;
        bool utf8;
    };
    // The long ids guard against number types that are too small. A double holds whole numbers
    // exactly only up to 2^53, about 9.0e15, so a 19-digit id would come back changed, and
    // 18446744073709551615 is past the signed 64-bit limit as well. In the duplicate case 42 keeps
    // its first place but takes the later title 新.
    const Case cases[] = {
        {"GBK titles, 12-digit id", itemsReply(R"({"num_iid":520013456789,"title":"100%棉 T恤"},{"title":"O'Brien 帽","num_iid":7})"),
         GoodsReply::Items, {{"520013456789", "100%棉 T恤"}, {"7", "O'Brien 帽"}}, false},
        {"UTF-8 only", itemsReply(R"({"num_iid":1,"title":"誠品"})"), GoodsReply::Items, {{"1", "誠品"}}, true},
        {"15 and 19 digits", itemsReply(R"({"num_iid":123456789012345,"title":"a"},{"num_iid":9223372036854775807,"title":"b"},{"num_iid":18446744073709551615,"title":"c"})"),
         GoodsReply::Items, {{"123456789012345", "a"}, {"9223372036854775807", "b"}, {"18446744073709551615", "c"}}, false},
        {"ids as text", itemsReply(R"({"num_iid":"12345678901234567890","title":"a"},{"num_iid":" 5'-- ","title":"b"})"),
         GoodsReply::Items, {{"12345678901234567890", "a"}, {"5'--", "b"}}, false},
        {"duplicate id: one item with the later title", itemsReply(R"({"num_iid":42,"title":"旧"},{"num_iid":43,"title":"x"},{"num_iid":42,"title":"新"})"),
         GoodsReply::Items, {{"42", "新"}, {"43", "x"}}, false},
        {"element without its own id names no item", itemsReply(R"({"num_iid":1,"title":"a"},{"title":"b"},{"num_iid":"","title":"c"})"),
         GoodsReply::Items, {{"1", "a"}}, false},
        {"no goods of that kind", "{\"items_inventory_get_response\":{\"total_results\":0}}", GoodsReply::Other, {}, false},
        {"refusal", "error_response:invalid session", GoodsReply::Other, {}, false},
        {"broken", "{\"num_iid\":[", GoodsReply::Malformed, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GoodsReply r = readGoodsReply(c.reply);
        EXPECT_EQ(r.kind, c.kind);
        QList<QPair<QString, QString>> got;
        for (const GoodsEntry& e : r.items)
            got.append({e.zid, e.title});
        EXPECT_EQ(got, c.items);
        if (c.kind == GoodsReply::Items)
            EXPECT_EQ(r.wasUtf8, c.utf8);
    }
}

// Works on a real backup.dba in a temporary program folder: rows go in through add, storeGoods
// changes them, and rows reads the table back as text.
class GoodsTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.createDatabases();
        ASSERT_TRUE(c.open(folder.file("backup.dba")));
    }
    // Leaves modified unset, so a test can tell rows stamped by storeGoods from seeded ones.
    // Values are bound, so a quote in a title needs no escaping.
    void add(const QString& zid, const QString& title, const QString& shortName, int type, int modi)
    {
        c.exec("insert into jxc_citem (zid,品名,简称,type,modi) values (:z,:t,:s,:k,:m)",
               {{":z", zid}, {":t", title}, {":s", shortName}, {":k", type}, {":m", modi}});
    }
    // "zid/品名/简称/type/modi" of every row, by id.
    QStringList rows()
    {
        QStringList out;
        vt::db::Statement q(c, "select zid,品名,简称,type,modi from jxc_citem order by id");
        while (q.next())
            out << QStringList{q.asString(0), q.asString(1), q.asString(2), q.asString(3), q.asString(4)}.join('/');
        return out;
    }
    // Declared before the connection: members are destroyed in reverse order, so the connection
    // goes before the folder that holds its file.
    vt::test::TempProgramFolder folder;
    vt::db::Connection c;
};

TEST_F(GoodsTable, RefreshWritesByKeyAndKeepsShortNames)
{
    // The seeded rows are a hand-added one without an id, one with its own short name, one that
    // the refresh will not name, and one with modi 0 and an empty short name.
    add("", "手工商品", "手工", ByHand, 1);
    add("100", "旧标题", "短名", OnSale, 1);
    add("200", "下架了", "二百", OnSale, 1);
    add("300", "回来了", "", OnSale, 0);
    const QDateTime when(QDate(2024, 3, 5), QTime(10, 0));
    storeGoods(c, OnSale, {{"300", "回来了"}, {"100", "新标题"}, {"400", "5'--"}}, when);
    // 100 takes the new title and keeps 短名. 200 is absent from the refresh, so its modi drops to 0
    // while its type stays. 300 gets modi 1 and its title as short name, and 400 is added the same
    // way.
    EXPECT_EQ(rows(), (QStringList{"/手工商品/手工/2/1", "100/新标题/短名/0/1", "200/下架了/二百/0/0",
                                   "300/回来了/回来了/0/1", "400/5'--/5'--/0/1"}));
    // Three entries were stored and three rows carry a time, so clearing modi on 200 does not
    // stamp it.
    EXPECT_EQ(c.scalar("select count(*) from jxc_citem where modified is not null").toInt(), 3);

    // The off-shelf refresh moves the item: no second row with the same id.
    storeGoods(c, OffShelf, {{"200", "下架了"}}, when);
    EXPECT_EQ(c.scalar("select count(*) from jxc_citem where zid='200'").toInt(), 1);
    EXPECT_EQ(c.scalar("select type from jxc_citem where zid='200'").toInt(), 1);
    EXPECT_EQ(c.scalar("select modi from jxc_citem where zid='200'").toInt(), 1);
    EXPECT_EQ(c.scalar("select 简称 from jxc_citem where zid='200'").toString(), "二百");
    // The lists as the page shows them.
    auto listed = [this](int kind) {
        QStringList ids;
        vt::db::Statement q(c, goodsListSql(kind));
        while (q.next())
            ids << q.asString("zid");
        return ids;
    };
    EXPECT_EQ(listed(OffShelf), (QStringList{"200"}));
    EXPECT_EQ(listed(OnSale), (QStringList{"", "100", "300", "400"})); // hand-added rows first
}

TEST_F(GoodsTable, AFailedWriteLeavesTheTableAsItWas)
{
    add("100", "标题", "短名", OnSale, 1);
    const QStringList before = rows();
    // The trigger stops inserts but not updates, so the existing row 100 could be changed before
    // the new id 999 fails. Unchanged rows at the end show that the store is undone as a whole.
    c.execNative("create trigger refuse before insert on jxc_citem begin select raise(abort, 'refused'); end");
    EXPECT_THROW(storeGoods(c, OnSale, {{"100", "新"}, {"999", "x"}}, vt::text::Clock::now()), vt::db::DbError);
    EXPECT_EQ(rows(), before);
}

} // namespace

// 保存 of the goods group rewrites the contents texts of the listed orders, and only those.
#include "OrderListFixture.h"
#include "app/TForm1.h"
#include "platform/db/Statement.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the settings page's save button over a queried order list and compares the order table
// before and after it. The fixture seeds the orders and one short-named goods row before the
// window opens, then queries the list and shows the page. The tests change options, press save,
// and read the result back through a second connection, so edits held only in the window don't
// count. One test covers the rewritten texts, the other a write refused partway.
class ListedContents : public vt::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        vt::ui::resetTerminated();
        ASSERT_NO_FATAL_FAILURE(createOrders([this](vt::db::Connection& c) {
            // This update covers every row, so it must run first: the narrower ones below then
            // give M1's second line quantity 1 and A1 its own goods id and title.
            c.exec("update shou set 数量=2, properties='颜色分类：红色;尺码:L', 规格='旧'");
            c.exec("update shou set 数量=1, 品名='袜子' where tid='M1' and orderno=2");
            c.exec("update shou set num_iid='520013456789012', 品名='100%棉 T恤 长标题' where tid='A1'");
            vt::db::Connection b;
            ASSERT_TRUE(b.open(folder.file("backup.dba")));
            b.exec("insert into jxc_citem (zid,品名,简称,type,modi) values ('520013456789012','100%棉 T恤','T恤短',0,1)");
        }));
        openWindow();
        ASSERT_TRUE(connectOrders());
        ASSERT_TRUE(connectBackup());
        openOrderList();
        queryFixtureWindow();
        ASSERT_NO_FATAL_FAILURE(showSettingsPage());
        tick(form->RadioButton1);
    }

    // The file as another connection reads it: only what the window committed.
    vt::db::Connection& file()
    {
        if (!file_.isOpen())
            EXPECT_TRUE(file_.open(folder.file("order.dba")));
        return file_;
    }

    // id -> "内件信息|品名|规格" of every row.
    QMap<qint64, QString> rows()
    {
        // Keyed by id, so two snapshots compare equal whatever order the unsorted query returns
        // the rows in.
        QMap<qint64, QString> out;
        vt::db::Statement q(file(), "select id,内件信息,品名,规格 from shou");
        while (q.next())
            out.insert(q.asInteger(0), q.asString(1) + "|" + q.asString(2) + "|" + q.asString(3));
        return out;
    }
    // Takes the ids from the window's list but the texts from the file, so a row changed only in
    // memory shows its old text here. Records count from 1.
    QMap<qint64, QString> listed()
    {
        QMap<qint64, QString> out;
        const QMap<qint64, QString> all = rows();
        const int id = form->orders().rows().fieldIndex("id");
        for (int r = 1; r <= form->orders().rows().recordCount(); ++r) {
            const qint64 k = form->orders().rows().valueAt(r, id).toLongLong();
            out.insert(k, all.value(k));
        }
        return out;
    }
    QString of(const char* tid, int orderno = 1)
    {
        return file().scalar("select 内件信息 from shou where tid=:t and orderno=:n",
                             {{":t", QString::fromUtf8(tid)}, {":n", orderno}}).toString();
    }

    // Opened by the first call of file() and reused for the rest of the test.
    vt::db::Connection file_;
};

TEST_F(ListedContents, SaveRewritesTheListedOrdersOnly)
{
    const QMap<qint64, QString> before = rows();
    const QMap<qint64, QString> listedBefore = listed();
    // Without at least one unlisted row, the loop over untouched rows below would check nothing.
    ASSERT_GE(listedBefore.size(), 3);
    ASSERT_LT(listedBefore.size(), before.size());

    tick(form->CheckBox41); // no 规格属性
    tick(form->CheckBox84); // 使用简称
    form->Edit15->setText("尺码:L");
    pressOnPage(form->SpeedButton27);
    vt::ui::Script script;
    pressOnPage(form->SpeedButton18);
    EXPECT_TRUE(script.texts().isEmpty());
    EXPECT_EQ(form->ContentsOptionsChanged, 0);
    EXPECT_EQ(form->FilterWordsChanged, 0);

    const QMap<qint64, QString> after = rows();
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!listedBefore.contains(it.key()))
            EXPECT_EQ(after.value(it.key()), it.value()) << "unlisted row " << it.key();
    ASSERT_TRUE(listedBefore.contains(form->ADOConnection2.scalar("select id from shou where tid='A1'").toLongLong()));
    // The short name comes from the goods row whose zid equals A1's num_iid, and *2 from its 数量.
    EXPECT_EQ(of("A1"), "T恤短 *2");
    // Properties 颜色分类：红色;尺码:L lose the filter word 尺码:L, and the full-width colon becomes a plain
    // one. The old 旧 is replaced although 规格 is left out of the contents.
    EXPECT_EQ(file().scalar("select 规格 from shou where tid='A1'").toString(), "颜色分类:红色;");
    // Both lines of M1 carry the whole order's text, one goods line per row with its own quantity.
    EXPECT_EQ(of("M1", 1), of("M1", 2));
    EXPECT_EQ(of("M1", 1), "袜子 *2\r\n袜子 *1");
    if (listedBefore.contains(form->ADOConnection2.scalar("select id from shou where tid='A3'").toLongLong()))
        EXPECT_EQ(of("A3"), ""); // a refunded single line
    EXPECT_EQ(of("C1"), "包");  // not in the list

    // The options were saved with them.
    vt::text::IniFile ini(folder.file("vsxut.dba"));
    EXPECT_EQ(ini.readString("secna", "item2"), "0");
    EXPECT_EQ(ini.readString("secl2", "item0"), "尺码:L");
}

TEST_F(ListedContents, AFailedRewriteChangesNoRow)
{
    const QMap<qint64, QString> before = rows();
    // Refuses M1 alone, so other listed orders could already have been rewritten. SQLite's abort
    // undoes just the failing statement, which is why the snapshot compares all rows.
    form->ADOConnection2.execNative(
        "create trigger refuse before update of 内件信息 on shou when new.tid='M1' begin select raise(abort, 'refused'); end");
    tick(form->CheckBox43);
    vt::ui::Script script;
    pressOnPage(form->SpeedButton18);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().first().kind, vt::ui::Shown::Error);
    EXPECT_EQ(rows(), before);
}

} // namespace

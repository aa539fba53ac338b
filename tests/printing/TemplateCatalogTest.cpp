// The express-template catalogue without a window: templates by key, the current template by
// key (kept over a reload), edits by key, and the signals its users follow.
#include "platform/db/Database.h"
#include "printing/TemplateCatalog.h"
#include "printing/TemplateRows.h"
#include "store/Schema.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vt::printing::TemplateCatalog;

namespace {

class TemplateCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("order.dba");
        vt::store::createOrderDatabase(path);
        ASSERT_TRUE(db.open(path));
        // Shipped: 圆通快递 (id 1), 电子面单 (id 20), and a delivery note the catalogue leaves out.
        for (const auto& t : {std::array<const char*, 5>{"韵达热敏", "热敏", "31", "韵达", "YUNDA"},
                              std::array<const char*, 5>{"申通", "多打", "42", "申通", "STO"}})
            db.exec("insert into report (name,[group],id,[index],sort,gname,code,numbo,visible) "
                    "values (:n,:g,:id,-1,(select max(sort)+1 from report),:gn,:c,'',-1)",
                    {{":n", QString::fromUtf8(t[0])}, {":g", QString::fromUtf8(t[1])}, {":id", QString::fromLatin1(t[2])},
                     {":gn", QString::fromUtf8(t[3])}, {":c", t[4]}});
        catalog.open(&db, vt::printing::expressListSql());
    }
    QVariant stored(const char* column, const char* id)
    {
        return db.scalar(QStringLiteral("select %1 from report where id=:id").arg(QLatin1String(column)), {{":id", QString::fromLatin1(id)}});
    }

    QTemporaryDir dir;
    vt::db::Connection db;
    TemplateCatalog catalog;
};

TEST_F(TemplateCatalogTest, TemplatesAndTheCurrentOneByKey)
{
    EXPECT_EQ(catalog.ids(), QStringList({"1", "20", "31", "42"}));
    struct Case { QString id; int position; const char* field; QString value; };
    for (const Case& c : {Case{"1", 1, "name", "圆通快递"}, Case{"20", 2, "code", "ZTO"},
                          Case{"42", 4, "group", "多打"}, Case{"3", 0, "name", ""}, Case{"", 0, "name", ""}}) {
        EXPECT_EQ(catalog.positionOf(c.id), c.position) << c.id.toStdString();
        EXPECT_EQ(catalog.value(c.id, c.field).toString(), c.value) << c.id.toStdString();
    }
    EXPECT_EQ(catalog.idWhere("gname", "韵达", "group", "热敏"), "31");
    EXPECT_EQ(catalog.idWhere("gname", "韵达", "group", "多打"), "");
    EXPECT_EQ(catalog.idWhere("name", "申通"), "42");

    QSignalSpy current(&catalog, &TemplateCatalog::currentChanged);
    EXPECT_EQ(catalog.currentId(), "1");
    EXPECT_TRUE(catalog.setCurrentId("31"));
    EXPECT_EQ(catalog.positionOf(catalog.currentId()), 3);
    EXPECT_EQ(catalog.currentValue("code").toString(), "YUNDA");
    EXPECT_FALSE(catalog.setCurrentId("99"));
    EXPECT_FALSE(catalog.setCurrentId(""));
    EXPECT_EQ(catalog.currentId(), "31");
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current[0][0].toString(), "31");

    // A stored value is written through at once; an edit of another template waits for the
    // apply, and neither moves the current template.
    QSignalSpy posted(&catalog, &TemplateCatalog::rowPosted);
    catalog.setStoredValue("20", "numbo", "KT");
    EXPECT_EQ(stored("numbo", "20").toString(), "KT");
    catalog.setValue("42", "numbo", "ST0001");
    catalog.setValue("99", "numbo", "lost");
    EXPECT_EQ(catalog.value("42", "numbo").toString(), "ST0001");
    EXPECT_EQ(catalog.value("31", "numbo").toString(), "");
    EXPECT_EQ(stored("numbo", "42").toString(), "");
    catalog.list()->applyUpdates();
    EXPECT_EQ(stored("numbo", "42").toString(), "ST0001");
    EXPECT_EQ(catalog.currentId(), "31");
    ASSERT_EQ(posted.count(), 2);
    EXPECT_EQ(posted[0][0].toString(), "20");
    EXPECT_EQ(posted[1][0].toString(), "42");

    // Closed: no templates, empty values, and a write does nothing.
    catalog.close();
    EXPECT_EQ(catalog.count(), 0);
    EXPECT_EQ(catalog.currentId(), "");
    EXPECT_FALSE(catalog.value("20", "code").isValid());
    catalog.setValue("20", "code", "X");
    EXPECT_EQ(stored("code", "20").toString(), "ZTO");
}

TEST_F(TemplateCatalogTest, AReloadKeepsTheCurrentTemplateByKey)
{
    QSignalSpy replaced(&catalog, &TemplateCatalog::rowsReplaced);
    ASSERT_TRUE(catalog.setCurrentId("31"));
    catalog.setValue("31", "name", "pending");
    // Another machine moves the template to the front.
    db.exec("update report set sort=0 where id='31'");
    catalog.reload();
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(catalog.ids(), QStringList({"31", "1", "20", "42"}));
    EXPECT_EQ(catalog.currentId(), "31");
    EXPECT_EQ(catalog.positionOf(catalog.currentId()), 1);
    EXPECT_EQ(catalog.currentValue("name").toString(), "韵达热敏");
    EXPECT_FALSE(catalog.list()->hasPendingChanges());

    // The current template left the catalogue: the one at its former position, or the last.
    struct Case { const char* current; const char* then; };
    for (const Case& c : {Case{"1", "20"}, Case{"42", "20"}}) {
        ASSERT_TRUE(catalog.setCurrentId(c.current));
        db.exec("update report set visible=-2 where id=:id", {{":id", c.current}});
        catalog.reload();
        EXPECT_EQ(catalog.currentId(), c.then) << c.current;
    }
}

} // namespace

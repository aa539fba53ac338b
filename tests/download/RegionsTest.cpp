// The region table from the shipped file: municipalities, autonomous regions, county-level
// cities, leagues and banners, and typed texts that are no region.
#include "download/Regions.h"
#include "platform/db/Database.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

using namespace vt::download;

namespace {

// Loads the shipped table into a newly created order.dba and puts to it the two questions of the
// pickers: the cities of a province and the districts of a city. The load has to come first, and
// the lookups use the same connection. The names stand for different shapes of the data, such as a
// municipality that is its own only city.
TEST(RegionsTest, ShippedTableAnswersThePickers)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    const QString csv = vt::test::sourceDir() + "/data/region/code.csv";
    ASSERT_GT(loadRegionTable(c, csv), 3000);
    EXPECT_EQ(loadRegionTable(c, csv), 0); // filled once

    EXPECT_EQ(regionCities(c, "北京市"), QStringList{"北京市"});
    EXPECT_TRUE(regionDistricts(c, "北京市").contains("朝阳区"));
    EXPECT_TRUE(regionCities(c, "重庆市") == QStringList{"重庆市"});
    EXPECT_TRUE(regionCities(c, "广西壮族自治区").contains("南宁市"));
    EXPECT_TRUE(regionDistricts(c, "南宁市").contains("青秀区"));
    EXPECT_TRUE(regionCities(c, "湖北省").contains("仙桃市"));
    // An empty list is the right answer here: this city has no districts under it.
    EXPECT_TRUE(regionDistricts(c, "仙桃市").isEmpty());
    EXPECT_TRUE(regionCities(c, "内蒙古自治区").contains("锡林郭勒盟"));
    EXPECT_TRUE(regionDistricts(c, "锡林郭勒盟").contains("正蓝旗"));
    EXPECT_TRUE(regionCities(c, "香港特别行政区").contains("九龙"));
    EXPECT_EQ(regionCities(c, "浙江省").first(), "杭州市");
    // Quotes, a comment mark and a percent sign mean something in SQL; typed by the seller they
    // must count as plain text and match nothing.
    for (const QString& typed : {QStringLiteral("O'Brien"), QStringLiteral("5'--"), QStringLiteral("100%棉")}) {
        EXPECT_TRUE(regionCities(c, typed).isEmpty());
        EXPECT_TRUE(regionDistricts(c, typed).isEmpty());
    }
    EXPECT_EQ(c.scalar("select count(*) from code where 邮编<>''").toInt(), 0);
}

} // namespace

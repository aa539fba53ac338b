// The library handed its template by key (TaskKeysById): the template is the one row of the
// waybill list that holds the key, wherever the list now puts it; a template deleted, or copied
// under the same key, since the program read its catalogue is refused with nothing printed.
#include "Fixture.h"

#include <gtest/gtest.h>

namespace {


TEST(TemplateByKey, TheTemplateIsTheOneRowWithItsKeyElseNothingIsPrinted)
{
    // 圆通快递 (id 1) is shipped on 230 x 127 mm paper; 电子面单 (id 20) on 100 x 180 mm.
    const struct {
        const char* name;
        const char* meanwhile;
        int result;
        QSizeF paper; // of the one page printed; none printed when empty
    } cases[] = {
        {"as read", "", vt::printlib::PrintedOrNumbered, QSizeF(230, 127)},
        {"moved behind another", "update report set sort=9 where id='1'", vt::printlib::PrintedOrNumbered,
         QSizeF(230, 127)},
        {"copied under its key",
         "insert into report (name,[group],id,[index],sort,gname,code,numbo,visible) "
         "select name,[group],id,[index],sort,gname,code,numbo,visible from report where id='1'",
         vt::printlib::TemplateAmbiguous, QSizeF()},
        {"deleted", "delete from report where id='1'", vt::printlib::TemplateGone, QSizeF()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::test::PrintFixture f;
        const qint64 id = f.addOrder({{"tid", "T1"}, {"订单号", "T1"}, {"快递单号", "YT100"}});
        if (*c.meanwhile)
            f.db.exec(QString::fromUtf8(c.meanwhile));
        vt::ui::Script script;
        EXPECT_EQ(vt::printlib::taskKeysById(23, "1", QString::number(id), QString(), 1, 0), c.result);
        if (f.module())
            f.module()->finishThreadPrints();
        if (c.paper.isEmpty()) {
            EXPECT_TRUE(f.printed.isEmpty());
            // Refused without a word: the program names the template.
            EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
        } else {
            ASSERT_EQ(f.printed.size(), 1);
            ASSERT_FALSE(f.printed[0].doc.pages.isEmpty());
            EXPECT_EQ(f.printed[0].doc.pages[0].size.toSize(), c.paper.toSize());
        }
    }
}

} // namespace

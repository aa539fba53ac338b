// The watermark depth arrows of the waybill designer pressed past their end: the watermark they
// lay out again shows at once in the designer, here in the width its properties show.
#include "Fixture.h"
#include "platform/report/DesignerProperties.h"
#include "printlib/TRMDesignerForm.h"
#include "platform/text/IniFile.h"
#include "tests/support/Hand.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using vt::printlib::TRMDesignerForm;

TEST(DesignerDepthArrows, TheWatermarkLaidOutAgainShowsInTheDesigner)
{
    vt::test::PrintFixture f;
    const int pos = f.addWaybillTemplate("zt0", "热敏", "YTO", 10);
    // The watermark picture lower on the page than its arrows' layout expects: the arrows narrow it.
    vt::report::ReportTemplate t;
    ASSERT_TRUE(t.load(f.folder.file("rept/zt0.rmf"), nullptr));
    ASSERT_NE(t.find("Picture9"), nullptr);
    t.find("Picture9")->y += 10;
    ASSERT_TRUE(t.save(f.folder.file("rept/zt0.rmf"), nullptr));
    vt::text::IniFile(f.folder.file("rm.dba")).writeInteger("zt0.rmf", "clrbz", 1);
    vt::text::IniFile(f.folder.file("rm.dba")).writeInteger("zt0.rmf", "clrno", 9);
    const qint64 order = f.addOrder({{"目的地编码", "021 123-4"}, {"目的地", "上海"}});

    vt::ui::Script script;
    bool ran = false;
    script.onModal(QStringLiteral("TRMDesignerForm"), [&](QDialog* dialog) {
        ran = true;
        auto& d = *static_cast<TRMDesignerForm*>(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.select(d.findObject("Picture9"));
        QDoubleSpinBox* shownWidth = d.properties()->wSpin;
        EXPECT_EQ(d.Edit3->text(), "9");
        const double before = d.model().find("Picture9")->w;
        EXPECT_NEAR(shownWidth->value(), before, 0.01);

        vt::test::press(d.UpDown1->up); // past 9
        EXPECT_EQ(d.Edit3->text(), "9");
        const double after = d.model().find("Picture9")->w;
        EXPECT_LT(after, before - 1) << "the arrows laid nothing out again";
        EXPECT_NEAR(shownWidth->value(), after, 0.01);
        return int(QDialog::Accepted);
    });
    f.call(21, pos, QString::number(order));
    EXPECT_TRUE(ran) << "the designer was not opened";
}

} // namespace

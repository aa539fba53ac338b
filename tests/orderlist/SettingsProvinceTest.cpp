// The province dialog of the field filter: ticks to filter text, saved choices.
#include "OrderListFixture.h"
#include "app/TForm1.h"
#include "orderlist/SettingsPage.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the province panel of the main window's field filter and checks the text it leaves in the
// value box. Each test opens the panel through open(), and a press on BitBtn1 then writes the text
// to ComboBox7 and hides Panel16. Confirmed texts are also saved, in ComboBox10 for 到达省份 and in
// ComboBox22 for 抵达区域, and stay there for later openings in the same test.
class ProvinceFilter : public vt::test::MainWindowFixture {
protected:
    // Returns null for a caption no box carries, so the names used in the tests must match the
    // captions exactly.
    QCheckBox* box(const QString& caption) const
    {
        for (QCheckBox* b : form->ProvinceBoxes)
            if (b->text() == caption)
                return b;
        return nullptr;
    }
    QStringList items(QComboBox* c) const
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // Opens the dialog as a seller does: the field picked, then 自定义 in its value list.
    void open(bool area)
    {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        form->ComboBox6->setCurrentText(area ? "抵达区域" : "到达省份");
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(form->ComboBox7, QStringLiteral("自定义")));
        ASSERT_EQ(form->ComboBox7->currentText(), "自定义");
        // isVisible() is true only when the parents are shown too, which is why the window comes
        // up first. The wait allows for a panel that appears after the pick has returned.
        ASSERT_TRUE(vt::test::waitUntil([this] { return form->Panel16->isVisible(); }));
    }
};

TEST_F(ProvinceFilter, TicksBecomeTheFilterText)
{
    // The names run without a gap: CheckBox5 to CheckBox38 is 38 - 5 + 1 = 34 boxes.
    ASSERT_EQ(form->ProvinceBoxes.size(), 34);
    EXPECT_EQ(form->ProvinceBoxes.first()->objectName(), "CheckBox5");
    EXPECT_EQ(form->ProvinceBoxes.last()->objectName(), "CheckBox38");
    struct Case {
        bool exclude;
        QStringList ticked;
        bool other;
        QString otherText;
        QString text;
    };
    // The text is the prefix, the ticked provinces, then the free entry, joined by "，". Provinces
    // come in a fixed order, not the order of ticking: 上海 then 北京 gives 包含-北京，上海. A ticked but
    // empty free entry adds no separator, and quotes pass through unchanged.
    const Case cases[] = {
        {false, {"上海", "北京"}, false, "", "包含-北京，上海"},
        {true, {"北京"}, false, "", "不含-北京"},
        {false, {"河北"}, false, "", "包含-河北"},
        {false, {}, false, "", "包含-"},
        {true, {}, false, "", "不含-"},
        {false, {"澳门", "黑龙江"}, true, "O'Brien市", "包含-黑龙江，澳门，O'Brien市"},
        {false, {}, true, "5'--", "包含-5'--"},
        {false, {"浙江"}, true, "", "包含-浙江"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_NO_FATAL_FAILURE(open(false));
        tick(form->RadioGroup3->button(c.exclude ? 1 : 0));
        for (const QString& p : c.ticked)
            tick(box(p));
        // Both are set in every case, even to off and empty, so that O'Brien市 from one case cannot
        // reach the next.
        form->CheckBox50->setChecked(c.other);
        form->Edit24->setText(c.otherText);
        vt::test::press(form->BitBtn1);
        EXPECT_EQ(form->ComboBox7->currentText(), c.text);
        // isVisibleTo() asks for the panel's own state, so a hidden tab page cannot make this
        // check pass.
        EXPECT_FALSE(form->Panel16->isVisibleTo(form->TabSheet1));
    }
}

TEST_F(ProvinceFilter, ChoicesAreSavedPerFieldSortedAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(open(false));
    tick(box("浙江"));
    vt::test::press(form->BitBtn1);
    ASSERT_NO_FATAL_FAILURE(open(false));
    tick(box("北京"));
    vt::test::press(form->BitBtn1);
    ASSERT_NO_FATAL_FAILURE(open(false));
    tick(box("北京"));
    vt::test::press(form->BitBtn1); // the same text twice is kept twice
    EXPECT_EQ(items(form->ComboBox10).size(), 3);
    EXPECT_EQ(items(form->ComboBox10).count("包含-北京"), 2);
    EXPECT_EQ(items(form->ComboBox7).first(), "全部");
    EXPECT_EQ(items(form->ComboBox7).last(), "自定义");
    // 全部, the three saved texts and 自定义 make five.
    EXPECT_EQ(items(form->ComboBox7).size(), 5);
    EXPECT_EQ(form->ComboBox7->currentText(), "包含-北京");

    // 抵达区域 keeps its own list.
    ASSERT_NO_FATAL_FAILURE(open(true));
    form->CheckBox50->setChecked(true);
    form->Edit24->setText("杭州");
    vt::test::press(form->BitBtn1);
    EXPECT_EQ(items(form->ComboBox22), QStringList{"包含-杭州"});
    EXPECT_EQ(items(form->ComboBox10).size(), 3);

    // 删除 removes the selected entry of the list in use and selects the first.
    ASSERT_NO_FATAL_FAILURE(open(false));
    // Found by its text, so the test does not depend on where sorting puts it.
    form->ComboBox10->setCurrentIndex(form->ComboBox10->findText("包含-浙江"));
    vt::test::press(form->BitBtn2);
    EXPECT_EQ(items(form->ComboBox10), (QStringList{"包含-北京", "包含-北京"}));
    EXPECT_EQ(form->ComboBox10->currentIndex(), 0);
}

TEST_F(ProvinceFilter, CloseButtonResetsTheFilter)
{
    ASSERT_NO_FATAL_FAILURE(open(false));
    // Puts a filter text in the box without confirming it, so the return to 全部 must come from the
    // button.
    form->ComboBox7->setEditText("包含-北京");
    vt::test::press(form->SpeedButton24);
    EXPECT_EQ(form->ComboBox7->currentText(), "全部");
    EXPECT_FALSE(form->Panel16->isVisibleTo(form->TabSheet1));
}

} // namespace

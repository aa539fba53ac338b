// The express-waybill template window driven as a user would: common templates, rename,
// search, creation on an older database, and the screenshot.
#include "TemplateFixture.h"
#include "printing/TemplateRows.h"
#include "store/Schema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include "orderlist/Settings.h"
#include "orderlist/SettingsPage.h"
#include "tests/support/BuildPaths.h"
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace {

using vt::test::TemplateFixture;

// These tests work Form2 over a fresh database and compare the places that hold the common
// templates: its own tab strip and MemTableEh1, the main window's courier tabs, and the report
// table. Adding, inserting, removing and renaming change only the first two until SpeedButton4
// confirms; SpeedButton5 leaves the window and can drop the changes. SetUp has already run
// FormCreate, so anything creation must find in storage goes through the storedCommon and
// prepareDatabase overrides, or needs a second TForm2. TearDown deletes the windows, so a test
// that deletes one must also clear its pointer.
class TemplateWindow : public TemplateFixture {
protected:
    // Moves the dataset cursor directly instead of pressing a grid row. A failed ASSERT returns
    // only from this helper, so the calling test carries on with the cursor where it was.
    void pick(const QString& name)
    {
        ASSERT_TRUE(Form2->MemTableEh1->locate("name", name)) << name.toStdString();
    }
    // The position in CommonTemplates() is used as the tab index, which holds only while the strip
    // shows the names in that same order.
    void selectCommon(const QString& caption)
    {
        const int i = Form2->CommonTemplates().indexOf(caption);
        ASSERT_GE(i, 0);
        Form2->TabControl1->setCurrentIndex(i);
    }
    // Every express row's stored index is its position among the main window's courier tabs.
    void expectIndexInvariant()
    {
        // indexOf gives -1 for a name without a tab, the same value the fixture stores for
        // templates that are not common, so one comparison covers both kinds of row. The 发货单 rows
        // have no courier tab and are left out by the query.
        const QStringList tabs = form->CourierTabs();
        vt::db::Dataset ds(&form->ADOConnection2);
        ds.setSql("select name,index from report where group='多打' or group='热敏'");
        ds.open();
        for (ds.first(); !ds.eof(); ds.next())
            EXPECT_EQ(ds.asInteger("index"), tabs.indexOf(ds.asString("name"))) << ds.asString("name").toStdString();
    }
};

TEST_F(TemplateWindow, CreationFillsTheCourierTabsAndPlacesTheCursor)
{
    ASSERT_TRUE(created);
    EXPECT_EQ(form->CourierTabs(), QStringList({"圆通快递", "电子面单"}));
    EXPECT_EQ(Form2->CommonTemplates(), form->CourierTabs());
    EXPECT_EQ(courierTabs()->currentIndex(), 0);
    EXPECT_EQ(currentTemplate(), "圆通快递");
    EXPECT_EQ(Form2->Edit1->text(), "圆通快递");
    // The query and the in-memory table must stand on the same record number, not merely both have
    // a current row.
    EXPECT_EQ(Form2->ADOQuery1.recNo(), Form2->MemTableEh1->recNo());
    EXPECT_EQ(vt::text::IniFile(folder.file("vsxut.dba")).readString("sec", "reg"), "1");
}

// The steps run on one window, each starting from the tabs the previous one left. Insert places
// the picked template before the selected tab: with 电子面单 selected at 1, 申通O'Brien takes 1 and 电子面单
// moves to 2.
TEST_F(TemplateWindow, IndexFollowsTheTabsAfterAddingInsertingAndRemoving)
{
    // A null name leaves the cursor alone, a null selected leaves the tab alone, and a null
    // message means that no dialog may appear.
    struct Step { const char* op; const char* name; const char* selected; QStringList tabs; const char* message; };
    const Step steps[] = {
        {"add", "中通热敏", nullptr, {"圆通快递", "电子面单", "中通热敏"}, nullptr},
        {"add", "电子面单", nullptr, {"圆通快递", "电子面单", "中通热敏"}, "请在所有模板中选一个常用模板中没有的名称！"},
        {"insert", "申通O'Brien", "电子面单", {"圆通快递", "申通O'Brien", "电子面单", "中通热敏"}, nullptr},
        {"insert", "中通热敏", "圆通快递", {"圆通快递", "申通O'Brien", "电子面单", "中通热敏"}, "请在所有模板中选一个常用模板中没有的名称！"},
        {"remove", nullptr, "圆通快递", {"申通O'Brien", "电子面单", "中通热敏"}, nullptr},
        {"remove", nullptr, "电子面单", {"申通O'Brien", "中通热敏"}, nullptr},
        {"insert", "A圆通快递X", "中通热敏", {"申通O'Brien", "A圆通快递X", "中通热敏"}, nullptr},
    };
    Form2->show();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.op) + " " + (s.name ? s.name : "") + " at " + (s.selected ? s.selected : ""));
        // A new script for each step, so that texts() holds only the messages of that step's
        // press.
        vt::ui::Script script;
        if (s.name)
            pick(QString::fromUtf8(s.name));
        // Selected after the pick: the expected tabs rely on a tab selection leaving the grid
        // cursor on the picked template, since inserting the selected one itself would be refused
        // as a duplicate.
        if (s.selected)
            selectCommon(QString::fromUtf8(s.selected));
        QToolButton* b = QString(s.op) == "add" ? Form2->SpeedButton1 : QString(s.op) == "insert" ? Form2->SpeedButton2 : Form2->SpeedButton3;
        pressButton(b);
        EXPECT_EQ(Form2->CommonTemplates(), s.tabs);
        EXPECT_EQ(script.texts(), s.message ? QStringList{QString::fromUtf8(s.message)} : QStringList());
        // Record numbers start at 1. Rows outside the strip must carry -1, and the check also runs
        // after refused steps, which may not disturb any index.
        for (int r = 1; r <= Form2->MemTableEh1->recordCount(); ++r)
            EXPECT_EQ(Form2->MemTableEh1->valueAt(r, "index").toInt(),
                      s.tabs.indexOf(Form2->MemTableEh1->valueAt(r, "name").toString()));
    }
    // Nothing reaches the main window or report before the confirm.
    EXPECT_EQ(form->CourierTabs(), QStringList({"圆通快递", "电子面单"}));
    // The window's own copy of this row already has index 2, while the stored row keeps the -1
    // from the fixture.
    EXPECT_EQ(reportValue("index", "中通热敏").toInt(), -1);
    pressButton(Form2->SpeedButton4);
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(form->CourierTabs(), QStringList({"申通O'Brien", "A圆通快递X", "中通热敏"}));
    expectIndexInvariant();
}

TEST_F(TemplateWindow, TheLastCommonTemplateStaysAndCancelWithNoRestoresEverything)
{
    Form2->show();
    selectCommon("电子面单");
    pressButton(Form2->SpeedButton3);
    {
        vt::ui::Script script;
        pressButton(Form2->SpeedButton3);
        EXPECT_EQ(script.texts(), QStringList{"    请至少保留一个常用模版！   "});
        EXPECT_EQ(Form2->CommonTemplates(), QStringList{"圆通快递"});
    }
    // This template is not a common one, so its rename leaves a pending row change in addition to
    // the removed tab; answering No has to undo both.
    pick("韵达热敏");
    Form2->Edit1->setText("韵达改名");
    pressButton(Form2->SpeedButton9);
    vt::ui::Script script;
    // The answer is queued before the press because the question is asked while the press is being
    // handled.
    script.answer(vt::ui::No);
    pressButton(Form2->SpeedButton5);
    EXPECT_EQ(script.texts(), QStringList{"已经有更改，是否保存？"});
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Form2->CommonTemplates(), QStringList({"圆通快递", "电子面单"}));
    EXPECT_TRUE(Form2->MemTableEh1->locate("name", "韵达热敏"));
    EXPECT_FALSE(Form2->MemTableEh1->hasPendingChanges());
    EXPECT_EQ(reportValue("count(*)", "韵达改名").toInt(), 0);
    expectIndexInvariant();
}

class EmptyCommon : public TemplateFixture {
protected:
    // SetUp calls this after construction, so the override takes effect: a count of 0 is stored
    // and no items.
    QStringList storedCommon() const override { return {}; }
};

TEST_F(EmptyCommon, NoTabsLeaveTheCursorOnTheLastRowAndConfirmIsRefused)
{
    EXPECT_TRUE(form->CourierTabs().isEmpty());
    // With no first tab there is no name to place the cursor by.
    EXPECT_EQ(Form2->MemTableEh1->recNo(), Form2->MemTableEh1->recordCount());
    Form2->show();
    {
        vt::ui::Script script;
        pressButton(Form2->SpeedButton4);
        EXPECT_EQ(script.texts(), QStringList{"    请最少添加一个常用模版！   "});
        EXPECT_TRUE(Form2->isVisible());
    }
    // 插入 into an empty strip adds.
    Form2->MemTableEh1->locate("name", "中通热敏");
    pressButton(Form2->SpeedButton2);
    pressButton(Form2->SpeedButton4);
    EXPECT_EQ(form->CourierTabs(), QStringList{"中通热敏"});
    EXPECT_EQ(reportValue("index", "中通热敏").toInt(), 0);
    // "快递单设置" with the tab opens the window on its template.
    Form2->MemTableEh1->first();
    // The cursor was moved to the first row and the confirm has hidden the window, so both the
    // visible window and the current template must come from this press.
    pressButton(form->SpeedButton6);
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(currentTemplate(), "中通热敏");
}

// The cases build on each other. 中通热敏 takes the name 韵达热敏 and the former holder becomes 韵达热敏r;
// when 申通O'Brien then takes it too, r is already in use, so rr must appear.
TEST_F(TemplateWindow, RenameGivesAClashingNameAnRAndRenamesTheTab)
{
    struct Case { const char* from; const char* to; QStringList names; };
    const Case cases[] = {
        {"电子面单", "电子面单", {"电子面单"}},                       // own name: unchanged
        {"中通热敏", "韵达热敏", {"韵达热敏", "韵达热敏r"}},         // the other one gives way
        {"申通O'Brien", "韵达热敏", {"韵达热敏", "韵达热敏r", "韵达热敏rr"}}, // and never clashes again
        {"A圆通快递X", "", {""}},                                  // an empty name is accepted
    };
    Form2->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        pick(QString::fromUtf8(c.from));
        // The rename must keep the cursor on the same record, even when another row has to change
        // its name as well.
        const int rec = Form2->MemTableEh1->recNo();
        Form2->Edit1->setText(QString::fromUtf8(c.to));
        pressButton(Form2->SpeedButton9);
        EXPECT_EQ(Form2->MemTableEh1->recNo(), rec);
        EXPECT_EQ(currentTemplate(), QString::fromUtf8(c.to));
        QStringList names;
        for (int r = 1; r <= Form2->MemTableEh1->recordCount(); ++r) {
            const QString n = Form2->MemTableEh1->valueAt(r, "name").toString();
            if (c.names.contains(n))
                names << n;
        }
        // Both lists are sorted because only the set of names matters, not which row received
        // which suffix. A duplicate would be collected twice and fail the comparison.
        names.sort();
        QStringList want = c.names;
        want.sort();
        EXPECT_EQ(names, want);
    }
    // A common template renamed renames its tab at once; the courier tab after the confirm.
    pick("电子面单");
    Form2->Edit1->setText("中通电子");
    pressButton(Form2->SpeedButton9);
    EXPECT_EQ(Form2->CommonTemplates(), QStringList({"圆通快递", "中通电子"}));
    EXPECT_EQ(form->CourierTabs(), QStringList({"圆通快递", "电子面单"}));
    pressButton(Form2->SpeedButton4);
    EXPECT_EQ(form->CourierTabs(), QStringList({"圆通快递", "中通电子"}));
    EXPECT_EQ(reportValue("count(*)", "中通电子").toInt(), 1);
    // The renamed template keeps its place: it was the second tab and is still stored with index
    // 1.
    EXPECT_EQ(reportValue("index", "中通电子").toInt(), 1);
}

// Chinese characters count as two bytes here: a plus 圆通快递 makes 9, so 标 would need bytes 10 and
// 11. With X in its place the prefix is exactly 10 bytes and everything after it is ignored.
// Lower-case a and o also find A and O.
TEST_F(TemplateWindow, SearchUsesTheFirstTenBytesWithoutSplittingACharacter)
{
    struct Case { const char* text; const char* found; };
    const Case cases[] = {
        {"a圆通快递标准模板", "A圆通快递X"},  // 10 bytes would end inside 标: the cut keeps 9
        {"a圆通快递", "A圆通快递X"},
        {"申通o'b", "申通O'Brien"},
        {"圆通", "圆通快递"},
        {"a圆通快递X还有更多", "A圆通快递X"},      // a longer text finds what its prefix finds
        {"圆通", "圆通快递"},
        {"没有这个", "圆通快递"},                  // no match: the list stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Setting the text is enough to run the search; no button is pressed. The cases share one
        // window, so the unmatched text at the end must leave the row found by the case before it.
        Form2->Edit2->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(currentTemplate(), QString::fromUtf8(c.found));
    }
    EXPECT_EQ(vt::printing::searchPrefix("a圆通快递标准"), "a圆通快递");
}

TEST_F(TemplateWindow, TiesInSortKeepTheRowKeyOrder)
{
    // Written straight to the database, so the window sees it only after the reload. With equal
    // sort values the expected order is the shipped rows first, then the fixture's insertion
    // order.
    form->ADOConnection2.exec("update report set sort=1 where group='多打' or group='热敏'");
    Form2->ReloadKeepingPosition();
    QStringList names;
    for (int r = 1; r <= Form2->MemTableEh1->recordCount(); ++r)
        names << Form2->MemTableEh1->valueAt(r, "name").toString();
    EXPECT_EQ(names, QStringList({"圆通快递", "电子面单", "中通热敏", "韵达热敏", "申通O'Brien", "顺丰菜鸟", "A圆通快递X"}));
    EXPECT_EQ(Form2->ADOQuery1.recordCount(), Form2->MemTableEh1->recordCount());
}

class OlderDatabase : public TemplateFixture {
protected:
    // Runs after the fixture rows are inserted and before the windows exist, so FormCreate meets a
    // report table without these columns.
    void prepareDatabase(vt::db::Connection& c) override
    {
        c.execNative("ALTER TABLE report DROP COLUMN typtext3");
        c.execNative("ALTER TABLE report DROP COLUMN did");
    }
};

TEST_F(OlderDatabase, CreationAddsTheMissingColumns)
{
    ASSERT_TRUE(created);
    const QStringList cols = form->ADOConnection2.columns("report");
    EXPECT_TRUE(cols.contains("typtext3"));
    EXPECT_TRUE(cols.contains("did"));
    // Two shipped express templates and five from the fixture; the 发货单 rows are not listed.
    EXPECT_EQ(Form2->MemTableEh1->recordCount(), 7);
    EXPECT_EQ(currentTemplate(), "圆通快递");
    // Nothing left to add the second time.
    EXPECT_TRUE(vt::printing::upgradeReportColumns(form->ADOConnection2).isEmpty());
}

// Uses a bare connection without windows, so the columns can only come from upgradeOrderDatabase
// and not from FormCreate.
TEST(ReportUpgrade, TheUpdaterAddsTheColumnsAndTheGramTable)
{
    vt::test::TempProgramFolder folder;
    folder.createDatabases();
    vt::db::Connection c;
    ASSERT_TRUE(c.open(folder.file("order.dba")));
    c.execNative("ALTER TABLE report DROP COLUMN typtext3");
    c.execNative("ALTER TABLE report DROP COLUMN did");
    c.execNative("DROP TABLE cngra");
    vt::store::upgradeOrderDatabase(c);
    EXPECT_TRUE(c.columns("report").contains("typtext3"));
    EXPECT_TRUE(c.columns("report").contains("did"));
    EXPECT_TRUE(c.tableExists("cngra"));
    // The doubled quote stores 5'-- as the value. Reading it back after the second upgrade shows
    // that existing columns are not dropped and created again.
    c.exec("update report set typtext3='5''--',did='100%棉' where id='1'");
    EXPECT_EQ(c.scalar("select did from report where id='1'").toString(), "100%棉");
    vt::store::upgradeOrderDatabase(c); // again: nothing to do, nothing lost
    EXPECT_EQ(c.scalar("select typtext3 from report where id='1'").toString(), "5'--");
}

TEST_F(TemplateWindow, ItsGridPicksTheMainWindowsTemplateAndClosingLeavesNone)
{
    ASSERT_TRUE(created);
    ASSERT_NO_FATAL_FAILURE(vt::test::showWindowOf(Form2));
    // positionOf counts from 1 and the grid rows from 0; a position below 1 fails the next check.
    const int row = form->Templates.positionOf("21") - 1;
    ASSERT_GE(row, 0);
    // Makes sure the press is what changes the current template.
    ASSERT_NE(form->Templates.currentId(), "21");
    ASSERT_NO_FATAL_FAILURE(vt::test::pressRow(Form2->DBGridEh1, row));
    EXPECT_EQ(form->Templates.currentId(), "21");
    EXPECT_EQ(form->Templates.currentValue("name").toString(), "中通热敏");
    EXPECT_TRUE(form->Templates.currentThermal());

    delete Form2;
    // Cleared so that TearDown deletes a null pointer, which does nothing, instead of deleting the
    // window twice. The main window lives on and must answer with empty values.
    Form2 = nullptr;
    EXPECT_EQ(form->Templates.count(), 0);
    EXPECT_EQ(form->Templates.currentId(), "");
    EXPECT_FALSE(form->Templates.currentValue("name").isValid());
    EXPECT_FALSE(form->Templates.currentThermal());
}

TEST_F(TemplateWindow, AWindowLeftOverItsMainWindowShowsNoTemplates)
{
    ASSERT_TRUE(created);
    delete Form4;
    Form4 = nullptr;
    delete form;
    // Both pointers are cleared, since TearDown deletes through form. Form2 now outlives the main
    // window whose connection its data came from.
    Form1 = form = nullptr;
    ASSERT_NO_FATAL_FAILURE(vt::test::showWindowOf(Form2));
    EXPECT_EQ(Form2->DBGridEh1->model()->rowCount(), 0);
    EXPECT_EQ(Form2->MemTableEh1->recordCount(), 0);
    EXPECT_EQ(Form2->Edit1->text(), "");
}

TEST_F(TemplateWindow, AutoNumberBoxMirrorsTheSetting)
{
    Form2->CheckBox2->setChecked(true);
    EXPECT_EQ(form->AutoNumberOnPreview(), 1);
    Form2->CheckBox2->setChecked(false);
    EXPECT_EQ(form->f2ck2, 0);
}

TEST_F(TemplateWindow, Screenshot)
{
    Form2->show();
    pick("中通热敏");
    Form2->Edit1->setText(currentTemplate());
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage shot = Form2->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The picture is written to the source tree only when the variable is set and not empty; an
    // ordinary run just checks that grabbing gives an image.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/template-window.png"));
    }
}

} // namespace

namespace {

TEST_F(TemplateWindow, CreationReadsTheMainWindowSettings)
{
    // The main window's own settings-page controls; the newer relay base is in use.
    form->Label61->setText("http://relay/ordhub/qx/");
    form->Label65->setText("http://relay/ordhub/qx/");
    vt::orderlist::RadioGroup* radio = form->RadioGroup1;
    QComboBox* provinces = form->ComboBox10;
    QListWidget* goods = form->ListBox2;
    QComboBox* joiner = form->ComboBox12;
    // The order matters: the boxes are compared with want by position, the last one against item8.
    const QList<QCheckBox*> boxes = {form->CheckBox40, form->CheckBox41, form->CheckBox42, form->CheckBox43,
                                     form->CheckBox44, form->CheckBox45, form->CheckBox84};
    // Set against the expected false, so creation has to clear the box. That difference, with the
    // flag reset to 0, is what lets the final check see a change.
    form->CheckBox42->setChecked(true);
    form->ContentsOptionsChanged = 0;
    {
        // The block ends the IniFile's life before creation reads the same file.
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        ini.writeInteger("secna", "radiog", 2);
        ini.writeString("secna", "item1", "0");
        ini.writeString("secna", "item8", "1");
        ini.writeInteger("secna", "item7", 2);
        ini.writeInteger("pacid", "upd", 7);
        vt::orderlist::writeList(ini, "secm", {"北京", "O'Brien省"});
        vt::orderlist::writeList(ini, "secl2", {"100%棉"});
    }
    // A second window is needed because the fixture's Form2 was created before these settings were
    // written. It is local and goes away before TearDown deletes the main window.
    TForm2 w;
    ASSERT_TRUE(w.FormCreate());
    EXPECT_EQ(radio->itemIndex(), 2); // 普通接口 is shown as 极速接口
    EXPECT_EQ(form->DownloadMode, 1);
    EXPECT_EQ(provinces->count(), 2);
    EXPECT_EQ(provinces->itemText(1), "O'Brien省");
    ASSERT_EQ(goods->count(), 1);
    EXPECT_EQ(goods->item(0)->text(), "100%棉");
    EXPECT_EQ(joiner->currentIndex(), 2);
    EXPECT_EQ(w.UpDown1->value(), 7);
    const bool want[] = {false, true, false, true, false, true, true}; // item1..item6 defaults, item8
    for (int i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i]->isChecked(), want[i]) << boxes[i]->objectName().toStdString();
    // Stored options that differ from the boxes count as a change.
    EXPECT_EQ(form->ContentsOptionsChanged, 1);
}

} // namespace

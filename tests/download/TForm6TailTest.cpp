// The end of a confirmed grant: the carrier's thermal template and its "-菜鸟" variant get their
// tabs on the common-template strip, the templates' index follows the tabs in report, and the
// main window's courier tabs and their copy get the new tabs.
#include "app/TForm1.h"
#include "download/TForm6.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"
#include "tests/download/GrantFixture.h"
#include "tests/support/PressShown.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PreparedBrowser.h"

#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

using vt::test::HttpReply;

namespace {

QStringList tabs(const QTabBar* t)
{
    // Lists the tab texts from left to right, so a comparison checks their order as well.
    QStringList l;
    for (int i = 0; i < t->count(); ++i)
        l << t->tabText(i);
    return l;
}

// The fixture's express templates in sort order: name, group, gname.
const char* const kTemplates[][3] = {
    {"圆通快递", "多打", "圆通"},
    {"中通热敏", "热敏", "中通"},
    {"中通热敏-菜鸟", "热敏", "中通菜鸟"},
    {"顺丰热敏", "热敏", "顺丰"},
    {"顺丰热敏-菜鸟", "热敏", "顺丰菜鸟"},
    {"申通热敏", "热敏", "申通"},
};

// One run of the test: how the grant is confirmed, which tabs are on the strip before, and what
// must be there afterwards. If expected equals common, the confirmation must leave the strip and
// the stored indexes alone.
struct Case {
    const char* name;
    const char* road;     // "gateway" or "own" (carrier without review)
    int carrier;          // RadioGroup3 item (gateway) or RadioGroup4 item (own)
    bool component;       // the cloud-print component is installed
    QStringList common;   // common templates before
    QStringList expected; // common templates after
    const char* current;  // the template list's row afterwards
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class TForm6Tail : public ::testing::TestWithParam<Case> {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer gateway;
    vt::db::Connection db;

    void SetUp() override
    {
        // The settings file and the report table are filled before the windows are made, so the
        // windows start from this state. Form1, Form2 and Form6 are then created in that order and
        // deleted in reverse.
        const Case& c = GetParam();
        ASSERT_NO_FATAL_FAILURE(vt::test::startPeer(pf, gateway, "gateway", db));
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        // Without the component the key is left out entirely, not written empty.
        if (c.component)
            ini.writeString("cloudprint", "folder", pf.file("CNPrintClient/"));
        // The strip is stored as a count and the keys item0, item1 and so on, in tab order.
        ini.writeInteger("sec", "count", int(c.common.size()));
        for (int i = 0; i < c.common.size(); ++i)
            ini.writeString("sec", QStringLiteral("item%1").arg(i), c.common[i]);
        db.exec("delete from report");
        int sort = 0;
        for (const auto& t : kTemplates) {
            const QString name = QString::fromUtf8(t[0]);
            // The values are evaluated from left to right, so the id uses sort before it is
            // raised: the first template gets id 100 and sort 1, the last id 105 and sort 6. A
            // template without a tab gets index -1 from indexOf.
            db.exec("insert into report (name,[group],id,[index],sort,gname,code,numbo,visible) "
                    "values (:n,:g,:id,:i,:s,:gn,'',' ',-1)",
                    {{":n", name}, {":g", QString::fromUtf8(t[1])}, {":id", QString::number(100 + sort)},
                     {":i", int(c.common.indexOf(name))}, {":s", ++sort}, {":gn", QString::fromUtf8(t[2])}});
        }
        // A shop that is offered the interface choice.
        db.exec("update tuser set type=''");
        ASSERT_NO_FATAL_FAILURE(vt::test::openGrantMainWindow(pf, vt::test::fakeDigest));
        Form2 = new TForm2;
        ASSERT_TRUE(Form2->FormCreate());
        Form6 = new TForm6;
    }
    void TearDown() override
    {
        // The pointers are globals, so they are cleared as well; the next test must not find a
        // deleted window.
        delete Form6;
        Form6 = nullptr;
        delete Form2;
        Form2 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }
    // Every template's stored index, as "name index".
    QStringList storedIndex()
    {
        // Reads the table itself, so an index changed just in Form2's rows would not show here.
        vt::db::Dataset q(&db);
        q.setSql("select name,index from report order by sort");
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.asString("name") + " " + q.asString("index");
        return out;
    }
    QStringList expectedIndex(const QStringList& common)
    {
        // Goes through the templates in the order of their sort numbers, so the result lines up
        // with storedIndex. With the tabs 申通热敏, 圆通快递 it gives "圆通快递 1", then -1 for the four 中通
        // and 顺丰 templates, then "申通热敏 0".
        QStringList out;
        for (const auto& t : kTemplates)
            out << QString::fromUtf8(t[0]) + " " + QString::number(common.indexOf(QString::fromUtf8(t[0])));
        return out;
    }
};

TEST_P(TForm6Tail, ConfirmationGivesTheTemplateItsTabs)
{
    const Case& c = GetParam();
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::showWindowOf(Form6));
    if (QString(c.road) == "gateway") {
        Form6->RadioGroup2->setItemIndex(1);
        Form6->RadioGroup3->setItemIndex(c.carrier);
        Form6->Edit2->setText(QStringLiteral("AC0123456789abcdef0123456789abcd"));
        // Queued before the press, since the confirmation asks the gateway. The reply names ZTO
        // for every carrier, yet the rows with item 0 expect 顺丰 templates: the template follows
        // the chosen item, not the reply.
        gateway.queue("/gateway/link.do", HttpReply::bytes("{\"success\":\"true\",\"cpCode\":\"ZTO\"}"));
    } else {
        Form6->RadioGroup2->setItemIndex(2);
        Form6->RadioGroup4->setItemIndex(c.carrier);
        // On this road the typed code is made equal to ApplicationCode, and no gateway reply is
        // queued.
        Form6->ApplicationCode = QStringLiteral("KT-CODE");
        Form6->Edit2->setText(Form6->ApplicationCode);
    }
    // Taken before the press, for the rows where nothing may change.
    const QStringList indexBefore = storedIndex();
    // The template list stands elsewhere before the confirmation.
    Form2->MemTableEh1->first();
    vt::test::pressShown(Form6->SpeedButton4);

    // The grant itself succeeds in every row, even when there is no template to give a tab.
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("授权成功！")});
    EXPECT_TRUE(Form6->Edit2->text().isEmpty());
    EXPECT_EQ(Form2->CommonTemplates(), c.expected);
    // The strip exists in several places: the template window's list, the main window's list and
    // the tabs of TabControl3. All must agree, in order too.
    EXPECT_EQ(Form1->CourierTabs(), c.expected);
    ASSERT_TRUE(Form1->TabControl3);
    EXPECT_EQ(tabs(Form1->TabControl3), c.expected);
    // The list was put on its first row, 圆通快递, before the press, so any other name here shows that
    // the confirmation moved it.
    EXPECT_EQ(Form2->MemTableEh1->asString("name"), QString::fromUtf8(c.current));
    // The new indexes must be posted already, not left waiting in the list.
    EXPECT_FALSE(Form2->MemTableEh1->hasPendingChanges());
    if (c.expected == c.common)
        EXPECT_EQ(storedIndex(), indexBefore);
    else
        EXPECT_EQ(storedIndex(), expectedIndex(c.expected));
    // The rows held by the window must agree with the strip as well; records count from 1, and a
    // template without a tab has -1.
    for (int r = 1; r <= Form2->MemTableEh1->recordCount(); ++r)
        EXPECT_EQ(Form2->MemTableEh1->valueAt(r, "index").toInt(),
                  int(c.expected.indexOf(Form2->MemTableEh1->valueAt(r, "name").toString())));
}

// The strip for the rows in which the carrier has no tab yet.
const QStringList kYto{QStringLiteral("圆通快递")};

// New tabs go in front, and tabs already there keep their places. For 中通 the component decides the
// order: with it the "-菜鸟" variant comes first, without it second, while the plain template
// becomes current either way. 顺丰 puts the plain template first even with the component, on both
// roads. 申通 has no variant and gains one tab. The function at the end turns the row's name into
// the test's name, so names must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Roads, TForm6Tail,
    ::testing::Values(
        Case{"variant_component", "gateway", 1, true, kYto,
             {QStringLiteral("中通热敏-菜鸟"), QStringLiteral("中通热敏"), QStringLiteral("圆通快递")}, "中通热敏"},
        Case{"variant_no_component", "gateway", 1, false, kYto,
             {QStringLiteral("中通热敏"), QStringLiteral("中通热敏-菜鸟"), QStringLiteral("圆通快递")}, "中通热敏"},
        Case{"sf_ignores_component", "gateway", 0, true, kYto,
             {QStringLiteral("顺丰热敏"), QStringLiteral("顺丰热敏-菜鸟"), QStringLiteral("圆通快递")}, "顺丰热敏"},
        Case{"sf_without_review", "own", 0, true, kYto,
             {QStringLiteral("顺丰热敏"), QStringLiteral("顺丰热敏-菜鸟"), QStringLiteral("圆通快递")}, "顺丰热敏"},
        Case{"no_variant", "gateway", 12, true, kYto, {QStringLiteral("申通热敏"), QStringLiteral("圆通快递")},
             "申通热敏"},
        Case{"tab_already_there", "gateway", 12, true, {QStringLiteral("圆通快递"), QStringLiteral("申通热敏")},
             {QStringLiteral("圆通快递"), QStringLiteral("申通热敏")}, "申通热敏"},
        Case{"variant_tabs_already_there", "gateway", 1, false,
             {QStringLiteral("中通热敏-菜鸟"), QStringLiteral("圆通快递"), QStringLiteral("中通热敏")},
             {QStringLiteral("中通热敏-菜鸟"), QStringLiteral("圆通快递"), QStringLiteral("中通热敏")}, "中通热敏"},
        // 圆通's only template is a pre-printed one: no thermal template, so the tabs stay and
        // the template standing current is not put first in its place.
        Case{"no_thermal_template", "gateway", 2, true, {QStringLiteral("申通热敏")}, {QStringLiteral("申通热敏")},
             "圆通快递"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace

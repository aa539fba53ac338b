// 应用授权 driven as a user would: capture from a loaded grant page, the kept code per interface,
// and 确定 against the fake gateway.
#include "app/TForm1.h"
#include "download/GrantCapture.h"
#include "orderlist/Relay.h"
#include "download/TForm6.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "tests/download/GrantFixture.h"
#include "tests/support/PressShown.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/PreparedBrowser.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QGroupBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFrame>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

using vt::test::HttpReply;

namespace {

const QString kCode = QStringLiteral("AC0123456789abcdef0123456789abcd");

class TForm6Test : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer gateway;
    vt::ui::Script script;
    vt::db::Connection db;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::startPeer(pf, gateway, "gateway", db));
        ASSERT_NO_FATAL_FAILURE(vt::test::openGrantMainWindow(pf, vt::test::fakeDigest));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickShop(pf, "admin"));
        vt::test::copyRegionCodes(pf);
        Form6 = new TForm6;
    }
    void TearDown() override { vt::test::closeGrantWindows(); }
    QString shop(const QString& column)
    {
        vt::db::Dataset q(&db);
        q.setSql("select * from tuser");
        q.open();
        return q.asString(column);
    }
};

TEST_F(TForm6Test, CapturesTheGatewayCodeFromTheLoadedPageAndConfirmsIt)
{
    gateway.queue("/grant", HttpReply::bytes(vt::text::toGbk(QStringLiteral(
        "<!DOCTYPE html><html><body><p>授权成功</p><div id=\"fe_text\"></div>"
        "<script>document.getElementById('fe_text').innerHTML='") + kCode + QStringLiteral("';</script></body></html>"))));
    Form6->show();
    Form6->RadioGroup2->setItemIndex(1);
    Form6->RadioGroup3->setItemIndex(6); // 邮政
    Form6->Panel5->hide();
    Form6->CppWebBrowser1->show();
    script.answer(vt::ui::No); // not on to 申请开通电子面单 now
    // The page answers: its read must not run out of time on a loaded machine.
    const int limit = vt::download::grantPageReadMs;
    vt::download::grantPageReadMs = 600000;
    Form6->CppWebBrowser1->navigate(gateway.baseUrl() + "/grant?accessCode=1");
    QElapsedTimer t;
    t.start();
    while (Form6->Edit2->text().isEmpty() && t.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    vt::download::grantPageReadMs = limit;
    ASSERT_EQ(Form6->Edit2->text(), kCode) << script.texts().join(" | ").toStdString();
    EXPECT_FALSE(Form6->Panel5->isHidden()); // 返回 brought the main panel back
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("已成功获取授权码，如果还没有申请电子面单请进入下一步，是否继续？")});

    gateway.queue("/gateway/link.do", HttpReply::bytes("{\"success\":\"true\",\"cpCode\":\"POSTB\"}"));
    script.clear();
    vt::test::pressShown(Form6->SpeedButton4);
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("授权成功！")});
    EXPECT_EQ(shop("sesst"), kCode);
    EXPECT_EQ(shop("快递"), "POSTB");
    EXPECT_TRUE(Form6->Edit2->text().isEmpty());
    // The browser may still ask the same server for the page's icon: look for the link request.
    EXPECT_TRUE(gateway.requests("/gateway/link.do").value(0).body.startsWith("logistic_provider_id=" + kCode.toLatin1()));
}

// A grant page that does not answer the read in time (a busy machine; here a limit shorter than
// any answer) is no expired code: no message, and the code box keeps what it held.
TEST_F(TForm6Test, AGrantPageReadThatRunsOutOfTimeIsNoExpiredCode)
{
    gateway.queue("/grant", HttpReply::bytes(vt::text::toGbk(QStringLiteral(
        "<!DOCTYPE html><html><body><div id=\"fe_text\"></div><script>"
        "document.getElementById('fe_text').innerHTML='") + kCode + QStringLiteral("';</script></body></html>"))));
    const int limit = vt::download::grantPageReadMs;
    vt::download::grantPageReadMs = 0;
    Form6->show();
    Form6->RadioGroup2->setItemIndex(1);
    Form6->Edit2->setText("kept");
    Form6->Panel5->hide();
    Form6->CppWebBrowser1->show();
    bool loaded = false;
    // The window's capture runs on the same load, before this later connection hears of it.
    QObject::connect(Form6->CppWebBrowser1, &vt::browser::BrowserView::loadFinished, Form6,
                     [&](const QString& address, bool) { loaded = loaded || address.contains("accessCode"); });
    Form6->CppWebBrowser1->navigate(gateway.baseUrl() + "/grant?accessCode=1");
    QElapsedTimer t;
    t.start();
    while (!loaded && t.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    vt::download::grantPageReadMs = limit;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(script.texts(), QStringList()) << script.texts().join(" | ").toStdString();
    EXPECT_EQ(Form6->Edit2->text(), "kept");
}

TEST_F(TForm6Test, EachInterfaceKeepsItsOwnCodeAndFailuresWriteNothing)
{
    // A shop that is offered the interface choice, its window open.
    db.exec("update tuser set ver=0,type='OT',sesst=''");
    Form1->ADOTable1.requery();
    ASSERT_NO_FATAL_FAILURE(vt::test::showWindowOf(Form6));
    Form6->Edit2->setText("AT&RT");
    Form6->RadioGroup2->setItemIndex(1);
    EXPECT_EQ(Form6->Edit2->text(), "");
    Form6->Edit2->setText(kCode);
    Form6->RadioGroup2->setItemIndex(0);
    EXPECT_EQ(Form6->Edit2->text(), "AT&RT");
    Form6->RadioGroup2->setItemIndex(1);
    EXPECT_EQ(Form6->Edit2->text(), kCode);

    // A refused code stays in the box for a later try; nothing is written.
    gateway.queue("/gateway/link.do", HttpReply::bytes("{\"success\":\"false\"}"));
    vt::test::pressShown(Form6->SpeedButton4);
    EXPECT_EQ(Form6->Edit2->text(), kCode);
    EXPECT_EQ(shop("sesst"), "");

    // Carrier chosen without review: the code must come from this run's online application.
    Form6->RadioGroup4->setItemIndex(3);
    script.clear();
    vt::test::pressShown(Form6->SpeedButton4);
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("  授权码不正确！  ")});
    EXPECT_EQ(shop("密码"), "0");
}

TEST_F(TForm6Test, ProvinceCityAndDistrictPickers)
{
    // A shop that is offered the interface choice: the sender block is that of 快递自有接口.
    db.exec("update tuser set ver=0,type='OT',sesst=''");
    Form1->ADOTable1.requery();
    Form6->resize(1018, 652);
    ASSERT_NO_FATAL_FAILURE(vt::test::pressRadio(Form6->RadioGroup2, QStringLiteral("快递自有接口")));
    auto openPicker = [] {
        ASSERT_NO_FATAL_FAILURE(vt::test::openList(Form6->ComboBox1));
        EXPECT_TRUE(Form6->Panel8->isVisible());
        EXPECT_EQ(Form6->ComboBox1->count(), 0); // no list of its own
    };
    auto pick = [](QComboBox* c, const QString& text) { ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(c, text)); };
    EXPECT_FALSE(Form6->Panel8->isVisible());
    openPicker();
    vt::test::press(Form6->ProvinceLabel("Label29")); // 北京: its own city, districts at once
    EXPECT_FALSE(Form6->Panel8->isVisible());
    EXPECT_EQ(Form6->ComboBox1->currentText(), QStringLiteral("北京市"));
    EXPECT_EQ(Form6->ComboBox2->currentText(), QStringLiteral("北京市"));
    EXPECT_EQ(Form6->ComboBox3->currentText(), QStringLiteral("东城区"));
    EXPECT_GE(Form6->ComboBox3->findText(QStringLiteral("朝阳区")), 0);

    openPicker();
    vt::test::press(Form6->ProvinceLabel("Label40")); // 浙江: city and district emptied, lists too
    EXPECT_EQ(Form6->ComboBox1->currentText(), QStringLiteral("浙江省"));
    EXPECT_EQ(Form6->ComboBox2->currentText(), "");
    EXPECT_EQ(Form6->ComboBox3->currentText(), "");
    EXPECT_EQ(Form6->ComboBox2->count(), 0);
    EXPECT_EQ(Form6->ComboBox3->count(), 0);
    pick(Form6->ComboBox2, QStringLiteral("杭州市"));
    EXPECT_EQ(Form6->ComboBox2->findText(QStringLiteral("北京市")), -1);
    pick(Form6->ComboBox3, QStringLiteral("西湖区"));

    openPicker();
    vt::test::press(Form6->ProvinceLabel("Label40")); // the same province: city and district stay
    EXPECT_EQ(Form6->ComboBox2->currentText(), QStringLiteral("杭州市"));
    EXPECT_EQ(Form6->ComboBox3->currentText(), QStringLiteral("西湖区"));
    openPicker();
    vt::test::press(Form6->SpeedButton25); // ×: hides, changes nothing
    EXPECT_FALSE(Form6->Panel8->isVisible());
    EXPECT_EQ(Form6->ComboBox1->currentText(), QStringLiteral("浙江省"));
    EXPECT_EQ(Form6->ComboBox2->currentText(), QStringLiteral("杭州市"));

    // A typed province that differs from the one at entry empties city and district.
    vt::test::pressShown(Form6->ComboBox1, QPoint(8, Form6->ComboBox1->height() / 2));
    Form6->ComboBox1->setEditText(QStringLiteral("内蒙古自治区"));
    EXPECT_EQ(Form6->ComboBox2->currentText(), "");
    EXPECT_EQ(Form6->ComboBox3->currentText(), "");
    pick(Form6->ComboBox2, QStringLiteral("锡林郭勒盟"));
    pick(Form6->ComboBox3, QStringLiteral("正蓝旗"));
    // A picked city empties the district.
    pick(Form6->ComboBox2, QStringLiteral("呼和浩特市"));
    EXPECT_EQ(Form6->ComboBox3->currentText(), "");
    EXPECT_EQ(Form6->ComboBox3->count(), 0);
}

// Each label of the picker, pressed, writes its province; a municipality writes its city too.
TEST_F(TForm6Test, EachProvinceLabelWritesItsProvince)
{
    db.exec("update tuser set ver=0,type='OT',sesst=''");
    Form1->ADOTable1.requery();
    Form6->resize(1018, 652);
    ASSERT_NO_FATAL_FAILURE(vt::test::pressRadio(Form6->RadioGroup2, QStringLiteral("快递自有接口")));
    const struct {
        const char* label;
        const char* province;
    } labels[] = {
        {"Label28", "安徽省"}, {"Label29", "北京市"}, {"Label30", "重庆市"}, {"Label33", "福建省"},
        {"Label21", "广东省"}, {"Label22", "广西壮族自治区"}, {"Label23", "贵州省"}, {"Label8", "黑龙江省"},
        {"Label9", "河北省"}, {"Label10", "河南省"}, {"Label11", "湖北省"}, {"Label12", "湖南省"},
        {"Label13", "海南省"}, {"Label25", "吉林省"}, {"Label35", "江苏省"}, {"Label26", "江西省"},
        {"Label42", "辽宁省"}, {"Label31", "内蒙古自治区"}, {"Label32", "宁夏回族自治区"}, {"Label15", "上海市"},
        {"Label18", "山东省"}, {"Label16", "山西省"}, {"Label17", "陕西省"}, {"Label19", "四川省"},
        {"Label37", "青海省"}, {"Label34", "天津市"}, {"Label38", "新疆维吾尔自治区"}, {"Label39", "西藏自治区"},
        {"Label41", "云南省"}, {"Label40", "浙江省"},
    };
    EXPECT_EQ(Form6->Panel8->findChildren<QToolButton*>(QRegularExpression("^Label")).size(), std::size(labels));
    for (const auto& l : labels) {
        SCOPED_TRACE(l.label);
        const QString province = QString::fromUtf8(l.province);
        const bool municipality = province.endsWith(QStringLiteral("市"));
        Form6->ComboBox2->setEditText(QStringLiteral("某市"));
        ASSERT_NO_FATAL_FAILURE(vt::test::openList(Form6->ComboBox1));
        ASSERT_TRUE(Form6->Panel8->isVisible());
        QToolButton* b = Form6->ProvinceLabel(QString::fromLatin1(l.label));
        ASSERT_NE(b, nullptr);
        vt::test::press(b);
        EXPECT_FALSE(Form6->Panel8->isVisible());
        EXPECT_EQ(Form6->ComboBox1->currentText(), province);
        EXPECT_EQ(Form6->ComboBox2->currentText(), municipality ? province : QString());
    }
}

TEST_F(TForm6Test, HelpPanelAndTheInterfaceChoiceOfPlatformShops)
{
    // A shop that is offered the interface choice and its help.
    db.exec("update tuser set ver=0,type='OT',sesst=''");
    Form1->ADOTable1.requery();
    Form6->resize(1018, 652);
    Form6->show();
    EXPECT_FALSE(Form6->Panel6->isVisible());
    vt::test::pressShown(Form6->SpeedButton9);
    EXPECT_TRUE(Form6->Panel6->isVisible());
    EXPECT_EQ(Form6->Panel6->pos(), QPoint(251, 89));
    EXPECT_TRUE(Form6->Label57->isVisible());
    EXPECT_FALSE(Form6->Memo1->toPlainText().isEmpty());
    vt::test::pressShown(Form6->Button1);
    EXPECT_FALSE(Form6->Panel6->isVisible());

    // (ver, type, sesst) -> interface choice and help offered
    struct Case { const char* ver; const char* type; const char* sesst; bool offered; };
    const Case cases[] = {{"1", "OT", "x", false}, {"0", "TB", "", false}, {"0", "TM", "", false},
                          {"0", "TB", "code", true}, {"0", "OT", "", true}, {"", "", "", true}};
    for (const Case& c : cases) {
        db.exec("update tuser set ver=:v,type=:t,sesst=:s",
                {{":v", QString(c.ver)}, {":t", QString(c.type)}, {":s", QString(c.sesst)}});
        Form1->ADOTable1.requery();
        delete Form6;
        Form6 = new TForm6;
        Form6->show();
        const QString what = QString("%1/%2/%3").arg(c.ver, c.type, c.sesst);
        EXPECT_EQ(Form6->RadioGroup2->box->isVisible(), c.offered) << what.toStdString();
        EXPECT_EQ(Form6->SpeedButton9->isVisible(), c.offered) << what.toStdString();
    }
}

TEST_F(TForm6Test, MainPanelFillsTheWindowAt1024x768)
{
    // A shop that is offered the interface choice.
    db.exec("update tuser set ver=0,type='OT',sesst=''");
    Form1->ADOTable1.requery();
    delete Form6;
    Form6 = new TForm6;
    Form6->RadioGroup2->setItemIndex(1);
    Form6->RadioGroup3->setItemIndex(1); // 中通
    Form6->Edit2->setText(kCode);
    Form6->show();
    ASSERT_LE(Form6->width(), 1024);
    ASSERT_LE(Form6->height(), 768 - 40); // the desktop's panel stays visible
    const struct { int mode; int carrier; } views[] = {{1, 1}, {0, 1}, {2, 1}, {2, 12}};
    QPixmap shot;
    for (const auto& v : views) {
        SCOPED_TRACE(v.mode * 100 + v.carrier);
        Form6->RadioGroup2->setItemIndex(v.mode);
        Form6->RadioGroup3->setItemIndex(v.carrier);
        QCoreApplication::processEvents();
        const QPixmap grabbed = Form6->grab();
        if (shot.isNull())
            shot = grabbed;
        // Every shown control lies inside the window, none over another, and the confirm row
        // ends the window: no empty band below it.
        QList<QWidget*> shown;
        for (QWidget* w : Form6->Panel5->findChildren<QWidget*>())
            if (w->isVisibleTo(Form6) && w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
                shown << w;
        int lowest = 0;
        for (QWidget* w : shown) {
            const QRect r(w->mapTo(Form6, QPoint(0, 0)), w->size());
            EXPECT_TRUE(Form6->rect().contains(r)) << w->metaObject()->className();
            lowest = std::max(lowest, r.bottom());
        }
        const QRect confirm(Form6->SpeedButton4->mapTo(Form6, QPoint(0, 0)), Form6->SpeedButton4->size());
        EXPECT_EQ(lowest, confirm.bottom());
        EXPECT_LT(Form6->height() - confirm.bottom(), 40);
        // The sections follow each other without a gap taller than a row of controls.
        EXPECT_NE(Form6->Panel11->isVisible(), Form6->Panel9->isVisible());
        const QList<QWidget*> sections = {Form6->RadioGroup3->box, Form6->RadioGroup4->box,
                                    Form6->Panel11->isVisible() ? Form6->Panel11 : Form6->Panel9, Form6->Edit2};
        for (int i = 1; i < sections.size(); ++i) {
            const int gap = sections[i]->mapTo(Form6, QPoint(0, 0)).y()
                - (sections[i - 1]->mapTo(Form6, QPoint(0, 0)).y() + sections[i - 1]->height());
            EXPECT_LT(gap, 30) << i;
        }
        if (!qEnvironmentVariableIsEmpty("VT_SHOTS"))
            grabbed.save(QStringLiteral("%1/auth-window-%2-%3.png").arg(qEnvironmentVariable("VT_SHOTS")).arg(v.mode).arg(v.carrier));
    }
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/auth-window.png"));
    }
}

} // namespace

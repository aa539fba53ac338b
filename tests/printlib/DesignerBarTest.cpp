// Designing a template through TaskKeys: the designer opens on the loaded template and the order
// row, and its top bar saves, previews and edits the watermark settings in rm.dba.
#include "Fixture.h"
#include "platform/report/PreviewWindow.h"
#include "printlib/PrintSettings.h"
#include "printlib/TRMDesignerForm.h"
#include "platform/report/DesignerProperties.h"
#include "platform/text/IniFile.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include "tests/support/Hand.h"
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

namespace {

using vt::printlib::TRMDesignerForm;
using vt::report::ReportObject;

constexpr double kPixel = 25.4 / 96.0;

// Runs a design call; drive gets the designer once it is shown.
void design(vt::test::PrintFixture& f, vt::ui::Script& script, int kind, int pos, qint64 order,
            const std::function<void(TRMDesignerForm&)>& drive)
{
    bool ran = false;
    script.onModal(QStringLiteral("TRMDesignerForm"), [&](QDialog* d) {
        ran = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        drive(*static_cast<TRMDesignerForm*>(d));
        return int(QDialog::Accepted);
    });
    f.call(kind, pos, QString::number(order));
    EXPECT_TRUE(ran) << "the designer was not opened";
}

// Messages shown, without the modal windows.
QStringList messages(const vt::ui::Script& s)
{
    QStringList out;
    for (const vt::ui::Shown& x : s.shown())
        if (x.kind != vt::ui::Shown::Modal) out << x.text;
    return out;
}

// A watermark style picked with a press on its radio button's dot: a wide button's middle is
// past its text.
void pressStyle(TRMDesignerForm& d, int style)
{
    QAbstractButton* b = d.RadioGroup1Items->button(style);
    vt::test::press(b, QPoint(6, b->height() / 2));
}

const ReportObject& obj(const TRMDesignerForm& d, const char* name)
{
    const ReportObject* o = d.model().find(QLatin1String(name));
    EXPECT_NE(o, nullptr) << name;
    static ReportObject none;
    return o ? *o : none;
}

TEST(DesignerBar, WatermarkControlsShowAndSaveTheSettings)
{
    vt::test::PrintFixture f;
    const int pos = f.addWaybillTemplate("zt0", "热敏", "YTO", 10);
    vt::text::IniFile(f.folder.file("rm.dba")).writeInteger("zt0.rmf", "clrbz", -1);
    vt::text::IniFile(f.folder.file("rm.dba")).writeInteger("zt0.rmf", "clrno", 4);
    const qint64 order = f.addOrder({{"目的地编码", "021 123-4"}, {"目的地", "上海"}});
    vt::ui::Script script;
    design(f, script, 21, pos, order, [&](TRMDesignerForm& d) {
        // undecided style: Picture9 is visible, so 普通, written back at once
        EXPECT_EQ(d.radioIndex(), 1);
        EXPECT_EQ(d.Edit3->text(), "4");
        EXPECT_EQ(vt::printlib::readTemplateSettings("zt0.rmf").watermarkStyle, 1);
        EXPECT_EQ(obj(d, "memo12").text, "123"); // the YTO sorting code's second group
        EXPECT_NEAR(obj(d, "Picture9").w, obj(d, "memo12").w - 20 * kPixel, 1e-9);
        EXPECT_FALSE(obj(d, "Picture9").image.isNull());
        EXPECT_FALSE(d.isModified());

        pressStyle(d, 0); // 无
        EXPECT_EQ(obj(d, "Picture9").w, 0);
        EXPECT_FALSE(obj(d, "memo12").FillColor.isValid());
        EXPECT_TRUE(d.isModified());
        pressStyle(d, 2); // 反白
        EXPECT_EQ(obj(d, "memo12").FillColor, QColor(150, 150, 150));
        vt::test::press(d.UpDown1->up);
        EXPECT_EQ(d.Edit3->text(), "5");
        EXPECT_EQ(obj(d, "memo12").FillColor, QColor(125, 125, 125));
        EXPECT_EQ(f.module()->context.variable("目的地"), "021 123-4"); // YTO: the code alone
        for (int i = 0; i < 6; ++i) vt::test::press(d.UpDown1->up);
        EXPECT_EQ(d.Edit3->text(), "9");

        vt::test::press(d.SpeedButton2); // 保存
        EXPECT_FALSE(d.isModified());
    });
    const vt::printlib::TemplateSettings s = vt::printlib::readTemplateSettings("zt0.rmf");
    EXPECT_EQ(s.watermarkDepth, 9);
    EXPECT_EQ(s.watermarkStyle, 2);
    vt::report::ReportTemplate saved;
    ASSERT_TRUE(saved.load(f.folder.file("rept/zt0.rmf"), nullptr));
    EXPECT_EQ(saved.find("memo12")->FillColor, QColor(25, 25, 25));
    EXPECT_EQ(saved.find("Picture9")->w, 0);
    EXPECT_TRUE(messages(script).isEmpty()) << messages(script).join('|').toStdString();
}

// 是 of the close question saves exactly what 保存 saves: the template and its watermark settings.
TEST(DesignerBar, CloseQuestionSavesWhatSaveSaves)
{
    for (const bool viaQuestion : {false, true}) {
        vt::test::PrintFixture f;
        const int pos = f.addWaybillTemplate("zt0", "热敏", "ZTO", 10);
        vt::printlib::writeWatermark("zt0.rmf", 3, 0);
        const qint64 order = f.addOrder({{"目的地编码", "200-12"}});
        vt::ui::Script script; // the question is answered 是
        design(f, script, 21, pos, order, [&](TRMDesignerForm& d) {
            pressStyle(d, 2); // 反白
            vt::test::press(d.UpDown1->up);
            if (!viaQuestion)
                vt::test::press(d.SpeedButton2); // 保存
            vt::test::press(d.SpeedButton1);     // close
        });
        EXPECT_EQ(script.wasShown("模板已修改，是否保存？"), viaQuestion);
        const vt::printlib::TemplateSettings s = vt::printlib::readTemplateSettings("zt0.rmf");
        EXPECT_EQ(s.watermarkStyle, 2) << viaQuestion;
        EXPECT_EQ(s.watermarkDepth, 4) << viaQuestion;
        vt::report::ReportTemplate saved;
        ASSERT_TRUE(saved.load(f.folder.file("rept/zt0.rmf"), nullptr));
        EXPECT_EQ(saved.find("memo12")->FillColor, QColor(150, 150, 150)) << viaQuestion;
    }
}

TEST(DesignerBar, SortingCodeSampleFollowsTheOrder)
{
    const struct { const char* code; const char* sortCode; const char* hub; const char* shown; } cases[] = {
        {"ZTO", "", "", "003"},                       // no sorting code: a sample
        {"ZTO", "200-12", "", "200"},
        {"POSTB", "571", "杭州123456", "123456"},
    };
    for (const auto& c : cases) {
        vt::test::PrintFixture f;
        const int pos = f.addWaybillTemplate("t0", "热敏", c.code, 10);
        vt::printlib::writeWatermark("t0.rmf", 3, 2);
        const qint64 order = f.addOrder({{"目的地编码", c.sortCode}, {"集包地", c.hub}});
        vt::ui::Script script;
        design(f, script, 21, pos, order, [&](TRMDesignerForm& d) {
            EXPECT_EQ(obj(d, "memo12").text, QString::fromUtf8(c.shown)) << c.code << " " << c.sortCode;
            EXPECT_EQ(obj(d, "memo12").FillColor, QColor(175, 175, 175));
        });
    }
}

TEST(DesignerBar, FailingSaveIsReported)
{
    vt::test::PrintFixture f;
    const qint64 order = f.addOrder({});
    vt::ui::Script script;
    design(f, script, 21, 2, order, [&](TRMDesignerForm& d) {
        vt::test::press(d.UpDown1->up);
        ASSERT_TRUE(QDir(f.folder.file("rept")).removeRecursively());
        vt::test::press(d.SpeedButton2);
        EXPECT_TRUE(d.isModified());
    });
    ASSERT_EQ(messages(script).size(), 1);
    EXPECT_TRUE(messages(script)[0].startsWith("模板文件无法保存")) << messages(script)[0].toStdString();
}

// A watermark setting rm.dba does not take is told, and the template stays unsaved with it.
TEST(DesignerBar, UnwritableWatermarkSettingIsToldAndNothingSaved)
{
    vt::test::PrintFixture f;
    const int pos = f.addWaybillTemplate("zt0", "热敏", "ZTO", 10);
    vt::printlib::writeWatermark("zt0.rmf", 3, 0);
    const qint64 order = f.addOrder({{"目的地编码", "200-12"}});
    const QString rm = f.folder.file("rm.dba");
    const QByteArray before = [&] { QFile t(f.folder.file("rept/zt0.rmf")); t.open(QIODevice::ReadOnly); return t.readAll(); }();
    vt::ui::Script script;
    script.answer(vt::ui::No); // the close question after the failed save
    design(f, script, 21, pos, order, [&](TRMDesignerForm& d) {
        vt::test::press(d.UpDown1->up);
        ASSERT_EQ(d.Edit3->text(), "4");
        // rm.dba turned into a folder: no write can replace it.
        ASSERT_TRUE(QFile::remove(rm));
        ASSERT_TRUE(QDir().mkdir(rm));
        vt::test::press(d.SpeedButton2); // 保存
        EXPECT_TRUE(d.isModified());
    });
    const QStringList shown = messages(script);
    ASSERT_GE(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("水印设置无法保存，模板未保存。\nUnable to write to ") + rm);
    QFile t(f.folder.file("rept/zt0.rmf"));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), before);
}

TEST(DesignerBar, PreviewShowsTheDesignedTemplateOnTheOrder)
{
    vt::test::PrintFixture f;
    QStringList previews;
    const qint64 single = f.addOrder({{"tid", "A1"}, {"ordercount", 1}, {"姓名", "李四"}});
    const qint64 merged = f.addOrder({{"tid", "B1"}, {"ordercount", 2}});
    vt::ui::Script script;
    auto retitle = [&](TRMDesignerForm& d) {
        // The preview window shows the document as it is now.
        script.onModal("PreviewWindow", [&](QDialog* w) {
            const vt::report::RenderedDocument& doc = static_cast<vt::report::PreviewWindow*>(w)->document();
            const vt::report::DisplayItem* it = doc.pages.isEmpty() ? nullptr : doc.pages[0].find("title");
            previews << (it ? it->text : QStringLiteral("<none>"));
            return int(QDialog::Rejected);
        });
        const vt::report::ObjectRef ref = d.findObject("title");
        ASSERT_TRUE(ref.valid());
        d.select(ref);
        d.properties()->textEdit->setPlainText("收货人：[姓名]");
        vt::test::press(d.SpeedButton4); // 预览
    };
    design(f, script, 24, 1, merged, retitle); // a merged order is not previewed while designing
    EXPECT_TRUE(previews.isEmpty());
    design(f, script, 24, 1, single, retitle);
    EXPECT_EQ(previews, QStringList{"收货人：李四"});
}

TEST(DesignerBar, ScreenshotOfTheThermalTemplate)
{
    vt::test::PrintFixture f;
    const qint64 order = f.addOrder({{"目的地编码", "200-12"}, {"快递单号", "75312345678901"}});
    vt::ui::Script script;
    design(f, script, 21, 2, order, [&](TRMDesignerForm& d) {
        d.resize(1400, 900);
        d.select(d.findObject("memo47"));
        QCoreApplication::sendPostedEvents(); // let the panels lay out as the event loop would
        const QImage shot = d.grab().toImage();
        EXPECT_EQ(shot.width(), 1400);
        if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
            QDir().mkpath(vt::test::sourceDir() + "/docs");
            EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/designer.png"));
        }
    });
}

} // namespace

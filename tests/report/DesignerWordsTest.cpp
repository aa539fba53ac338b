// What the designer's panels tell the user: the caption and text label of what is selected,
// the picture and background chosen, and a file that is no picture.
#include "platform/report/DesignerCanvas.h"
#include "platform/report/DesignerPageSetup.h"
#include "platform/report/DesignerProperties.h"
#include "platform/report/DesignerWindow.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Hand.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace vt::report;

namespace {

// Drives a shown designer window with real presses and compares the words its panels display with
// the state of its model. The fixture opens the window on the template from threeObjects(), and
// the tests reach objects by clicking at page millimetres, so the click positions depend on the
// geometry set up here. Dialogs opened on the way are answered by a Script that must be given its
// file name before the press that needs it. The small writers put a readable or an unreadable
// picture into the fixture's temporary folder.
ReportObject object(ObjectType type, const char* name, double y)
{
    ReportObject o;
    o.type = type;
    o.name = QString::fromLatin1(name);
    o.x = 4;
    o.y = y;
    o.w = 20;
    o.h = 8;
    return o;
}

// A page with one data band at its top and a text, a barcode and a picture below it.
ReportTemplate threeObjects()
{
    ReportTemplate t;
    t.page.width = 100;
    t.page.height = 80;
    // The band covers 0 to 10 mm, so a click at y = 5 hits it. The objects below are 8 mm high
    // from 20, 35 and 50, which puts their middles at the clicked 24, 39 and 54.
    Band b;
    b.type = BandType::MasterData;
    b.height = 10;
    t.bands << b;
    t.objects << object(ObjectType::Text, "memo1", 20) << object(ObjectType::Barcode, "bar1", 35)
              << object(ObjectType::Picture, "pic1", 50);
    return t;
}

// A click on the page at millimetres (x, y), through the designer's window.
void clickAt(DesignerWindow& w, double x, double y)
{
    DesignerCanvas* c = w.canvas();
    const QPoint p = c->toPixel(QPointF(x, y)).toPoint();
    // A failing ASSERT leaves just this helper, so the press is skipped but the calling test goes
    // on.
    ASSERT_TRUE(c->visibleRegion().contains(p)) << x << "," << y << " mm is out of sight";
    vt::test::press(c, p);
}

void pressAction(DesignerWindow& w, QAction* a)
{
    for (QToolBar* bar : w.findChildren<QToolBar*>())
        if (QWidget* b = bar->widgetForAction(a)) {
            vt::test::press(b);
            return;
        }
    FAIL() << a->text().toStdString();
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    // EXPECT, not ASSERT, because a fatal check can only be used in a function that returns void.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QString writePng(const QTemporaryDir& dir, int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QString path = dir.filePath(QStringLiteral("bg.png"));
    EXPECT_TRUE(img.save(path));
    return path;
}

class DesignerWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    }
    // Declared before the window, so it is destroyed after it and the folder outlives the
    // designer.
    QTemporaryDir dir;
    DesignerWindow w{threeObjects(), QString()};
};

TEST_F(DesignerWords, CaptionAndTextLabelNameWhatIsClicked)
{
    // The last row repeats the first, to show that the text's caption and label come back after
    // empty paper and a band were selected.
    const struct {
        double x, y;
        const char* caption;
        const char* textLabel; // nullptr: no object, the label stays hidden
    } clicks[] = {
        {10, 24, "文本：memo1", "文本（[表达式] 部分打印时计算）"},
        {10, 39, "条码：bar1", "条码内容（可含 [表达式]）"},
        {10, 54, "图片：pic1", "图片路径表达式（未嵌入图片时使用）"},
        {40, 30, "未选择对象", nullptr},
        {40, 5, "栏：", nullptr},
        {10, 24, "文本：memo1", "文本（[表达式] 部分打印时计算）"},
    };
    DesignerProperties* p = w.properties();
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.caption);
        clickAt(w, c.x, c.y);
        const QString caption = QString::fromUtf8(c.caption);
        // The row holds only the prefix; the band's name is appended from bandTypeName().
        if (caption == QStringLiteral("栏："))
            EXPECT_EQ(p->caption->text(), caption + bandTypeName(BandType::MasterData));
        else
            EXPECT_EQ(p->caption->text(), caption);
        // Rows without a label text check the caption alone.
        if (c.textLabel)
            EXPECT_EQ(p->textLabel->text(), QString::fromUtf8(c.textLabel));
    }
}

TEST_F(DesignerWords, AFileThatIsNoPictureIsToldAndLeavesThePicture)
{
    const QString bad = writeFile(dir, "bad.png", "not a picture");
    const QString good = writePng(dir, 3, 2);
    clickAt(w, 10, 54);
    // -1 stands for the page's own object list, as opposed to a band, and 2 is the picture's place
    // in it.
    ASSERT_EQ(w.selection(), (ObjectRef{-1, 2}));
    vt::ui::Script script;
    script.fileName(good);
    vt::test::press(w.properties()->loadPictureButton);
    ASSERT_EQ(w.model().objects[2].image.size(), QSize(3, 2));
    // Drops what the successful load recorded, so the list compared below holds the texts of the
    // failing load alone.
    script.clear();
    script.fileName(bad);
    vt::test::press(w.properties()->loadPictureButton);
    EXPECT_EQ(script.texts(), QStringList({QStringLiteral("载入图片"), QStringLiteral("图片无法读取：") + bad}));
    EXPECT_EQ(w.model().objects[2].image.size(), QSize(3, 2));
}

TEST_F(DesignerWords, BackgroundLabelTellsThePictureChosenOrNone)
{
    const QString bad = writeFile(dir, "bad.jpg", "not a picture");
    const QString good = writePng(dir, 5, 4);
    vt::ui::Script script;
    QStringList labels;
    // Runs while the page settings window is open, inside the pressAction() call below; the
    // captured locals are therefore still alive, and labels is complete when that call returns.
    script.onModal(QStringLiteral("DesignerPageSetup"), [&](QDialog* d) {
        auto* s = static_cast<DesignerPageSetup*>(d);
        labels << s->backgroundLabel->text();
        script.fileName(good);
        vt::test::press(s->loadBackgroundButton);
        labels << s->backgroundLabel->text();
        script.fileName(bad);
        vt::test::press(s->loadBackgroundButton);
        // After the unreadable file the label must still show 5×4, the size of the picture loaded
        // before.
        labels << s->backgroundLabel->text();
        vt::test::press(s->clearBackgroundButton);
        labels << s->backgroundLabel->text();
        // Loads the picture once more after the clear, so that accepting the window has a
        // background to hand to the model. This last state is checked there and not in labels.
        script.fileName(good);
        vt::test::press(s->loadBackgroundButton);
        return int(QDialog::Accepted);
    });
    pressAction(w, w.pageSetupAction);
    EXPECT_EQ(labels, QStringList({QStringLiteral("无背景图"), QStringLiteral("5×4 像素"), QStringLiteral("5×4 像素"),
                                   QStringLiteral("无背景图")}));
    EXPECT_TRUE(script.wasShown(QStringLiteral("图片无法读取：") + bad));
    EXPECT_EQ(w.model().page.background.size(), QSize(5, 4));
}

} // namespace

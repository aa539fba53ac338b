// The designer's check boxes for the selected object, pressed as a user presses them: the saved
// template carries what they were set to.
#include "platform/report/DesignerCanvas.h"
#include "platform/report/DesignerProperties.h"
#include "platform/report/DesignerWindow.h"
#include "DesignerHand.h"
#include "tests/support/Hand.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt::report;

namespace {

// An object drawn with a tool by a drag on the page (millimetres).
void draw(DesignerWindow& w, QAction* tool, double y)
{
    vt::test::pressTool(w, tool);
    vt::test::CanvasHand{w.canvas()}.drag({4, y}, {30, y + 10});
}

TEST(DesignerChecks, ShowTextAndKeepAspectPressedAreSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.rmf"));
    ReportTemplate blank;
    blank.page.width = 100;
    blank.page.height = 80;
    DesignerWindow w(blank, path);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    draw(w, w.barcodeTool, 4);
    draw(w, w.pictureTool, 24);
    ASSERT_EQ(w.model().objects.size(), 2);
    const bool showText = w.model().objects[0].showText;
    const bool keepAspect = w.model().objects[1].keepAspect;

    const struct {
        int object;
        QCheckBox* DesignerProperties::*box;
    } presses[] = {{0, &DesignerProperties::showTextCheck}, {1, &DesignerProperties::keepAspectCheck}};
    for (const auto& p : presses) {
        w.select({-1, p.object});
        QCheckBox* box = w.properties()->*p.box;
        ASSERT_TRUE(box->isVisible()) << box->text().toStdString();
        vt::test::press(box, QPoint(6, box->height() / 2));
    }
    ASSERT_TRUE(w.save());
    ReportTemplate loaded;
    QString error;
    ASSERT_TRUE(loaded.load(path, &error)) << error.toStdString();
    ASSERT_EQ(loaded.objects.size(), 2);
    EXPECT_EQ(loaded.objects[0].showText, !showText);
    EXPECT_EQ(loaded.objects[1].keepAspect, !keepAspect);
}

} // namespace

namespace {

// 自动伸展 pressed on a text: the text stretches with its content, and the saved template says so;
// pressed again, it no longer does.
TEST(DesignerChecks, StretchPressedIsSetAndSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.rmf"));
    ReportTemplate blank;
    blank.page.width = 100;
    blank.page.height = 80;
    DesignerWindow w(blank, path);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    draw(w, w.textTool, 4);
    ASSERT_EQ(w.model().objects.size(), 1);
    ASSERT_FALSE(w.model().objects[0].stretch);
    w.select({-1, 0});
    QCheckBox* box = w.properties()->stretchCheck;
    ASSERT_TRUE(box->isVisible());
    // The panel is scrolled to the box, as its user scrolls there.
    for (QWidget* p = box->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(box);
            QApplication::processEvents();
            break;
        }
    ASSERT_TRUE(w.rect().contains(QRect(box->mapTo(&w, QPoint(0, 0)), box->size())));
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        vt::test::press(box, QPoint(6, box->height() / 2));
        EXPECT_EQ(w.model().objects[0].stretch, on);
        vt::test::pressTool(w, w.saveAction);
        ReportTemplate loaded;
        QString error;
        ASSERT_TRUE(loaded.load(path, &error)) << error.toStdString();
        ASSERT_EQ(loaded.objects.size(), 1);
        EXPECT_EQ(loaded.objects[0].stretch, on);
    }
}

} // namespace

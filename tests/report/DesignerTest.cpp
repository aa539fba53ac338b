// The designer driven with the mouse and its panels, as a user works with it.
#include "platform/report/DesignerCanvas.h"
#include "platform/report/DesignerPageSetup.h"
#include "platform/report/DesignerProperties.h"
#include "platform/report/DesignerWindow.h"
#include "platform/ui/Dialogs.h"
#include "DesignerHand.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace vt::report;

namespace {

ReportTemplate blankPage()
{
    ReportTemplate t;
    t.title = QStringLiteral("测试");
    t.page.width = 100;
    t.page.height = 80;
    return t;
}

using Mouse = vt::test::CanvasHand;

// Letters typed on the keyboard into the focused control of w's window.
void type(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(w->window()->windowHandle(), ch.toLatin1());
    QApplication::processEvents();
}

// The text cursor put at the end of a text box: a press in the box, then Ctrl+End.
void pressToEnd(QWidget* box)
{
    vt::test::press(box);
    vt::test::key(box, Qt::Key_End, Qt::ControlModifier);
}

QRectF geometry(const ReportObject& o) { return QRectF(o.x, o.y, o.w, o.h); }

} // namespace

TEST(Designer, PlaceMoveResizeWithTheMouseAndUndo)
{
    DesignerWindow w(blankPage(), QString());
    vt::test::showDesigner(w);
    Mouse m{w.canvas()};

    vt::test::pressTool(w, w.textTool);
    m.drag({10, 10}, {40, 20});
    ASSERT_EQ(w.model().objects.size(), 1);
    const ReportObject& placed = w.model().objects[0];
    EXPECT_EQ(placed.type, ObjectType::Text);
    EXPECT_EQ(placed.name, "memo1");
    EXPECT_EQ(geometry(placed), QRectF(10, 10, 30, 10));
    EXPECT_EQ(w.tool(), DesignerWindow::Tool::Select);
    EXPECT_EQ(w.selection(), (ObjectRef{-1, 0}));

    m.drag({25, 15}, {35, 25});                      // move by 10, 10
    EXPECT_EQ(geometry(w.model().objects[0]), QRectF(20, 20, 30, 10));
    m.drag({50, 30}, {60.3, 39.8});                  // bottom-right handle; snaps to the 2 mm grid
    EXPECT_EQ(geometry(w.model().objects[0]), QRectF(20, 20, 40, 20));
    m.drag({20, 20}, {70, 70});                      // top-left handle past the far corner keeps 1 mm
    EXPECT_EQ(geometry(w.model().objects[0]), QRectF(59, 39, 1, 1));

    vt::test::pressTool(w, w.lineTool);
    m.drag({10, 60}, {50, 60});
    ASSERT_EQ(w.model().objects.size(), 2);
    EXPECT_EQ(geometry(w.model().objects[1]), QRectF(10, 60, 40, 0));
    vt::test::pressTool(w, w.barcodeTool);
    m.click(4, 4);                                   // a click places the default size
    EXPECT_EQ(geometry(w.model().objects[2]), QRectF(4, 4, 50, 15));

    // a click on empty paper clears the selection; one on the line selects it
    m.click(90, 75);
    EXPECT_FALSE(w.selection().valid());
    m.click(30, 60);
    EXPECT_EQ(w.selection(), (ObjectRef{-1, 1}));

    QUndoStack* undo = w.undoStack();
    EXPECT_TRUE(w.isModified());
    undo->undo(); undo->undo(); undo->undo();        // barcode, line, the last resize
    EXPECT_EQ(w.model().objects.size(), 1);
    EXPECT_EQ(geometry(w.model().objects[0]), QRectF(20, 20, 40, 20));
    undo->undo(); undo->undo();
    EXPECT_EQ(geometry(w.model().objects[0]), QRectF(10, 10, 30, 10));
    undo->undo();
    EXPECT_TRUE(w.model().objects.isEmpty());
    EXPECT_FALSE(w.isModified());
    for (int i = 0; i < 6; ++i) undo->redo();
    EXPECT_EQ(w.model().objects.size(), 3);
}

TEST(Designer, BandsTakeTheirObjectsAndResizeByTheirEdge)
{
    ReportTemplate t = blankPage();
    t.page.marginLeft = 5;
    t.page.marginTop = 10;
    Band header;
    header.type = BandType::PageHeader;
    header.height = 10;
    t.bands << header;
    DesignerWindow w(t, QString());
    vt::test::showDesigner(w);
    Mouse m{w.canvas()};

    vt::test::pressTool(w, w.rectTool);
    m.drag({16, 12}, {36, 18});                      // inside the header band (10..20 mm)
    ASSERT_EQ(w.model().bands[0].objects.size(), 1);
    EXPECT_EQ(geometry(w.model().bands[0].objects[0]), QRectF(11, 2, 20, 6)); // from the margin and the band top
    EXPECT_TRUE(w.model().objects.isEmpty());

    m.drag({50, 20}, {50, 30});                      // the band's bottom edge
    EXPECT_DOUBLE_EQ(w.model().bands[0].height, 20);
    EXPECT_EQ(w.selectedBand(), 0);

    w.addBand(BandType::MasterData);
    ASSERT_EQ(w.model().bands.size(), 2);
    EXPECT_DOUBLE_EQ(w.bandTop(1), 30);
    w.properties()->bandDataSetCombo->setCurrentText(QStringLiteral("收方"));
    EXPECT_EQ(w.model().bands[1].dataSet, "收方");
    EXPECT_EQ(w.structureTree()->topLevelItemCount(), 3); // page, header, master
}

TEST(Designer, PropertyEditsAndInsertedNamesAreUndoableSteps)
{
    ReportTemplate t = blankPage();
    ReportObject o;
    o.name = QStringLiteral("memo7");
    o.text = QStringLiteral("收件人：");
    t.objects << o;
    DesignerWindow w(t, QString());
    w.setDataFields({{QStringLiteral("收方"), {QStringLiteral("姓名"), QStringLiteral("手机")}}});
    w.setVariables({QStringLiteral("寄方.姓名")});
    vt::test::showDesigner(w);
    Mouse{w.canvas()}.click(5, 2);
    ASSERT_EQ(w.selection(), (ObjectRef{-1, 0}));
    DesignerProperties* p = w.properties();

    p->xSpin->setValue(12.5);
    p->wSpin->setValue(40);
    p->boldCheck->setChecked(true);
    p->alignCombo->setCurrentIndex(1);
    p->rotationCombo->setCurrentIndex(1);
    p->frameTop->setChecked(true);
    const ReportObject& now = w.model().objects[0];
    EXPECT_DOUBLE_EQ(now.x, 12.5);
    EXPECT_DOUBLE_EQ(now.w, 40);
    EXPECT_TRUE(now.font.bold);
    EXPECT_EQ(now.align, HAlign::Center);
    EXPECT_EQ(now.rotation, 90);
    EXPECT_EQ(now.frameSides, int(FrameTop));

    // double-clicking a field in the dictionary inserts it where the cursor stands
    pressToEnd(p->textEdit);
    QTreeWidget* names = w.namesTree();
    QTreeWidgetItem* field = names->topLevelItem(0)->child(0);
    ASSERT_EQ(field->text(0), "姓名");
    names->scrollToItem(field);
    const QRect fieldRect = names->visualItemRect(field);
    ASSERT_FALSE(fieldRect.isEmpty()) << "the field is not shown in the dictionary";
    QTest::mouseDClick(names->window()->windowHandle(), Qt::LeftButton, {},
                       names->viewport()->mapTo(names->window(), fieldRect.center()));
    EXPECT_EQ(w.model().objects[0].text, "收件人：[收方.姓名]");

    // typing is one step
    pressToEnd(p->textEdit);
    type(p->textEdit, QStringLiteral(" abc"));
    EXPECT_EQ(w.model().objects[0].text, "收件人：[收方.姓名] abc");
    w.undoStack()->undo();
    EXPECT_EQ(w.model().objects[0].text, "收件人：[收方.姓名]");
    EXPECT_EQ(p->textEdit->toPlainText(), "收件人：[收方.姓名]");

    // a name already taken is refused: code finds objects by their names
    ReportObject other;
    other.name = QStringLiteral("memo8");
    w.addObject(-1, other);
    vt::ui::Script script;
    vt::test::enter(p->nameEdit, QStringLiteral("memo7"));
    vt::test::key(p->nameEdit, Qt::Key_Return);
    // Enter ends the entry and presses no button of the panel.
    EXPECT_TRUE(script.shown().isEmpty()) << script.shown().value(0).text.toStdString();
    EXPECT_EQ(w.model().objects[1].name, "memo8");
    EXPECT_EQ(p->nameEdit->text(), "memo8");
    // Put away before it goes, as after its run: the name box gives up the focus while the
    // window still stands.
    w.hide();
}

TEST(Designer, SaveThenLoadGivesTheSameTemplate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.rmf"));
    DesignerWindow w(blankPage(), path);
    vt::test::showDesigner(w);
    Mouse m{w.canvas()};
    for (QAction* tool : {w.textTool, w.pictureTool, w.barcodeTool, w.lineTool, w.rectTool}) {
        vt::test::pressTool(w, tool);
        const double y = 4 + 14 * w.model().objects.size();
        m.drag({4, y}, {30, y + 10});
    }
    w.select({-1, 2});
    w.properties()->symbologyCombo->setCurrentIndex(1);   // the barcode becomes a QR code
    w.addBand(BandType::DetailData);

    vt::ui::Script script;
    script.onModal(QStringLiteral("DesignerPageSetup"), [](QDialog* d) {
        auto* s = static_cast<DesignerPageSetup*>(d);
        s->paperCombo->setCurrentIndex(3);  // thermal 100x180
        s->landscapeRadio->setChecked(true);
        s->topSpin->setValue(3);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(w.pageSetup());
    EXPECT_DOUBLE_EQ(w.model().page.width, 180);
    EXPECT_DOUBLE_EQ(w.model().page.height, 100);
    EXPECT_TRUE(w.model().page.landscape);

    ASSERT_TRUE(w.save());
    EXPECT_FALSE(w.isModified());
    ReportTemplate loaded;
    QString error;
    ASSERT_TRUE(loaded.load(path, &error)) << error.toStdString();
    EXPECT_EQ(loaded.toData(), w.model().toData());
    EXPECT_EQ(loaded.objects.size(), 5);
    EXPECT_EQ(loaded.objects[2].symbology, Symbology::QrCode);
    EXPECT_TRUE(script.shown().size() == 1); // only the page settings window
}

TEST(Designer, FailingSaveAndUnsavedCloseAreReported)
{
    QTemporaryDir dir;
    DesignerWindow w(blankPage(), dir.filePath(QStringLiteral("missing/folder/t.rmf")));
    w.show();
    w.addObject(-1, ReportObject());
    vt::ui::Script script;
    EXPECT_FALSE(w.save());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith(QStringLiteral("模板文件无法保存"))) << script.shown()[0].text.toStdString();
    EXPECT_TRUE(w.isModified());

    // closing asks; Cancel keeps the window, No closes without saving
    script.clear();
    script.answer(vt::ui::Cancel);
    w.reject();
    EXPECT_TRUE(w.isVisible());
    script.answer(vt::ui::No);
    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(script.texts(), QStringList({QStringLiteral("模板已修改，是否保存？"), QStringLiteral("模板已修改，是否保存？")}));
}

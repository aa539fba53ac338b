// The template designer opened with 编辑 in 发货单 of the program as it starts, pressed as a
// seller does: values typed or picked in its property panel reach the template that 保存 writes,
// sizes typed in its page setup show the paper they make, the grid step typed in its bar is the
// step the arrow keys move by, the modified mark follows the undo stack, and the depth arrows of
// the watermark step the depth. 颜色 with a colour chosen colours the text that 保存 writes, and the
// delivery-note window's 恢复 brings back the template as it was before its first edit.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "platform/report/DesignerCanvas.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/ReportTemplate.h"
#include "tests/support/Hand.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>
#include <QWindow>
#include <functional>

using vt::report::ReportTemplate;

namespace {

// The shown top-level window of a class.
QWidget* shownWindow(const char* cls)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String(cls))
            return w;
    return nullptr;
}

// Runs `open`, which shows a modal window of the printing library (its windows do not pass the
// test seam); `drive` acts in it inside the window's own event loop, then the window is closed
// unless `drive` closed it itself (its answer stands).
void whileShown(const char* cls, const std::function<void()>& open, const std::function<void(QWidget*)>& drive)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = shownWindow(cls);
        if (!w || seen)
            return;
        seen = true;
        poll.stop();
        drive(w);
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            d->done(QDialog::Rejected);
    });
    poll.start();
    open();
    poll.stop();
    EXPECT_TRUE(seen) << cls << " never showed";
}

// The box of a form row by its caption, among the shown rows of w.
QWidget* field(QWidget* w, const char* caption)
{
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8(caption) && l->isVisible() && l->buddy())
            return l->buddy();
    return nullptr;
}

// A spin box typed into as a hand does: a click in it, all selected, the keys, Tab to leave it.
void typeInto(QWidget* box, const char* text)
{
    vt::test::press(box);
    vt::test::key(box, Qt::Key_A, Qt::ControlModifier);
    for (const char* c = text; *c; ++c)
        QTest::keyClick(box->window()->windowHandle(), *c);
    vt::test::key(box, Qt::Key_Tab);
}

// The shown tool button of a caption in w.
QToolButton* button(QWidget* w, const char* caption)
{
    for (QToolButton* b : w->findChildren<QToolButton*>())
        if (b->text() == QString::fromUtf8(caption) && b->isVisible())
            return b;
    return nullptr;
}

// The designer's status line: the page, the zoom, the selected object's place and the modified mark.
QLabel* statusLine(QWidget* designer)
{
    for (QLabel* l : designer->findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains(QStringLiteral("缩放")))
            return l;
    return nullptr;
}

// The structure's row of an object by its name.
QTreeWidgetItem* objectRow(QTreeWidget* tree, const char* name)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole + 1).toInt() >= 0 && (*it)->text(0).startsWith(QString::fromUtf8(name) + "  "))
            return *it;
    return nullptr;
}

class TemplateDesigner : public vt::test::ShownProgram {
protected:
    // 编辑 pressed on the default template of 发货单 (rept/3.rmf); drive acts in the designer.
    void design(const std::function<void(QWidget*)>& drive)
    {
        press(Form1->SpeedButton20); // 发货单
        ASSERT_TRUE(Form4 && Form4->isVisible());
        whileShown("vt::printlib::TRMDesignerForm", [] { press(Form4->SpeedButton6); }, drive);
    }

    // The template as 保存 wrote it.
    ReportTemplate savedTemplate()
    {
        ReportTemplate t;
        QString error;
        EXPECT_TRUE(t.load(pf.file("rept/3.rmf"), &error)) << error.toStdString();
        return t;
    }
};

// Each control of the property panel, changed with the keys on the heading object (title) or on
// the page header band it lies in, is in the template that 保存 writes.
TEST_F(TemplateDesigner, EachPropertyTypedOrPickedIsWhatSaveWrites)
{
    struct Case {
        const char* caption; // of the control in the property panel
        const char* object;  // selected in the structure; nullptr: the page header band
        const char* typed;   // nullptr: the list's next entry picked with the down key
        std::function<QVariant(const ReportTemplate&)> saved;
    } cases[] = {
        {"字体", "title", nullptr, [](const ReportTemplate& t) { return QVariant(t.find(QStringLiteral("title"))->font.family); }},
        {"字号", "title", "12", [](const ReportTemplate& t) { return QVariant(t.find(QStringLiteral("title"))->font.size); }},
        {"行距", "title", "3", [](const ReportTemplate& t) { return QVariant(t.find(QStringLiteral("title"))->LineSpacing); }},
        {"线宽", "title", "2", [](const ReportTemplate& t) { return QVariant(t.find(QStringLiteral("title"))->frameWidth); }},
        {"高度", nullptr, "20", [](const ReportTemplate& t) { return QVariant(t.bands[0].height); }},
    };
    design([&](QWidget* designer) {
        auto* tree = designer->findChild<QTreeWidget*>(QStringLiteral("structure"));
        QWidget* panel = designer->findChild<QWidget*>(QStringLiteral("DesignerProperties"));
        ASSERT_TRUE(tree && panel);
        auto* panelScroll = qobject_cast<QScrollArea*>(panel->parentWidget()->parentWidget());
        ASSERT_TRUE(panelScroll);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.caption);
            // the structure's row of the object, or of band 0
            QTreeWidgetItem* row = c.object ? objectRow(tree, c.object) : nullptr;
            for (QTreeWidgetItemIterator it(tree); !c.object && *it; ++it)
                if ((*it)->data(0, Qt::UserRole + 1).toInt() < 0 && (*it)->data(0, Qt::UserRole).toInt() == 0)
                    row = *it;
            ASSERT_TRUE(row);
            tree->scrollToItem(row);
            press(tree->viewport(), tree->visualItemRect(row).center());
            QWidget* box = field(panel, c.caption);
            ASSERT_TRUE(box);
            panelScroll->ensureWidgetVisible(box);
            QApplication::processEvents();
            QVariant expected;
            if (c.typed) {
                typeInto(box, c.typed);
                expected = QString::fromUtf8(c.typed).toDouble();
            } else {
                auto* fonts = qobject_cast<QFontComboBox*>(box);
                ASSERT_TRUE(fonts);
                const QString before = fonts->currentFont().family();
                press(fonts);
                vt::test::key(fonts, fonts->currentIndex() + 1 < fonts->count() ? Qt::Key_Down : Qt::Key_Up);
                ASSERT_NE(fonts->currentFont().family(), before);
                expected = fonts->currentFont().family();
            }
            QToolButton* save = button(designer, "保存");
            ASSERT_TRUE(save);
            press(save);
            EXPECT_EQ(c.saved(savedTemplate()).toString().toStdString(), expected.toString().toStdString());
        }
    });
}

// A width or a height typed in the page setup makes the paper list show the paper of the new
// size. The template's page lies: thermal 100×180 typed 150 wide is thermal 100×150; A5 typed
// 297 high is A4.
TEST_F(TemplateDesigner, TypedPaperSizesShowThePaperTheyMake)
{
    struct Case {
        const char* caption; // the box typed into
        const char* picked;  // the paper picked first
        const char* typed;
        const char* shown;   // the paper the list shows after the typing
    } cases[] = {
        {"宽度", "热敏 100×180", "150", "热敏 100×150"},
        {"高度", "A5 148×210", "297", "A4 210×297"},
    };
    design([&](QWidget* designer) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.caption);
            QToolButton* pageSetup = button(designer, "页面设置");
            ASSERT_TRUE(pageSetup);
            whileShown("vt::report::DesignerPageSetup", [pageSetup] { press(pageSetup); },
                       [&](QWidget* setup) {
                auto* paper = qobject_cast<QComboBox*>(field(setup, "纸型"));
                QWidget* box = field(setup, c.caption);
                ASSERT_TRUE(paper && box);
                vt::test::pickFromList(paper, QString::fromUtf8(c.picked));
                ASSERT_EQ(paper->currentText(), QString::fromUtf8(c.picked));
                typeInto(box, c.typed);
                EXPECT_EQ(paper->currentText().toStdString(), c.shown);
            });
        }
    });
}

// A grid step typed in the bar is the step the arrow keys move the object pressed on the canvas
// by; the status line marks the move as a change, and 撤销 back to what 保存 wrote clears the mark.
TEST_F(TemplateDesigner, ArrowKeysMoveByTheTypedGridStepAndUndoToTheSavedStateClearsTheMark)
{
    design([&](QWidget* w) {
        // the program's designer class derives from it (a cast through the meta-object would not
        // cross the library boundary)
        auto* designer = static_cast<vt::report::DesignerWindow*>(w);
        auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("structure"));
        auto* canvas = static_cast<vt::report::DesignerCanvas*>(w->findChild<QWidget*>(QStringLiteral("DesignerCanvas")));
        QDoubleSpinBox* step = nullptr;
        for (QDoubleSpinBox* b : w->findChildren<QDoubleSpinBox*>())
            if (b->toolTip() == QStringLiteral("网格间距") && b->isVisible()) step = b;
        QLabel* status = statusLine(w);
        QToolButton* save = button(w, "保存");
        QToolButton* undo = button(w, "撤销");
        ASSERT_TRUE(tree && canvas && step && status && save && undo);
        ASSERT_NE(step->value(), 5.0);
        typeInto(step, "5");

        // the title pressed on the canvas where it is drawn
        QTreeWidgetItem* row = objectRow(tree, "title");
        ASSERT_TRUE(row);
        tree->scrollToItem(row);
        press(tree->viewport(), tree->visualItemRect(row).center());
        const QRectF mm = designer->objectRect(designer->selection());
        const QPoint at = canvas->toPixel(mm.center()).toPoint();
        qobject_cast<QScrollArea*>(canvas->parentWidget()->parentWidget())->ensureVisible(at.x(), at.y());
        QApplication::processEvents();
        press(save);
        press(canvas, at);
        const auto left = [&] {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("title：左 ([-0-9.]+) ")).match(status->text());
            EXPECT_TRUE(m.hasMatch()) << status->text().toStdString();
            return m.captured(1).toDouble();
        };
        const double x = left();

        vt::test::key(canvas, Qt::Key_Right);
        EXPECT_DOUBLE_EQ(left(), x + 5);
        EXPECT_TRUE(status->text().contains(QStringLiteral("（已修改）"))) << status->text().toStdString();
        for (int i = 0; i < 5 && undo->isEnabled(); ++i)
            press(undo); // back to the empty stack 保存 wrote
        EXPECT_DOUBLE_EQ(left(), x);
        EXPECT_FALSE(status->text().contains(QStringLiteral("已修改"))) << status->text().toStdString();
    });
}

// The arrows beside the watermark depth step the depth shown in its box: the left one down, the
// right one up.
TEST_F(TemplateDesigner, DepthArrowsStepTheWatermarkDepth)
{
    struct Case {
        Qt::ArrowType arrow;
        int step;
    } cases[] = {{Qt::LeftArrow, -1}, {Qt::RightArrow, +1}};
    design([&](QWidget* designer) {
        auto* bar = designer->findChild<QFrame*>(QStringLiteral("Panel1"));
        ASSERT_TRUE(bar);
        QLineEdit* depth = bar->findChild<QLineEdit*>();
        QWidget* arrows = nullptr;
        for (QWidget* c : bar->findChildren<QWidget*>())
            if (QLatin1String(c->metaObject()->className()) == QLatin1String("vt::printlib::UpDown")) arrows = c;
        ASSERT_TRUE(depth && arrows);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.step);
            QToolButton* arrow = nullptr;
            for (QToolButton* b : arrows->findChildren<QToolButton*>())
                if (b->arrowType() == c.arrow) arrow = b;
            ASSERT_TRUE(arrow);
            const int before = depth->text().toInt();
            ASSERT_TRUE(before > 1 && before < 9) << before;
            press(arrow);
            EXPECT_EQ(depth->text().toInt(), before + c.step);
        }
    });
}

// The title selected, 颜色 pressed and a colour chosen in the colour box: 保存 writes the title in
// that colour.
TEST_F(TemplateDesigner, ColourChosenForTheTitleIsWhatSaveWrites)
{
    const QColor chosen(0xc0, 0x10, 0x20);
    ASSERT_NE(savedTemplate().find(QStringLiteral("title"))->font.color, chosen);
    design([&](QWidget* designer) {
        auto* tree = designer->findChild<QTreeWidget*>(QStringLiteral("structure"));
        QWidget* panel = designer->findChild<QWidget*>(QStringLiteral("DesignerProperties"));
        ASSERT_TRUE(tree && panel);
        QTreeWidgetItem* row = objectRow(tree, "title");
        ASSERT_TRUE(row);
        tree->scrollToItem(row);
        press(tree->viewport(), tree->visualItemRect(row).center());
        QWidget* colour = field(panel, "颜色");
        ASSERT_TRUE(colour);
        qobject_cast<QScrollArea*>(panel->parentWidget()->parentWidget())->ensureWidgetVisible(colour);
        QApplication::processEvents();
        // The colour box is the library's own modal window: chosen and confirmed with its OK.
        whileShown("QColorDialog", [colour] { press(colour); }, [&](QWidget* w) {
            auto* box = static_cast<QColorDialog*>(w);
            box->setCurrentColor(chosen);
            auto* buttons = box->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons);
            press(buttons->button(QDialogButtonBox::Ok));
        });
        QToolButton* save = button(designer, "保存");
        ASSERT_TRUE(save);
        press(save);
    });
    EXPECT_EQ(savedTemplate().find(QStringLiteral("title"))->font.color.name().toStdString(), chosen.name().toStdString());
}

// A size typed for the title and saved; 恢复 in the delivery-note window, answered 是, puts back
// the template file as it was before 编辑.
TEST_F(TemplateDesigner, RestoreBringsBackTheTemplateAsBeforeItsFirstEdit)
{
    auto bytes = [this] {
        QFile f(pf.file("rept/3.rmf"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray original = bytes();
    const double size = savedTemplate().find(QStringLiteral("title"))->font.size;
    ASSERT_NE(size, 31.0);
    design([&](QWidget* designer) {
        auto* tree = designer->findChild<QTreeWidget*>(QStringLiteral("structure"));
        QWidget* panel = designer->findChild<QWidget*>(QStringLiteral("DesignerProperties"));
        ASSERT_TRUE(tree && panel);
        QTreeWidgetItem* row = objectRow(tree, "title");
        ASSERT_TRUE(row);
        tree->scrollToItem(row);
        press(tree->viewport(), tree->visualItemRect(row).center());
        QWidget* box = field(panel, "字号");
        ASSERT_TRUE(box);
        typeInto(box, "31");
        QToolButton* save = button(designer, "保存");
        ASSERT_TRUE(save);
        press(save);
    });
    ASSERT_EQ(savedTemplate().find(QStringLiteral("title"))->font.size, 31.0);
    ASSERT_TRUE(Form4->isVisible());
    script.clear();
    script.answer(vt::ui::Yes);
    press(Form4->SpeedButton2); // 恢复
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("模板-发货单将被恢复到初始状态，是否继续？")});
    EXPECT_EQ(bytes(), original);
    EXPECT_EQ(savedTemplate().find(QStringLiteral("title"))->font.size, size);
}

} // namespace

// The started program on a 1024x768 screen, with a 1366x768 one beside it: every window fits the
// screen, nothing the seller needs is cut off or covered.
#include "download/TForm19.h"
#include "editing/TForm10.h"
#include "orderlist/OrderPageWidgets.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/PreviewWindow.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include "platform/ui/WindowFit.h"
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class Layout : public vt::test::StartedProgram {
protected:
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The main window maximised on the screen of that width, as the program shows it.
    static void showMain(int width)
    {
        for (QScreen* s : QGuiApplication::screens())
            if (s->geometry().width() == width) {
                Form1->winId();
                Form1->windowHandle()->setScreen(s);
                Form1->move(s->geometry().topLeft());
            }
        Form1->showMaximized();
        QApplication::processEvents();
    }

    // With VT_SHOTS set, the window as the check saw it goes to that folder.
    static void shot(QWidget* w, const QString& name)
    {
        if (!qEnvironmentVariableIsEmpty("VT_SHOTS"))
            w->grab().save(qEnvironmentVariable("VT_SHOTS") + "/" + name + ".png");
    }

    // `w`'s rectangle in the coordinates of its window.
    static QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }
};

TEST_F(Layout, TheScreensAre1024And1366Wide)
{
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 768));
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    EXPECT_EQ(QGuiApplication::screens().at(1)->geometry().size(), QSize(1366, 768));
}

TEST_F(Layout, MainWindowSizesToTheScreen)
{
    // Without a window manager nothing maximises the window: as made it already fits.
    EXPECT_LE(Form1->width(), screenArea().width());
    EXPECT_LE(Form1->height(), screenArea().height());
    EXPECT_LE(Form1->minimumSizeHint().width(), 1024);
    EXPECT_LE(Form1->minimumSizeHint().height(), 768);
}

TEST_F(Layout, PreviewAndDesignerFitTheScreen)
{
    vt::report::PreviewWindow preview(vt::report::RenderedDocument(), QString(), vt::report::PaintOptions(), Form1);
    preview.show();
    QApplication::processEvents();
    EXPECT_TRUE(screenArea().contains(preview.frameGeometry())) << preview.frameGeometry().width() << "x"
                                                                 << preview.frameGeometry().height();
    EXPECT_LE(preview.height(), 768 - 40);

    vt::report::DesignerWindow designer(vt::report::ReportTemplate(), QString(), Form1);
    designer.show();
    QApplication::processEvents();
    EXPECT_TRUE(screenArea().contains(designer.frameGeometry())) << designer.frameGeometry().width() << "x"
                                                                  << designer.frameGeometry().height();
}

TEST_F(Layout, SettingsPageShowsTheShopRowWhole)
{
    // The window on a 768-pixel screen under a window manager's caption bar.
    Form1->setWindowState(Qt::WindowNoState);
    Form1->setGeometry(QRect(QPoint(0, 0), vt::ui::fittingSize(Form1, QSize(1024, 768))));
    Form1->show();
    QApplication::processEvents();
    ASSERT_LE(Form1->height(), 728);
    press(Form1->SpeedButton2); // 基础设置
    QApplication::processEvents();
    auto* scroll = Form1->findChild<QScrollArea*>("SettingsScroll");
    ASSERT_NE(scroll, nullptr);
    shot(Form1, "settings");
    // The whole page shows without scrolling: 获取授权 and the shop box are in view and whole.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    for (QWidget* w : std::initializer_list<QWidget*>{Form1->SpeedButton7, Form1->DBLookupComboBox1, Form1->OtherGroup}) {
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(r)) << w->objectName().toStdString() << " bottom " << r.bottom()
                                                             << " of " << scroll->viewport()->height();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
    }
}

TEST_F(Layout, FilterBarLeavesNoGroupAloneAt1366)
{
    showMain(1366);
    auto* rows = qobject_cast<QVBoxLayout*>(Form1->Panel1->layout());
    ASSERT_NE(rows, nullptr);
    QList<int> counts;
    for (int i = 0; i < rows->count(); ++i)
        if (QLayout* row = rows->itemAt(i)->layout()) {
            int groups = 0;
            for (int j = 0; j < row->count(); ++j)
                groups += row->itemAt(j)->widget() ? 1 : 0;
            counts << groups;
        }
    EXPECT_GE(Form1->width(), 1360);
    shot(Form1, "filter-1366");
    ASSERT_FALSE(counts.isEmpty());
    for (int n : counts)
        EXPECT_GE(n, 2) << "rows: " << QStringList([&] {
            QStringList s;
            for (int c : counts) s << QString::number(c);
            return s;
        }()).join(',').toStdString();
    // Every group lies inside the bar.
    for (QWidget* g : Form1->FilterBarGroups)
        EXPECT_TRUE(QRect(QPoint(0, 0), Form1->Panel1->size()).contains(QRect(g->mapTo(Form1->Panel1, QPoint(0, 0)), g->size())))
            << g->objectName().toStdString();
}

TEST(FilterBarRows, Balanced)
{
    using vt::orderlist::balancedRows;
    // Fits on one row.
    EXPECT_EQ(balancedRows({100, 100, 100}, 10, 400), QList<int>({3}));
    // Greedy would leave the last alone (3 + 1); balanced is 2 + 2.
    EXPECT_EQ(balancedRows({100, 100, 100, 100}, 10, 330), QList<int>({2, 2}));
    // An item wider than the bar gets its own row.
    EXPECT_EQ(balancedRows({500, 100, 100}, 10, 300), QList<int>({1, 2}));
    EXPECT_EQ(balancedRows({}, 10, 300), QList<int>());
}

// The browser download window's explanation, with its longest text, reads whole: every line
// inside its box, the box inside the window.
TEST_F(Layout, DownloadWindowExplanationReadsWhole)
{
    TForm19 w(Form1);
    w.show();
    w.Label3->setText(browserDownloadingText());
    QApplication::processEvents();
    shot(&w, "download-explanation");
    ASSERT_TRUE(w.Panel1->isVisible());
    EXPECT_LE(w.width(), 1024);
    const QRect box = QRect(w.Panel3->mapTo(&w, QPoint(0, 0)), w.Panel3->size());
    EXPECT_TRUE(QRect(w.Panel1->mapTo(&w, QPoint(0, 0)), w.Panel1->size()).contains(box));
    for (QLabel* l : {w.Label3, w.Label4}) {
        SCOPED_TRACE(l->objectName().toStdString());
        EXPECT_TRUE(w.Panel3->rect().contains(l->geometry())) << l->geometry().x() << " " << l->geometry().width();
        // The text needs no more room than the label has: nothing cut off at either side or below.
        const QRect needed = l->fontMetrics().boundingRect(l->contentsRect(), Qt::TextWordWrap | Qt::AlignCenter, l->text());
        EXPECT_LE(needed.width(), l->contentsRect().width());
        EXPECT_LE(needed.height(), l->contentsRect().height());
    }
}

TEST_F(Layout, AutoClearPanelLeavesTheTitleFree)
{
    showMain(1024);
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_NE(Form10, nullptr);
    ASSERT_TRUE(Form10->isVisible());
    press(Form10->SpeedButton13);
    ASSERT_TRUE(Form10->Panel9->isVisible());
    shot(Form10, "auto-clear");
    const QRect panel = Form10->Panel9->geometry();
    EXPECT_FALSE(panel.intersects(inWindow(Form10->Label10))) << panel.y();
    EXPECT_FALSE(panel.intersects(inWindow(Form10->SpeedButton3)));
    EXPECT_TRUE(Form10->rect().contains(panel));
}

} // namespace

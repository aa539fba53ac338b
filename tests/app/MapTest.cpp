// docs/map.md leads from what the seller sees to the code: it names every window the program makes
// by its class, and the main window's pages by the captions of the page bar.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "orderlist/NewAccountPassword.h"
#include "platform/report/PreviewWindow.h"
#include "tests/support/BuildPaths.h"

#include <QApplication>
#include <QFile>
#include <QMenu>

#include <memory>

namespace {

class Map : public vt::test::StartedProgram {};

TEST_F(Map, NamesEveryWindowAndThePagesAsTheSellerSeesThem)
{
    QFile file(vt::test::sourceDir() + QStringLiteral("/docs/map.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString map = QString::fromUtf8(file.readAll());

    // The windows made on demand, as their commands make them.
    Form6 = new TForm6(Form1);
    courierSiteWindow(Form1);
    twoBrowserWindow();
    Form10 = new TForm10(Form1);
    Form17 = new TForm17;
    Form18 = new TForm18(Form1);
    Form19 = new TForm19(Form1);
    Form20 = new TForm20(Form1);
    Form21 = new TForm21(Form18);
    Form24 = new TForm24(Form1);
    auto password = std::make_unique<NewAccountPassword>(QStringLiteral("店员"), Form1);
    auto preview = std::make_unique<vt::report::PreviewWindow>(vt::report::RenderedDocument(), QString(),
                                                               vt::report::PaintOptions(), Form1);
    QStringList missing;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        if (qobject_cast<QMenu*>(w) || cls.startsWith(QLatin1Char('Q')))
            continue;
        if (!map.contains(u'`' + cls + u'`'))
            missing << cls;
    }
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << "windows missing from docs/map.md: " << missing.join(", ").toStdString();

    // The main window's row names each page by its caption on the page bar (drawn in the bar's
    // picture; the button says it as its tip).
    const int row = map.indexOf(QStringLiteral("`TForm1`"));
    ASSERT_GE(row, 0);
    const QString mainRow = map.mid(map.lastIndexOf(u'\n', row), row - map.lastIndexOf(u'\n', row));
    for (QAbstractButton* page : {Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton3, Form1->SpeedButton44,
                                  Form1->SpeedButton21, Form1->SpeedButton26})
        EXPECT_TRUE(!page->toolTip().isEmpty() && mainRow.contains(page->toolTip()))
            << page->toolTip().toStdString() << " in " << mainRow.toStdString();
}

} // namespace

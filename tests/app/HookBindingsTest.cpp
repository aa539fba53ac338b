// Work one folder asks of another, reached from the program as it starts: the print commands on
// an empty list open the order entry, the template list is read again at its row after
// statements on report, and the cloud print's pages show in the two-browser window.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "download/TForm9.h"
#include "editing/TForm10.h"
#include "orderlist/OrderGridModel.h"
#include "platform/browser/Browser.h"
#include "printing/TemplateList.h"
#include "tests/download/BrowserPageLoads.h"
#include "tests/support/FakeHttpServer.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include "tests/support/WaitUntil.h"

using vt::test::waitUntil;

using vt::test::HttpReply;

namespace {


class HookBindings : public vt::test::StartedProgram {
protected:
    void TearDown() override
    {
        delete Form10;
        Form10 = nullptr;
        StartedProgram::TearDown();
    }

    // The control is on the order page, inside the window at 1024 x 768.
    static void expectOnOrderPage(QWidget* control)
    {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(Form1->TabSheet1->isAncestorOf(control)) << control->objectName().toStdString();
        Form1->resize(1024, 768);
        Form1->show();
        QApplication::processEvents();
        const QRect inWindow(control->mapTo(Form1, QPoint(0, 0)), control->size());
        EXPECT_TRUE(Form1->rect().contains(inWindow)) << control->objectName().toStdString();
    }
};

TEST_F(HookBindings, PrintOnAnEmptyListOpensTheOrderEntry)
{
    ASSERT_EQ(Form1->GridRowCount(), 0);
    for (QToolButton* command : {Form1->SpeedButton5.data(), Form1->SpeedButton8.data()}) {
        SCOPED_TRACE(command->objectName().toStdString());
        expectOnOrderPage(command);
        if (Form10)
            Form10->hide();
        script.clear();
        press(command);
        EXPECT_EQ(script.texts(), QStringList{QStringLiteral("没有订单数据，请录入！")});
        ASSERT_NE(Form10, nullptr);
        EXPECT_TRUE(Form10->isVisible());
    }
}

TEST_F(HookBindings, ReopenTemplateListKeepsTheRowAndShowsTheStatementsEffect)
{
    ASSERT_NE(Form2, nullptr);
    vt::printing::TemplateList& list = *Form2->MemTableEh1;
    ASSERT_TRUE(list.locate("name", QStringLiteral("电子面单")));
    const int row = list.recNo();
    list.first();
    list.moveTo(row);
    Form1->ADOConnection2.exec("update report set numbo='OT' where name=:n", {{":n", QStringLiteral("电子面单")}});
    EXPECT_EQ(list.asString("numbo"), "");
    Form1->ReopenTemplateList();
    EXPECT_EQ(list.recNo(), row);
    EXPECT_EQ(list.asString("name"), QStringLiteral("电子面单"));
    EXPECT_EQ(list.asString("numbo"), "OT");
    EXPECT_EQ(Form2->ADOQuery1.recNo(), row);
    EXPECT_EQ(Form2->ADOQuery1.asString("numbo"), "OT");
}

TEST_F(HookBindings, CloudBrowserShowsPagesAndOffersInstallersUnshown)
{
    vt::test::FakeHttpServer web;
    ASSERT_TRUE(web.start());
    web.queue("/prew.html", HttpReply::bytes("<html><body>preview</body></html>"));
    HttpReply installer = HttpReply::bytes("MZ installer bytes", "application/octet-stream");
    installer.headers << qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=CNPrintSetup.exe"));
    web.queue("/client/CNPrintSetup.exe", installer);

    // A page: the first browser goes there and the window shows without waiting.
    Form1->CloudBrowser(web.baseUrl() + "/prew.html", true);
    ASSERT_TRUE(Form9);
    EXPECT_TRUE(Form9->isVisible());
    ASSERT_TRUE(waitUntil([&] { return Form9->CppWebBrowser1->address().endsWith("/prew.html"); }));
    // No address: the page stays, the window shows again.
    Form9->close();
    Form1->CloudBrowser(QString(), true);
    EXPECT_TRUE(Form9->isVisible());
    EXPECT_TRUE(Form9->CppWebBrowser1->address().endsWith("/prew.html"));
    Form9->close();

    // The installer: the window stays hidden and the browser offers the file.
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    const QString saved = target.filePath("CNPrintSetup.exe");
    vt::ui::Script files;
    files.fileName(saved);
    vt::test::DownloadOffers offers([&] { return files.wasShown(QStringLiteral("保存文件")) ? QString("asked") : QString(); });
    Form1->CloudBrowser(web.baseUrl() + "/client/CNPrintSetup.exe", false);
    EXPECT_FALSE(Form9->isVisible());
    ASSERT_TRUE(offers.waitFor(1)) << "the installer's address never answered with a file";
    EXPECT_EQ(offers.name(1), "CNPrintSetup.exe");
    ASSERT_EQ(offers.reading(1), "asked") << "the page answered with a file, but nobody was asked where to save it";
    ASSERT_TRUE(offers.taken(1)) << "the file was not taken";
    ASSERT_TRUE(waitUntil([&] {
        QFile f(saved);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "MZ installer bytes";
    }));
    ASSERT_EQ(files.shown().size(), 1);
    EXPECT_EQ(files.shown().first().kind, vt::ui::Shown::FileDialog);
    EXPECT_FALSE(Form9->isVisible());
}

} // namespace

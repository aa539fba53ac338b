// The main window binds the hooks one folder calls and another fulfils: the template list
// re-opened at its row after statements on report, and the cloud print's pages in the
// two-browser window.
#include "ProgramFolder.h"
#include "app/TForm1.h"
#include "download/TForm9.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"
#include "tests/support/FakeHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vt::test::HttpReply;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class HookBindings : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;

    void SetUp() override
    {
        pf.createDatabases();
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
    }
    void TearDown() override
    {
        delete Form9;
        delete Form2;
        Form2 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }
};

TEST_F(HookBindings, ReopenTemplateListKeepsTheRowAndShowsTheStatementsEffect)
{
    ASSERT_TRUE(Form1->ReopenTemplateList);
    Form1->ReopenTemplateList(); // without the template window: nothing to do
    Form2 = new TForm2;
    ASSERT_TRUE(Form2->FormCreate());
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
    ASSERT_TRUE(Form1->CloudBrowser);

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
    vt::ui::Script script;
    script.fileName(saved);
    Form1->CloudBrowser(web.baseUrl() + "/client/CNPrintSetup.exe", false);
    EXPECT_FALSE(Form9->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        QFile f(saved);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "MZ installer bytes";
    }));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().first().kind, vt::ui::Shown::FileDialog);
    EXPECT_FALSE(Form9->isVisible());
}

} // namespace

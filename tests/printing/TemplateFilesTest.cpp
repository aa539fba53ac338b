// Template files: download from the template host, the restore copy and restore, through the
// template windows' commands and on their own.
#include "TemplateFixture.h"
#include "printing/TemplateFiles.h"
#include "platform/report/ReportTemplate.h"
#include "tests/support/FakeHttpServer.h"

#include <QDir>
#include <QFile>
#include <QToolButton>

namespace {

using vt::test::FakeHttpServer;
using vt::test::HttpReply;

// Equal titles must give equal bytes: tests write the result of one call and compare the file with
// the result of a later call, for example with "edited".
QByteArray templateBytes(const QString& title)
{
    vt::report::ReportTemplate t;
    t.title = title;
    return t.toData();
}

// A file that cannot be opened reads as "<missing>", so a comparison tells an absent file from an
// empty one and the failure output names the cause.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Records the library calls of the template windows.
struct LibraryCall { int kind; QByteArray templateId, text1; int shop, dpi; };
// recordTaskKeys is a free function with no object to record into, so its list is global and SetUp
// empties it for each test.
QList<LibraryCall> g_libraryCalls;
int recordTaskKeys(int kind, const char* id, const char* t1, const char*, int shop, int dpi)
{
    // QByteArray copies the characters, so a recorded call stays valid after the caller's buffers
    // are gone. The second text is left unnamed and is not recorded.
    g_libraryCalls.append({kind, QByteArray(id), QByteArray(t1), shop, dpi});
    return 1;
}
int positionTaskKeysForFiles(int, int, const char*, const char*, int, int) { return 0; }

class TemplateFiles : public vt::test::TemplateFixture {
protected:
    void SetUp() override
    {
        TemplateFixture::SetUp();
        // The server has to run before its address goes into the settings file on the next line.
        // With the slash added there, template 5 is asked for as /rept/5.zip.
        ASSERT_TRUE(server.start());
        vt::text::IniFile(folder.file("vsxut.dba")).writeString("rept", "host", server.baseUrl() + "/");
        // Several tests write template files here directly, and QFile creates no folders: without
        // this their open would fail.
        QDir().mkpath(folder.file("rept"));
        form->TaskKeys = &positionTaskKeysForFiles;
        form->TaskKeysById = &recordTaskKeys;
        g_libraryCalls.clear();
        // Short waits: the client's own timeouts bound every download.
        Form2->IdHTTP1.setTimeouts(2000, 4000);
    }
    QString rept(const QString& name) const { return folder.file("rept/" + name); }
    FakeHttpServer server;
};

TEST_F(TemplateFiles, DownloadStoresOnlyWhatTheEngineReads)
{
    const QByteArray good = templateBytes("圆通 100%棉");
    // A failure says in Chinese what failed and what to do; the library's own text only follows.
    const char* fetchFailed = "模板下载失败：无法从服务器取得模板文件。请检查网络是否已连接，稍后再试。\n\n详细信息：";
    const char* unreadable = "下载的模板无法读取：服务器发来的文件不是可用的模板，未保存。请稍后再试；仍不行时请联系软件提供方。\n\n详细信息：";
    // `says` is only the start of the expected message, since the text after it varies with the
    // failure. The stored case throws nothing and leaves it unused.
    struct Case { const char* name; HttpReply reply; bool stored; const char* says; };
    const Case cases[] = {
        {"200 template", HttpReply::bytes(good, "application/zip"), true, ""},
        {"404", HttpReply::bytes("<html>not found</html>", "text/html", 404), false, fetchFailed},
        {"200 error page", HttpReply::bytes("<html>服务器错误</html>"), false, unreadable},
        {"200 garbage", HttpReply::bytes(QByteArray("PK\x03\x04\xff\xfe", 6), "application/zip"), false, unreadable},
        {"200 empty", HttpReply::bytes(QByteArray(), "application/zip"), false, unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the file stored by the first case would still be there, and the failing
        // cases after it would seem to have stored something.
        QFile::remove(rept("1.rmf"));
        server.queue("/rept/1.zip", c.reply);
        bool thrown = false;
        QString message;
        try {
            vt::printing::DownloadTemplate(Form2->IdHTTP1, folder.path(), "1");
        } catch (const vt::printing::TemplateDownloadError& e) {
            thrown = true;
            message = e.message();
        }
        EXPECT_EQ(thrown, !c.stored);
        if (thrown) {
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.says))) << message.toStdString();
            // The start matched above, so a longer message means that some detail follows "详细信息：".
            EXPECT_GT(message.size(), QString::fromUtf8(c.says).size()) << "the detail follows";
        }
        EXPECT_EQ(QFile::exists(rept("1.rmf")), c.stored);
        if (c.stored)
            EXPECT_EQ(readFile(rept("1.rmf")), good);
    }
    // This looks at the request of the last case, the empty reply; the earlier ones are not
    // checked for method or header.
    EXPECT_EQ(server.lastRequest().method, "GET");
    EXPECT_EQ(server.lastRequest().header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
}

TEST_F(TemplateFiles, AnIdNeverBecomesAPathOutsideTheFolder)
{
    // One id for each way out of the folder or out of a plain file name: empty, parent folder,
    // either slash, leading dot, line break, drive colon, and a length of 65.
    const QStringList bad = {"", "..", "../order", "a/b", "a\\b", ".hidden", "x\ny", "c:evil", QString(65, 'a')};
    for (const QString& id : bad) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(vt::printing::isSafeTemplateId(id));
        EXPECT_THROW(vt::printing::DownloadTemplate(Form2->IdHTTP1, folder.path(), id), vt::printing::TemplateDownloadError);
        EXPECT_FALSE(vt::printing::makeRestoreCopy(folder.path(), id));
        EXPECT_FALSE(vt::printing::restoreTemplate(folder.path(), id));
    }
    // The ids are refused before a request is made, not after a failed download.
    EXPECT_EQ(server.requestCount(), 0);
    for (const QString& id : {QString("20"), QString("cn7"), QString("sf0"), QString("模板1")})
        EXPECT_TRUE(vt::printing::isSafeTemplateId(id));
    // The mark may stand inside the id: "acnb" has its cn in the middle and "sf0" its 0 at the
    // end.
    EXPECT_TRUE(vt::printing::isCloudPrintTemplate("acnb"));
    EXPECT_TRUE(vt::printing::isWatermarkTemplate("sf0"));
}

TEST_F(TemplateFiles, DesignDownloadsOnceAndKeepsTheFirstRestoreCopy)
{
    const QByteArray v1 = templateBytes("v1");
    // A single reply is queued, for the first design. The second press has to work from the file
    // on disk, which the request count of 1 confirms below.
    server.queue("/rept/5.zip", HttpReply::bytes(v1, "application/zip"));
    Form2->MemTableEh1->locate("name", "申通O'Brien");
    showWindow(Form2);
    pressButton(Form2->SpeedButton6);
    EXPECT_EQ(form->CurrentReportFile, "5.rmf");
    EXPECT_EQ(readFile(rept("5.rmf")), v1);
    EXPECT_EQ(readFile(rept("5.rmo")), v1);
    ASSERT_EQ(g_libraryCalls.size(), 1);
    EXPECT_EQ(g_libraryCalls[0].kind, 21);
    EXPECT_EQ(g_libraryCalls[0].templateId, Form2->MemTableEh1->asString("id").toUtf8());
    // The first text passed to the library is the id of the order in grid row 1, written as
    // decimal digits.
    EXPECT_EQ(g_libraryCalls[0].text1, QByteArray::number(form->GridRowId(1)));

    // The user edits the file; designing again neither downloads nor overwrites the copy.
    QFile f(rept("5.rmf"));
    // WriteOnly truncates, so the edit replaces v1 completely. The close below flushes it before
    // the window reads the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(templateBytes("edited"));
    f.close();
    pressButton(Form2->SpeedButton6);
    EXPECT_EQ(server.requestCount(), 1);
    // Had the second design copied again, 5.rmo would now hold "edited" and the restore below
    // could not bring back v1.
    EXPECT_EQ(readFile(rept("5.rmo")), v1);

    // Restore asks first; No keeps the edit, Yes brings back the first version.
    vt::ui::Script script;
    script.answer(vt::ui::No);
    pressButton(Form2->SpeedButton8);
    EXPECT_EQ(readFile(rept("5.rmf")), templateBytes("edited"));
    script.answer(vt::ui::Yes);
    pressButton(Form2->SpeedButton8);
    EXPECT_EQ(readFile(rept("5.rmf")), v1);
    // The question appears twice because each press asks anew, whichever answer the one before
    // got.
    EXPECT_EQ(script.texts(), QStringList({"模板-申通O'Brien将被恢复到初始状态，是否继续？",
                                           "模板-申通O'Brien将被恢复到初始状态，是否继续？"}));
}

TEST_F(TemplateFiles, AFailedFirstDownloadWritesNothingAndCallsNothing)
{
    server.queue("/rept/5.zip", HttpReply::bytes("<html>404</html>", "text/html", 404));
    Form2->MemTableEh1->locate("name", "申通O'Brien");
    showWindow(Form2);
    vt::ui::Script script;
    pressButton(Form2->SpeedButton6);
    // One error and nothing after it: the failed download ends the command before the restore copy
    // is made or the library is called.
    EXPECT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().value(0).kind, vt::ui::Shown::Error);
    EXPECT_FALSE(QFile::exists(rept("5.rmf")));
    EXPECT_FALSE(QFile::exists(rept("5.rmo")));
    EXPECT_TRUE(g_libraryCalls.isEmpty());
}

TEST_F(TemplateFiles, CloudPrintTemplatesAreNotDesigned)
{
    Form2->MemTableEh1->locate("name", "顺丰菜鸟");
    showWindow(Form2);
    vt::ui::Script script;
    pressButton(Form2->SpeedButton6);
    // The template still becomes the current report file, although its design is refused.
    EXPECT_EQ(form->CurrentReportFile, "cn7.rmf");
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts()[0].startsWith("菜鸟打印组件暂未提供模板编辑功能！"));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(g_libraryCalls.isEmpty());
}

TEST_F(TemplateFiles, UpdateKeepsThePreviousVersionAndResetsTheWatermarkOnlyOnSuccess)
{
    // Template "20" (电子面单) holds a "0": a watermark template.
    const QByteArray inUse = templateBytes("in use");
    const QByteArray newer = templateBytes("newer");
    QFile f(rept("20.rmf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(inUse);
    f.close();
    // 2 differs from the -1 expected after a reset, so the steps below can tell a kept setting
    // from a reset one.
    vt::text::IniFile(folder.file("rm.dba")).writeInteger("20.rmf", "clrbz", 2);
    Form2->MemTableEh1->locate("name", "电子面单");
    showWindow(Form2);

    struct Step { HttpReply reply; QByteArray file; int clrbz; const char* message; };
    // The order matters, as each step starts from the state the last one left. Both failures must
    // leave the file and the setting as they were; the success comes last and changes both.
    const Step steps[] = {
        {HttpReply::bytes("<html>出错</html>"), inUse, 2, "已经是最新版，无需更新！"},
        {HttpReply::bytes("", "text/html", 500), inUse, 2, "已经是最新版，无需更新！"},
        {HttpReply::bytes(newer, "application/zip"), newer, -1, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.reply.status);
        server.queue("/rept/20.zip", s.reply);
        // No answer is queued, and the results expected here need the question to count as
        // confirmed by default. The restore at the end relies on this too.
        vt::ui::Script script;
        pressButton(Form2->SpeedButton10);
        QStringList want{"模板-电子面单将从网上下载更新为最新版，如有自行添加内容需要重新编辑，是否继续？"};
        if (s.message)
            want << QString::fromUtf8(s.message);
        EXPECT_EQ(script.texts(), want);
        EXPECT_EQ(readFile(rept("20.rmf")), s.file);
        EXPECT_EQ(vt::text::IniFile(folder.file("rm.dba")).readInteger("20.rmf", "clrbz"), s.clrbz);
    }
    // The copy holds the version in use before the update.
    EXPECT_EQ(readFile(rept("20.rmo")), inUse);
    vt::ui::Script script;
    pressButton(Form2->SpeedButton8);
    EXPECT_EQ(readFile(rept("20.rmf")), inUse);
}

TEST_F(TemplateFiles, DeliveryNoteDesignAndPreview)
{
    // The file is put in place beforehand, so the design has a template to work on without a
    // queued reply.
    QFile f(rept("31.rmf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(templateBytes("note"));
    f.close();
    ASSERT_TRUE(Form4->OpenAtDefault());
    ASSERT_TRUE(Form4->ADOQuery1->locate("name", "发货单二"));
    showWindow(Form4);
    pressButton(Form4->SpeedButton6);
    pressButton(Form4->SpeedButton6);
    EXPECT_EQ(readFile(rept("31.rmo")), templateBytes("note"));
    pressButton(Form4->SpeedButton1);
    // Two designs and one preview: calls 0 and 1 come from the designs, kind 24, and call 2 from
    // the preview, kind 25.
    ASSERT_EQ(g_libraryCalls.size(), 3);
    EXPECT_EQ(g_libraryCalls[0].kind, 24);
    EXPECT_EQ(g_libraryCalls[2].kind, 25);
    EXPECT_EQ(g_libraryCalls[2].templateId, QByteArray("31"));
    EXPECT_EQ(g_libraryCalls[2].dpi, 0);

    // An empty order list: preview refuses and calls nothing.
    form->ADOConnection2.exec("delete from shou");
    pressButton(form->SpeedButton22);
    // Emptied after the press above, so the check below covers the refused preview alone; the
    // three calls recorded earlier would fail it.
    g_libraryCalls.clear();
    vt::ui::Script script;
    pressButton(Form4->SpeedButton1);
    EXPECT_EQ(script.texts(), QStringList{"请先录入订单！"});
    EXPECT_TRUE(g_libraryCalls.isEmpty());
}

} // namespace

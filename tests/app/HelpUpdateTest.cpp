// Help files and the program update against a fake maker host.
#include "NavFixture.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/MakerHost.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "app/ProgramUpdate.h"
#include "TestMakerKey.h"
#include "platform/browser/Browser.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Sanitizer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <atomic>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

using navtest::NavFixture;
using vt::test::FakeHttpServer;
using vt::test::HttpReply;

namespace {

using vt::test::press;

using vt::test::readAll;

QByteArray sig(const QByteArray& b) { return vt::test::testSignature(b); }

class HelpTest : public NavFixture {
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        Form1->resize(1024, 768);
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        ASSERT_TRUE(host.start());
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "host", host.baseUrl() + "/");
    }
    void serveDemo(const char* name)
    {
        host.queue(QByteArray("/help/") + name + ".zip",
                   HttpReply::bytes(navtest::makeArchive({{QString(name) + ".html", QByteArray("<p>") + name}}, ".7z")));
    }
    // 帮助: the files come on their own thread, their end through the event loop.
    void pressHelp()
    {
        press(Form1->SpeedButton26);
        QElapsedTimer t;
        t.start();
        while (Form1->HelpFetchRunning() && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }
    FakeHttpServer host;
};

} // namespace

TEST_F(HelpTest, EmptyHelpFolderFetchesEverythingInOrder)
{
    const QByteArray page = "<html><body>帮助 page</body></html>";
    host.queue("/help/help.zip", HttpReply::bytes(page));
    for (const char* n : {"demo", "demo1", "demo2", "demo3", "demo4"})
        serveDemo(n);
    pressHelp();
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    QStringList paths;
    for (const auto& r : host.requests())
        paths << QString::fromLatin1(r.path);
    EXPECT_EQ(paths, (QStringList{"/help/help.zip", "/help/demo.zip", "/help/demo1.zip", "/help/demo2.zip",
                                  "/help/demo3.zip", "/help/demo4.zip"}));
    EXPECT_EQ(readAll(pf.file("help/help.html")), page);
    EXPECT_EQ(readAll(pf.file("help/demo3.html")), "<p>demo3");
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Form3->windowTitle(), QStringLiteral("，请稍等..."));
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 5);
    ASSERT_NE(Form1->CppWebBrowser2, nullptr);
    EXPECT_EQ(Form1->CppWebBrowser2->address(), QUrl::fromLocalFile(pf.file("help/help.html")).toString());

    // Once help.html exists nothing more is fetched, even with a demo page missing.
    QFile::remove(pf.file("help/demo2.html"));
    host.clearRequests();
    press(Form1->SpeedButton1);
    pressHelp();
    EXPECT_EQ(host.requestCount(), 0);
}

TEST_F(HelpTest, FailuresStopTheFetchAndCloseTheBusyWindow)
{
    // An archive whose member climbs out of the help folder.
    host.queue("/help/help.zip", HttpReply::bytes("<html></html>"));
    serveDemo("demo");
    host.queue("/help/demo1.zip", HttpReply::bytes(navtest::makeArchive({{"../evil.html", "x"}, {"demo1.html", "y"}}, ".7z")));
    pressHelp();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().first().kind, vt::ui::Shown::Error);
    EXPECT_FALSE(QFileInfo::exists(pf.file("evil.html")));
    EXPECT_FALSE(QFileInfo::exists(pf.file("help/demo1.html")));
    EXPECT_TRUE(QFileInfo::exists(pf.file("help/demo.html")));
    EXPECT_TRUE(host.requests("/help/demo2.zip").isEmpty());
    EXPECT_FALSE(Form3->isVisible());
    // help.html came before the failure: it is shown.
    ASSERT_NE(Form1->CppWebBrowser2, nullptr);
    EXPECT_EQ(Form1->CppWebBrowser2->address(), QUrl::fromLocalFile(pf.file("help/help.html")).toString());

    // The host gone and no help page in the folder at all: a message says the help needs the network.
    QFile::remove(pf.file("help/help.html"));
    host.stop();
    script.clear();
    pressHelp();
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("帮助内容需要联网下载，请连网后再点“帮 助”。")});
    EXPECT_FALSE(Form3->isVisible());
}

// 帮助 never keeps an empty or failed reply as the help page: nothing is stored, the seller reads
// why in Chinese, and the help shipped with the program shows. An empty or unreadable help.html
// already in the folder is no help page either: it is fetched again, and meanwhile the shipped help
// shows.
TEST_F(HelpTest, AnEmptyOrFailedReplyIsNoHelpPage)
{
    const QByteArray offline = "<html><body>offline</body></html>";
    enum Before { None, EmptyFile, Unreadable };
    const struct {
        const char* name;
        HttpReply reply;
        Before before; // help.html in the folder before 帮助
        QString says;  // the message
    } cases[] = {
        {"empty reply", HttpReply::bytes(""), None, QStringLiteral("帮助文件更新失败：服务器返回的帮助文件是空的，请稍后再试。")},
        {"blank reply", HttpReply::bytes(" \r\n"), None,
         QStringLiteral("帮助文件更新失败：服务器返回的帮助文件是空的，请稍后再试。")},
        {"not found", HttpReply::bytes("<html>404</html>", "text/html", 404), None,
         QStringLiteral("帮助文件更新失败：服务器未能处理请求，请稍后再试。（HTTP 404）")},
        {"empty help.html", HttpReply::bytes(""), EmptyFile,
         QStringLiteral("帮助文件更新失败：服务器返回的帮助文件是空的，请稍后再试。")},
        // A help.html that cannot be read as a file (here a folder of that name).
        {"unreadable help.html", HttpReply::bytes("", "text/html", 500), Unreadable,
         QStringLiteral("帮助文件更新失败：服务器未能处理请求，请稍后再试。（HTTP 500）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(pf.file("help")).removeRecursively();
        pf.writeFile("help/offline.html", offline);
        for (const char* n : {"demo", "demo1", "demo2", "demo3", "demo4"})
            pf.writeFile(QStringLiteral("help/%1.html").arg(QLatin1String(n)), "<p>demo");
        if (c.before == EmptyFile)
            pf.writeFile("help/help.html", "");
        if (c.before == Unreadable)
            QDir().mkpath(pf.file("help/help.html"));
        host.clearRequests();
        host.queue("/help/help.zip", c.reply);
        script.clear();
        press(Form1->SpeedButton1);
        pressHelp();
        EXPECT_EQ(host.requests("/help/help.zip").size(), 1);
        EXPECT_EQ(script.texts(), QStringList{c.says});
        const QFileInfo page(pf.file("help/help.html"));
        EXPECT_EQ(page.exists(), c.before != None) << "a reply was stored";
        EXPECT_EQ(page.isFile() ? page.size() : 0, 0) << "a reply was stored";
        ASSERT_NE(Form1->CppWebBrowser2, nullptr);
        EXPECT_EQ(Form1->CppWebBrowser2->address(), QUrl::fromLocalFile(pf.file("help/offline.html")).toString());
    }
}

namespace {

class UpdateTest : public HelpTest {
protected:
    void SetUp() override
    {
        HelpTest::SetUp();
        Form1->ServerBaseUrl = host.baseUrl() + "/ordhub/";
        ASSERT_NO_FATAL_FAILURE(vt::test::readNewestVersion(pf, host, "101"));
        host.clearRequests();
        pf.writeFile("update", "old updater");
        libraryBefore = readAll(pf.file("libprint.so"));
        ASSERT_FALSE(libraryBefore.isEmpty());
    }

    // A fresh library file (the loaded one is only unlinked, never written into).
    void resetLibrary()
    {
        QFile::remove(pf.file("libprint.so"));
        QFile::remove(pf.file("libprintold.so"));
        pf.writeFile("libprint.so", libraryBefore);
    }

    // A package holding an updater that records its arguments, and a new library.
    QByteArray goodPackage()
    {
        return navtest::makeArchive({{"update", "#!/bin/sh\necho \"$1\" > \"$VANTREL_HOME/updater-ran\"\n"},
                            {"libprint.so", "new library"}},
                           ".zip");
    }

    // 功能扩展, 软件升级, then the timers' ticks as they would come.
    void runUpdate()
    {
        press(Form1->SpeedButton21);
        press(Form1->SpeedButton35);
        for (int i = 0; i < 50 && Form3->Timer2->isActive(); ++i)
            Form3->Timer2Timer();
        waitForUpdateWork();
        if (Form3->Timer1->isActive())
            Form3->Timer1Timer();
    }

    // The download runs on its own thread; its end comes back through the event loop.
    static void waitForUpdateWork()
    {
        QElapsedTimer t;
        t.start();
        while (Form3->UpdateRunning() && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }

    void expectFailedAndRestored(const QString& reason = QStringLiteral("下载更新包失败，"))
    {
        EXPECT_EQ(script.texts().size(), 1);
        EXPECT_TRUE(script.texts().value(0).startsWith(reason)) << script.texts().value(0).toStdString();
        EXPECT_TRUE(script.texts().value(0).contains(QStringLiteral("请到打开网址")));
        // The download page is handed to the desktop's browser.
        EXPECT_EQ(script.opened().size(), 1);
        EXPECT_FALSE(Form3->isVisible());
        EXPECT_FALSE(Form3->Timer1->isActive());
        EXPECT_FALSE(Form3->Timer2->isActive());
        EXPECT_EQ(readAll(pf.file("libprint.so")), libraryBefore);
        EXPECT_FALSE(vt::ui::terminated());
    }

    bool updaterRan(QByteArray* args)
    {
        QElapsedTimer t;
        t.start();
        // The shell makes the file before its echo writes the line into it. The bound only ends a
        // hung test: a busy machine starts the shell late.
        while (t.elapsed() < 180000) {
            const QByteArray line = readAll(pf.file("updater-ran"));
            if (line.endsWith('\n')) {
                *args = line.trimmed();
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    QByteArray libraryBefore;
};

} // namespace

TEST_F(UpdateTest, SameVersionTouchesNothing)
{
    ASSERT_NO_FATAL_FAILURE(vt::test::readNewestVersion(pf, host, "100"));
    host.clearRequests();
    runUpdate();
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("已是最新版本，无需升级！")});
    EXPECT_EQ(readAll(pf.file("update")), "old updater");
    EXPECT_EQ(readAll(pf.file("libprint.so")), libraryBefore);
    EXPECT_EQ(host.requestCount(), 0);
}

TEST_F(UpdateTest, GoodPackageIsUnpackedAndHandedToTheUpdater)
{
    const QByteArray package = goodPackage();
    host.queue("/akfiles/app.zip", HttpReply::bytes(package, "application/zip"));
    host.queue("/akfiles/app.zip.sig", HttpReply::bytes(sig(package), "text/plain"));
    runUpdate();
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(readAll(pf.file("libprintold.so")), libraryBefore);
    EXPECT_EQ(readAll(pf.file("app.zip")), package);
    EXPECT_EQ(readAll(pf.file("newver/libprint.so")), "new library");
    EXPECT_TRUE(vt::ui::terminated());
    QByteArray args;
    ASSERT_TRUE(updaterRan(&args));
    EXPECT_EQ(args, "0328");
}

TEST_F(UpdateTest, FailedPrimaryTakesTheMirrorOnTheUpdateHostOnly)
{
    const QByteArray package = goodPackage();
    const struct { QByteArray mirror; bool used; } cases[] = {
        {(host.baseUrl() + "/mirror/app.zip").toLatin1(), true},
        {QString("http://localhost:%1/mirror/app.zip").arg(host.port()).toLatin1(), false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mirror.toStdString());
        script.clear();
        host.clearRequests();
        vt::ui::resetTerminated();
        Form1->show(); // the program as it starts again after an update that ended it
        QFile::remove(pf.file("updater-ran"));
        resetLibrary();
        host.queue("/akfiles/app.zip", HttpReply::bytes("gone", "text/plain", 500));
        host.queue("/ordhub/noticeb.jsp", HttpReply::bytes("  " + c.mirror + "\r\n"));
        if (c.used) {
            host.queue("/mirror/app.zip", HttpReply::bytes(package, "application/zip"));
            host.queue("/mirror/app.zip.sig", HttpReply::bytes(sig(package), "text/plain"));
        }
        runUpdate();
        EXPECT_EQ(host.requests("/ordhub/noticeb.jsp").size(), 1);
        EXPECT_EQ(host.requests("/ordhub/noticeb.jsp").value(0).body, QByteArray());
        if (c.used) {
            EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
            QByteArray args;
            EXPECT_TRUE(updaterRan(&args));
        } else {
            expectFailedAndRestored();
        }
    }
}

TEST_F(UpdateTest, CorruptOrUnsafePackagesAreNotApplied)
{
    const QByteArray good = goodPackage();
    QByteArray corrupt = good;
    corrupt[corrupt.size() / 2] = corrupt[corrupt.size() / 2] ^ 0x55;
    const QByteArray climbing = navtest::makeArchive({{"update", "#!/bin/sh\n"}, {"../evil", "x"}}, ".zip");
    const QString refused = QStringLiteral("更新包未通过签名校验");
    const struct { const char* what; QByteArray package; QByteArray published; QString reason; } cases[] = {
        {"altered after it was signed", corrupt, sig(good), refused},
        {"cut short", good.left(good.size() / 2), sig(good), refused},
        {"no signature", good, QByteArray(), refused},
        {"the SHA-256 in place of a signature", good,
         QCryptographicHash::hash(good, QCryptographicHash::Sha256).toHex() + "  app.zip\n", refused},
        {"signed by another key", good, QByteArray(88, 'A'), refused},
        {"member outside the folder", climbing, sig(climbing), QStringLiteral("更新包无法解压")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        resetLibrary();
        host.queue("/akfiles/app.zip", HttpReply::bytes(c.package, "application/zip"));
        host.queue("/akfiles/app.zip.sig", HttpReply::bytes(c.published, "text/plain", c.published.isEmpty() ? 404 : 200));
        host.queue("/ordhub/noticeb.jsp", HttpReply::bytes(""));
        runUpdate();
        expectFailedAndRestored(c.reason);
        EXPECT_FALSE(QFileInfo::exists(pf.file("libprintold.so")));
        EXPECT_EQ(readAll(pf.file("update")), "old updater");
        EXPECT_FALSE(QFileInfo::exists(pf.file("evil")));
        EXPECT_FALSE(QFileInfo::exists(pf.file("newver")));
    }
}

TEST(UpdateRules, SignatureAndMirror)
{
    const QByteArray p = "package";
    const QByteArray key = vt::app::makerPublicKey();
    EXPECT_TRUE(vt::app::signatureVerifies(p, sig(p), key));
    EXPECT_FALSE(vt::app::signatureVerifies(p + "x", sig(p), key));
    EXPECT_FALSE(vt::app::signatureVerifies(p, "", key));
    EXPECT_FALSE(vt::app::signatureVerifies(p, sig(p).left(40), key));
    EXPECT_FALSE(vt::app::signatureVerifies(p, "!!" + sig(p), key));
    // The key the program ships with is not the tests' key: a test-signed package fails there.
    QByteArray other(32, '\0');
    other[0] = 1;
    EXPECT_FALSE(vt::app::signatureVerifies(p, sig(p), other));
    const struct { const char* address; bool ok; } mirrors[] = {
        {"http://dl.vantrel.com/app.zip", true},  {"https://DL.vantrel.com/x/app.zip", true},
        {"ftp://dl.vantrel.com/app.zip", false},  {"http://dl.vantrel.com.evil.cn/app.zip", false},
        {"http://user@dl.vantrel.com/app.zip", false}, {"dl.vantrel.com/app.zip", false},
        {"", false},
    };
    for (const auto& m : mirrors)
        EXPECT_EQ(vt::app::acceptableMirror(QString::fromLatin1(m.address), "dl.vantrel.com"), m.ok) << m.address;
}

namespace {

// Serves the event loop for `ms` and returns the longest gap between two ticks of a 20 ms timer.
qint64 longestStall(int ms)
{
    QElapsedTimer clock, since;
    clock.start();
    since.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.restart());
    });
    tick.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return std::max(longest, since.elapsed());
}

} // namespace

// An update host that was reached but gave no number is told for what it did: headers that never
// come (the client's own bound ends the wait), a redirect (to itself, a loop), a failing status;
// only a host that was not reached is left to the caller's "cannot connect".
TEST(UpdateRules, AHostThatAnswersWithoutANumberIsToldForWhatItDid)
{
    FakeHttpServer host;
    ASSERT_TRUE(host.start());
    vt::net::HttpSettings settings = vt::app::newestVersionHttpSettings();
    settings.timeoutMs = 1000;
    HttpReply loop = HttpReply::bytes("", "text/html", 302);
    loop.headers << qMakePair(QByteArray("Location"), (host.baseUrl() + "/akfiles/version.txt").toUtf8());
    const struct {
        const char* name;
        HttpReply reply;
        QString told;
    } cases[] = {
        {"headers never come", HttpReply::hang(), QStringLiteral("升级服务器已连接，但1秒内没有回复。")},
        {"a redirect loop", loop, QStringLiteral("升级服务器没有给出版本号，而是把请求转到了别处（HTTP 302）。")},
        {"a failing status", HttpReply::bytes("", "text/html", 500), QStringLiteral("服务器未能处理请求，请稍后再试。（HTTP 500）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.queue("/akfiles/version.txt", c.reply);
        QString failure;
        EXPECT_EQ(vt::app::fetchNewestVersion(vt::net::HttpClient(settings), host.baseUrl() + "/", &failure), QString());
        EXPECT_EQ(failure, c.told);
    }
    const QString gone = host.baseUrl() + "/";
    host.stop();
    QString failure;
    EXPECT_EQ(vt::app::fetchNewestVersion(vt::net::HttpClient(settings), gone, &failure), QString());
    EXPECT_EQ(failure, QString());
}

// A host that never answers: the window keeps serving its events while help files or the
// update package are awaited, the busy window's 停止 ends the wait, and nothing is applied.
TEST_F(UpdateTest, AHangingHostNeitherFreezesTheWindowNorKeepsItWaiting)
{
    host.setNeverAnswer(true);
    press(Form1->SpeedButton21); // 功能扩展
    press(Form1->SpeedButton35); // 软件升级
    for (int i = 0; i < 50 && Form3->Timer2->isActive(); ++i)
        Form3->Timer2Timer();
    ASSERT_TRUE(Form3->UpdateRunning());
    EXPECT_LT(longestStall(1500), 200);
    EXPECT_TRUE(Form3->isVisible());
    ASSERT_TRUE(Form3->Button1->isVisible());
    EXPECT_EQ(Form3->Button1->text(), QStringLiteral("停止"));
    press(Form3->Button1);
    waitForUpdateWork();
    EXPECT_FALSE(Form3->UpdateRunning());
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("已停止下载更新包，程序未升级。")});
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_FALSE(Form3->Timer1->isActive());
    EXPECT_EQ(readAll(pf.file("libprint.so")), libraryBefore);
    EXPECT_FALSE(vt::ui::terminated());

    // The help files: the same.
    pf.writeFile("help/offline.html", "<p>offline");
    script.clear();
    press(Form1->SpeedButton26);
    ASSERT_TRUE(Form1->HelpFetchRunning());
    EXPECT_LT(longestStall(1500), 200);
    press(Form3->Button1);
    QElapsedTimer t;
    t.start();
    while (Form1->HelpFetchRunning() && t.elapsed() < 180000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Form1->HelpFetchRunning());
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts().first().startsWith(QStringLiteral("帮助文件更新失败"))) << script.texts().first().toStdString();
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_FALSE(QFileInfo::exists(pf.file("help/help.html")));
}

// ---- 帮助 and 软件升级 in the program as it starts, pressed as a hand does ----

namespace {

using vt::test::waitUntil;

// Every file under the program folder with its bytes' digest.
QMap<QString, QByteArray> folderSnapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path),
                     QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex());
    }
    return files;
}

class StartedUpdate : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        ASSERT_TRUE(maker.start());
        maker.setFallback(HttpReply::bytes("", "text/html", 404));
        prepareMaker();
        // The program's own files, not links into the build: an update writes over them.
        QFile::remove(pf.file("libprint.so"));
        QFile::copy(vt::test::binDir() + "/libprint.so", pf.file("libprint.so"));
        QFile::remove(pf.file("update"));
        pf.writeFile("update", "#!/bin/sh\n# the updater before the update\n");
        QFile::setPermissions(pf.file("update"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // What the maker's host knows at the start.
    virtual void prepareMaker() { useMakerFor("update"); }
    void useMakerFor(const char* section)
    {
        vt::text::IniFile(pf.file("vsxut.dba")).writeString(section, "host", maker.baseUrl() + "/");
    }
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([] { return !Form3->NewestVersionPending(); }));
        script.clear();
    }
    // 功能扩展, then 软件升级; returns when the update has come to a message.
    void pressUpdate()
    {
        vt::test::UpdateTicks ticks;
        press(Form1->SpeedButton21);
        press(Form1->SpeedButton35);
        ASSERT_TRUE(waitUntil([&] {
            return (!script.texts().isEmpty() && !Form3->UpdateRunning()) || !ticks.missed.empty();
        }));
        ASSERT_TRUE(ticks.missed.empty()) << ticks.missed;
    }
    vt::test::FakeHttpServer maker;
};

class UpdateWithoutTheNumber : public StartedUpdate {
    // The start cannot reach the update host.
    void prepareMaker() override {}
};

} // namespace

// The number could not be read at the start: the press asks for it, says when it cannot be
// checked, and goes on with the number when the host answers.
TEST_F(UpdateWithoutTheNumber, PressReadsTheNewestVersionAndSaysWhenItCannot)
{
    ASSERT_NO_FATAL_FAILURE(pressUpdate());
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("无法连接升级服务器，未能检查是否有新版本，请检查网络连接后再试！")});
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(readAll(pf.file("update")), "#!/bin/sh\n# the updater before the update\n");

    // The host answers now.
    useMakerFor("update");
    maker.queue("/akfiles/version.txt", HttpReply::bytes("100\r\n", "text/plain"));
    script.clear();
    ASSERT_NO_FATAL_FAILURE(pressUpdate());
    EXPECT_EQ(maker.requests("/akfiles/version.txt").size(), 1);
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("已是最新版本，无需升级！")});
    EXPECT_EQ(vt::text::IniFile(pf.file("vsxut.dba")).readString("update", "newest"), "100");
    EXPECT_TRUE(maker.requests("/akfiles/app.zip").isEmpty());
}

namespace {

class RefusedUpdate : public StartedUpdate {
    void prepareMaker() override
    {
        useMakerFor("update");
        maker.queue("/akfiles/version.txt", HttpReply::bytes("101\r\n", "text/plain"));
    }
};

} // namespace

// A package whose signature is missing, wrong or another key's changes nothing in the program
// folder, and the message says it failed its signature check.
TEST_F(RefusedUpdate, ChangesNothingAndSaysTheSignatureFailed)
{
    Form1->ServerBaseUrl = maker.baseUrl() + "/ordhub/";
    const QByteArray package = navtest::makeArchive({{"update", "#!/bin/sh\necho new\n"}, {"libprint.so", "new library"}}, ".zip");
    QByteArray altered = package;
    altered[altered.size() / 2] = altered[altered.size() / 2] ^ 0x55;
    const struct { const char* what; QByteArray package; QByteArray signature; int status; } cases[] = {
        {"no signature", package, "", 404},
        {"a wrong signature", altered, vt::test::testSignature(package), 200},
        {"another key's signature", package, vt::test::otherKeySignature(package), 200},
    };
    ASSERT_EQ(Form3->NewestVersion, "101");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        maker.queue("/akfiles/app.zip", HttpReply::bytes(c.package, "application/zip"));
        maker.queue("/akfiles/app.zip.sig", HttpReply::bytes(c.signature, "text/plain", c.status));
        maker.queue("/ordhub/noticeb.jsp", HttpReply::bytes(""));
        const QMap<QString, QByteArray> before = folderSnapshot(pf.path());
        ASSERT_NO_FATAL_FAILURE(pressUpdate());
        ASSERT_EQ(script.texts().size(), 1);
        EXPECT_TRUE(script.texts().first().startsWith(QStringLiteral("更新包未通过签名校验")))
            << script.texts().first().toStdString();
        EXPECT_EQ(folderSnapshot(pf.path()), before);
        EXPECT_FALSE(Form3->isVisible());
        EXPECT_FALSE(Form3->Timer1->isActive());
        EXPECT_FALSE(vt::ui::terminated());
    }
}

namespace {

class HelpWithoutTheNetwork : public StartedUpdate {
    void prepareMaker() override {}
};

} // namespace

// Without the network 帮助 shows the help shipped with the program and says that the rest
// needs the network.
TEST_F(HelpWithoutTheNetwork, ShowsTheShippedHelpAndSaysTheRestNeedsTheNetwork)
{
    press(Form1->SpeedButton26);
    ASSERT_TRUE(waitUntil([] { return !Form1->HelpFetchRunning(); }));
    EXPECT_TRUE(script.shown().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 5);
    ASSERT_NE(Form1->CppWebBrowser2, nullptr);
    EXPECT_EQ(Form1->CppWebBrowser2->address(), QUrl::fromLocalFile(pf.file("help/offline.html")).toString());
    // The page shown is the shipped one, which says it and links the shipped tutorials.
    const QString page = QString::fromUtf8(readAll(pf.file("help/offline.html")));
    EXPECT_TRUE(page.contains(QStringLiteral("完整的帮助内容需要联网")));
    EXPECT_TRUE(page.contains("href=\"demo.html\"") && page.contains("href=\"demo5.html\"")) << page.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pf.file("help/help.html")));
}

namespace {

// The program's resident memory, in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// An update host whose answers never end: the version number at every read, and the package.
class EndlessUpdateHost : public StartedUpdate {
protected:
    // Growth that still counts as flat; AddressSanitizer's shadow memory, red zones and held-back
    // freed blocks (the package's passing buffers) add up to some 270 MB of their own.
    static constexpr qint64 kFlat = 96LL * 1024 * 1024 * vt::test::kSanitizerFactor;

    void prepareMaker() override
    {
        useMakerFor("update");
        maker.on("GET", "/akfiles/version.txt", [this](const vt::test::HttpRequest&) {
            return endlessVersion ? HttpReply::endlessBody(QByteArray(4096, '9'), "text/plain")
                                  : HttpReply::bytes("101\r\n", "text/plain");
        });
        maker.on("GET", "/akfiles/app.zip", [](const vt::test::HttpRequest&) {
            return HttpReply::endlessBody(QByteArray(64 * 1024, 'Z'), "application/zip");
        });
        startBytes = residentBytes();
    }

    // The start reads the endless number; the wait ends early (the host stopped) once memory
    // grows past flat.
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitWatchingMemory([] { return !Form3->NewestVersionPending(); }));
        script.clear();
    }

    // Serves the window until `done`; stops the host when memory grows past flat.
    bool waitWatchingMemory(const std::function<bool()>& done)
    {
        return waitUntil([&] {
            peakBytes = std::max(peakBytes, residentBytes());
            if (peakBytes - startBytes > kFlat && maker.running())
                maker.stop();
            if (Form3->isVisible() && !Form3->Button1->isHidden()) {
                // What the busy window says stands inside it, not only in its title bar.
                for (QLabel* l : Form3->findChildren<QLabel*>())
                    if (l->isVisible() && !l->text().isEmpty() && l->text() == Form3->windowTitle().trimmed())
                        busyTextInWindow = true;
            }
            return done();
        });
    }

    std::atomic<bool> endlessVersion{true};
    qint64 startBytes = 0;
    qint64 peakBytes = 0;
    bool busyTextInWindow = false;
};

} // namespace

// The endless version number at the start is refused at its limit, memory stays flat, and the
// program keeps the number it had; 软件升级 then says why it could not check.
TEST_F(EndlessUpdateHost, VersionNumberIsRefusedAtItsLimit)
{
    EXPECT_LT(peakBytes - startBytes, kFlat) << "memory grew while the version number was read";
    ASSERT_TRUE(maker.running());
    EXPECT_EQ(Form3->NewestVersion, Form3->ProgramVersion);
    EXPECT_FALSE(Form3->NewestVersionChecked());

    press(Form1->SpeedButton21); // 功能扩展
    press(Form1->SpeedButton35); // 软件升级
    ASSERT_TRUE(waitWatchingMemory([this] { return !script.texts().isEmpty() && !Form3->UpdateRunning(); }));
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("升级服务器的版本信息无法读取：服务器的回复超过4KB，已拒收。")});
    EXPECT_LT(peakBytes - startBytes, kFlat);
    EXPECT_TRUE(maker.requests("/akfiles/app.zip").isEmpty());
}

// An endless package is refused at its stated limit while memory stays flat; the program folder
// is left as it was, and the busy window said what it did inside it.
TEST_F(EndlessUpdateHost, PackageIsRefusedAtItsLimitWithFlatMemory)
{
    endlessVersion = false;
    Form1->ServerBaseUrl = maker.baseUrl() + "/ordhub/";
    maker.queue("/ordhub/noticeb.jsp", HttpReply::bytes(""));
    // The number the press reads is stored already, so the folder stays as it is.
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("update", "newest", "101");
    const QMap<QString, QByteArray> before = folderSnapshot(pf.path());
    vt::test::UpdateTicks ticks;
    press(Form1->SpeedButton21); // 功能扩展
    press(Form1->SpeedButton35); // 软件升级: reads 101, then the package
    ASSERT_TRUE(waitWatchingMemory([&] {
        return (!script.texts().isEmpty() && !Form3->UpdateRunning()) || !ticks.missed.empty();
    }));
    ASSERT_TRUE(ticks.missed.empty()) << ticks.missed;
    EXPECT_LT(peakBytes - startBytes, kFlat) << "memory grew with the package";
    ASSERT_TRUE(maker.running()) << script.texts().join('|').toStdString();
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts().first().startsWith(QStringLiteral("更新包超过128MB，已停止下载并拒收，程序未作任何改动。")))
        << script.texts().first().toStdString();
    EXPECT_EQ(folderSnapshot(pf.path()), before);
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_TRUE(busyTextInWindow) << "the busy window's text stood only in its title bar";
}

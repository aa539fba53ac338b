// Help files and the program update against a fake maker host.
#include "NavFixture.h"
#include "tests/support/MakerHost.h"
#include "app/ProgramUpdate.h"
#include "TestMakerKey.h"
#include "platform/browser/Browser.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

using navtest::NavFixture;
using vt::test::FakeHttpServer;
using vt::test::HttpReply;

namespace {

// A file that cannot be opened reads as empty, just like an empty one. Comparing two missing files
// would therefore succeed, so a caller that needs real content has to check for it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An archive of the given members (relative paths may climb with "../"), made by 7zz in a
// scratch folder; returns its bytes.
QByteArray makeArchive(const QList<QPair<QString, QByteArray>>& members, const QString& suffix)
{
    QTemporaryDir tmp;
    // Two levels deep, so that a member such as "../evil.html" is written to a/evil.html, still
    // inside the scratch folder, and is deleted with it.
    const QString work = tmp.filePath("a/b");
    QDir().mkpath(work);
    QStringList names;
    for (const auto& [name, bytes] : members) {
        const QString path = QDir(work).absoluteFilePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // Every member gets the execute bit before packing, since one of them may be an updater
        // script that is to be run after unpacking.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        names << name;
    }
    // 7zz picks the archive format from this suffix: ".7z" gives a 7z archive, ".zip" a zip.
    const QString out = tmp.filePath("out" + suffix);
    // -spf keeps the member paths as given; without it 7zz would drop the leading "../" and the
    // climbing cases would test nothing. The names are relative, so the command has to run in the
    // work folder. A failure here does not stop the caller, which then gets empty bytes.
    EXPECT_EQ(navtest::run7zz(QStringList{"a", "-bd", "-spf", out} + names, work), 0);
    return readAll(out);
}

QByteArray sig(const QByteArray& b) { return vt::test::testSignature(b); }

// Gives each test its own fake host and points the program at it through the login section of
// vsxut.dba. A test queues replies by path, presses the button, then checks the requests the host
// saw, the messages the script recorded and the files left on disk.
class HelpTest : public NavFixture {
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        ASSERT_TRUE(host.start());
        // Written after the host has started, because the address comes from the running host.
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "host", host.baseUrl() + "/");
    }
    void serveDemo(const char* name)
    {
        // The path ends in .zip but the bytes are a 7z archive, so the tests pass only if
        // unpacking does not rely on the name. For "demo3" the archive holds demo3.html with the
        // text "<p>demo3".
        host.queue(QByteArray("/help/") + name + ".zip",
                   HttpReply::bytes(makeArchive({{QString(name) + ".html", QByteArray("<p>") + name}}, ".7z")));
    }
    // 帮助: the files come on their own thread, their end through the event loop.
    void pressHelp()
    {
        Form1->SpeedButton26->click();
        QElapsedTimer t;
        t.start();
        // The limit keeps a stuck fetch from hanging the test run. Running into it is not reported
        // here; the caller's checks have to notice.
        while (Form1->HelpFetchRunning() && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more pass delivers whatever was still queued when the running flag dropped.
        QApplication::processEvents();
    }
    FakeHttpServer host;
};

} // namespace

TEST_F(HelpTest, EmptyHelpFolderFetchesEverythingInOrder)
{
    const QByteArray page = "<html><body>帮助 page</body></html>";
    // Unlike the demo replies this one is no archive: the body is the page itself and has to end
    // up unchanged in help/help.html.
    host.queue("/help/help.zip", HttpReply::bytes(page));
    for (const char* n : {"demo", "demo1", "demo2", "demo3", "demo4"})
        serveDemo(n);
    pressHelp();
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    QStringList paths;
    for (const auto& r : host.requests())
        paths << QString::fromLatin1(r.path);
    // Comparing the whole list catches a missing, extra or repeated request as well as a wrong
    // order.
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
    // Forgets the six requests of the first press, so that the count below covers the second press
    // alone.
    host.clearRequests();
    Form1->SpeedButton1->click();
    pressHelp();
    EXPECT_EQ(host.requestCount(), 0);
}

TEST_F(HelpTest, FailuresStopTheFetchAndCloseTheBusyWindow)
{
    // An archive whose member climbs out of the help folder.
    host.queue("/help/help.zip", HttpReply::bytes("<html></html>"));
    serveDemo("demo");
    // One climbing member and one harmless member. Neither may appear on disk, so the archive has
    // to be refused as a whole, not merely stripped of the bad entry.
    host.queue("/help/demo1.zip", HttpReply::bytes(makeArchive({{"../evil.html", "x"}, {"demo1.html", "y"}}, ".7z")));
    pressHelp();
    // Has to be fatal, as the next line takes the first element.
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().first().kind, vt::ui::Shown::Error);
    // Where "../evil.html" would land when unpacked from the help folder.
    EXPECT_FALSE(QFileInfo::exists(pf.file("evil.html")));
    EXPECT_FALSE(QFileInfo::exists(pf.file("help/demo1.html")));
    // Files fetched before the failure stay; the fetch stops at the failing one and does not go on
    // to demo2.
    EXPECT_TRUE(QFileInfo::exists(pf.file("help/demo.html")));
    EXPECT_TRUE(host.requests("/help/demo2.zip").isEmpty());
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Form1->CppWebBrowser2, nullptr);

    // The host gone: the same.
    QFile::remove(pf.file("help/help.html"));
    // help.html had to be removed first, since its presence alone makes the button skip the fetch
    // and the stopped host would never be asked.
    host.stop();
    script.clear();
    pressHelp();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_FALSE(Form3->isVisible());
}

namespace {

// Builds on HelpTest for the program update. SetUp announces version 101, which makes an update
// due, and plants an old updater. Tests queue a package and its signature, call runUpdate, then
// check for the handover to the updater or for an untouched library.
class UpdateTest : public HelpTest {
protected:
    void SetUp() override
    {
        HelpTest::SetUp();
        Form1->ServerBaseUrl = host.baseUrl() + "/ordhub/";
        ASSERT_NO_FATAL_FAILURE(vt::test::readNewestVersion(pf, host, "101"));
        // Reading the version asks the host too; those requests must not count in the tests.
        host.clearRequests();
        pf.writeFile("update", "old updater");
        libraryBefore = readAll(pf.file("libprint.so"));
        // readAll gives empty bytes for a missing file, so without this check the later library
        // comparisons could pass with no library at all.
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
        // The script writes its first argument to updater-ran under VANTREL_HOME, which is the
        // file updaterRan polls for.
        return makeArchive({{"update", "#!/bin/sh\necho \"$1\" > \"$VANTREL_HOME/updater-ran\"\n"},
                            {"libprint.so", "new library"}},
                           ".zip");
    }

    // 软件升级, then the timers' ticks as they would come.
    void runUpdate()
    {
        Form1->SpeedButton35->click();
        // The handlers are called directly instead of waiting for real intervals. The bound of 50
        // ends the loop even if Timer2 never stops itself.
        for (int i = 0; i < 50 && Form3->Timer2->isActive(); ++i)
            Form3->Timer2Timer();
        // The download has to be over before Timer1 is looked at: after a failed one that timer
        // must be off, and an active one means a last step is still due.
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

    // The common end state of a refused or failed update: one message, the download page opened
    // once, both timers off, the library as before and the program still running.
    void expectFailedAndRestored()
    {
        EXPECT_EQ(script.texts().size(), 1);
        // value(0) gives an empty string when no message came, so the check fails instead of
        // reading past the end.
        EXPECT_TRUE(script.texts().value(0).startsWith(QStringLiteral("下载更新包失败，请到打开网址")));
        // The download page is handed to the desktop's browser.
        EXPECT_EQ(script.opened().size(), 1);
        EXPECT_FALSE(Form3->isVisible());
        EXPECT_FALSE(Form3->Timer1->isActive());
        EXPECT_FALSE(Form3->Timer2->isActive());
        EXPECT_EQ(readAll(pf.file("libprint.so")), libraryBefore);
        EXPECT_FALSE(vt::ui::terminated());
    }

    // The updater is a separate process, so its file is polled for up to five seconds. args is set
    // only when the result is true.
    bool updaterRan(QByteArray* args)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (QFile::exists(pf.file("updater-ran"))) {
                // The shell creates the file before echo writes into it, so it can exist while
                // still empty; the pause gives the text time to arrive.
                QThread::msleep(50);
                *args = readAll(pf.file("updater-ran")).trimmed();
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    // The library's bytes as SetUp found them, used both to put the file back between cases and to
    // check that it was not changed.
    QByteArray libraryBefore;
};

} // namespace

TEST_F(UpdateTest, SameVersionTouchesNothing)
{
    // Replaces the 101 read in SetUp, so that no update is due.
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
    // The previous library is set aside under this name, while the new one is unpacked into
    // newver.
    EXPECT_EQ(readAll(pf.file("libprintold.so")), libraryBefore);
    EXPECT_EQ(readAll(pf.file("app.zip")), package);
    EXPECT_EQ(readAll(pf.file("newver/libprint.so")), "new library");
    EXPECT_TRUE(vt::ui::terminated());
    QByteArray args;
    ASSERT_TRUE(updaterRan(&args));
    // updaterRan has trimmed the newline added by echo, so the argument is compared exactly.
    EXPECT_EQ(args, "0328");
}

TEST_F(UpdateTest, FailedPrimaryTakesTheMirrorOnTheUpdateHostOnly)
{
    const QByteArray package = goodPackage();
    // The localhost case has the same port as the fake host and is still to be refused, so the
    // match goes by host name, not by where the address leads. The last two cases cover another
    // scheme and an empty notice.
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
        // The first case ends with the terminated flag set and an updater-ran file on disk; left
        // in place they would falsify the cases after it.
        vt::ui::resetTerminated();
        QFile::remove(pf.file("updater-ran"));
        resetLibrary();
        host.queue("/akfiles/app.zip", HttpReply::bytes("gone", "text/plain", 500));
        // The spaces and the line end around the address have to be trimmed before it is judged or
        // used.
        host.queue("/ordhub/noticeb.jsp", HttpReply::bytes("  " + c.mirror + "\r\n"));
        if (c.used) {
            host.queue("/mirror/app.zip", HttpReply::bytes(package, "application/zip"));
            // The mirror's signature is looked for beside its package, at the same address with
            // ".sig" added.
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
    // XOR with a non-zero value is certain to change the byte, and the length stays the same, so
    // the size gives nothing away.
    corrupt[corrupt.size() / 2] = corrupt[corrupt.size() / 2] ^ 0x55;
    // Signed correctly in the table below, so its refusal has to come from the check of member
    // paths and not from the signature.
    const QByteArray climbing = makeArchive({{"update", "#!/bin/sh\n"}, {"../evil", "x"}}, ".zip");
    const struct { const char* what; QByteArray package; QByteArray published; } cases[] = {
        {"altered after it was signed", corrupt, sig(good)},
        {"cut short", good.left(good.size() / 2), sig(good)},
        {"no signature", good, QByteArray()},
        {"the SHA-256 in place of a signature", good,
         QCryptographicHash::hash(good, QCryptographicHash::Sha256).toHex() + "  app.zip\n"},
        {"signed by another key", good, QByteArray(88, 'A')},
        {"member outside the folder", climbing, sig(climbing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        resetLibrary();
        host.queue("/akfiles/app.zip", HttpReply::bytes(c.package, "application/zip"));
        // An empty signature stands for none published and is answered with 404; the other cases
        // get 200.
        host.queue("/akfiles/app.zip.sig", HttpReply::bytes(c.published, "text/plain", c.published.isEmpty() ? 404 : 200));
        // An empty notice offers no mirror, so the refused package is the end of the attempt.
        host.queue("/ordhub/noticeb.jsp", HttpReply::bytes(""));
        runUpdate();
        expectFailedAndRestored();
        // SetUp put an old updater here, so a failed update has to leave neither the old one nor
        // the one from the package.
        EXPECT_FALSE(QFileInfo::exists(pf.file("update")));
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
    // Stray characters in front have to make the check fail; a decoder that silently skips what it
    // does not know would break this line.
    EXPECT_FALSE(vt::app::signatureVerifies(p, "!!" + sig(p), key));
    // The key the program ships with is not the tests' key: a test-signed package fails there.
    QByteArray other(32, '\0');
    other[0] = 1;
    EXPECT_FALSE(vt::app::signatureVerifies(p, sig(p), other));
    // The host must match in full but regardless of case, the scheme must be http or https, and an
    // address with a user name or without a scheme is refused.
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
    // clock measures the whole run, since the time from the last tick.
    QElapsedTimer clock, since;
    clock.start();
    since.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // restart() returns the time since the previous tick and starts the next gap in one step.
        longest = std::max(longest, since.restart());
    });
    tick.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The gap still open at the end counts too. If one handler blocked from the last tick to the
    // end, no further tick would report it, and if the timer never fired the result is the whole
    // time.
    return std::max(longest, since.elapsed());
}

} // namespace

// A host that never answers: the window keeps serving its events while help files or the
// update package are awaited, the busy window's 停止 ends the wait, and nothing is applied.
TEST_F(UpdateTest, AHangingHostNeitherFreezesTheWindowNorKeepsItWaiting)
{
    host.setNeverAnswer(true);
    Form1->SpeedButton35->click();
    // The same ticks as in runUpdate but without its wait, because the download has to be still
    // open for what follows.
    for (int i = 0; i < 50 && Form3->Timer2->isActive(); ++i)
        Form3->Timer2Timer();
    ASSERT_TRUE(Form3->UpdateRunning());
    // 200 ms allows for ten ticks of the 20 ms timer, enough for ordinary delays but not for a
    // wait on the network in the window's thread.
    EXPECT_LT(longestStall(1500), 200);
    EXPECT_TRUE(Form3->isVisible());
    ASSERT_TRUE(Form3->Button1->isVisible());
    EXPECT_EQ(Form3->Button1->text(), QStringLiteral("停止"));
    Form3->Button1->click();
    waitForUpdateWork();
    // waitForUpdateWork also returns when its time runs out, so this tells a real stop from a
    // timeout.
    EXPECT_FALSE(Form3->UpdateRunning());
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("已停止下载更新包，程序未升级。")});
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_FALSE(Form3->Timer1->isActive());
    EXPECT_EQ(readAll(pf.file("libprint.so")), libraryBefore);
    EXPECT_FALSE(vt::ui::terminated());

    // The help files: the same.
    script.clear();
    Form1->SpeedButton26->click();
    ASSERT_TRUE(Form1->HelpFetchRunning());
    EXPECT_LT(longestStall(1500), 200);
    // The busy window and its button serve both jobs; here the click has to end the help fetch.
    Form3->Button1->click();
    QElapsedTimer t;
    t.start();
    while (Form1->HelpFetchRunning() && t.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Form1->HelpFetchRunning());
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts().first().startsWith(QStringLiteral("帮助文件更新失败"))) << script.texts().first().toStdString();
    EXPECT_FALSE(Form3->isVisible());
    // A leftover page would make the next press skip the fetch, so a stopped one must not leave it
    // behind.
    EXPECT_FALSE(QFileInfo::exists(pf.file("help/help.html")));
}

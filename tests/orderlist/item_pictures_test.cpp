// Item pictures: fetched once off the GUI thread into the pic folder; a failure is not retried
// on every paint.
#include "orderlist/PictureCache.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using vt::orderlist::PictureCache;

namespace {

// Runs PictureCache against a local HTTP server and a temporary program folder, and counts
// requests to prove what is fetched. A first call to picture() returns a null image while the load
// runs; the file then lands in the pic folder and later calls are answered without the server.
// settle() wraps that sequence for the tests, and png() supplies a valid picture. Each test builds
// its own folder and cache, so no result carries over between tests.
QByteArray png()
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    img.save(&b, "PNG");
    return bytes;
}

// The first call starts the load, and the second reads its outcome. Events are processed in
// between so that anything posted to this thread has run by then.
QImage settle(PictureCache& cache, const QString& url)
{
    cache.picture(url);
    cache.waitForIdle();
    QCoreApplication::processEvents();
    return cache.picture(url);
}

TEST(ItemPictures, AddressNaming)
{
    EXPECT_EQ(PictureCache::fileName("https://img.x.com/bao/abc.jpg"), "abc.jpg");
    // The request goes over http with _sum.jpg added after the existing suffix, while the file
    // keeps the plain name.
    EXPECT_EQ(PictureCache::fetchUrl("https://img.x.com/bao/abc.jpg"), "http://img.x.com/bao/abc.jpg_sum.jpg");
}

TEST(ItemPictures, AddressesThatNameAFolderAreNeverFetched)
{
    vt::test::TempProgramFolder folder;
    // The cache fetches nothing without this folder, so the zero count below would otherwise prove
    // nothing about the addresses.
    QDir().mkpath(folder.file("pic"));
    vt::test::FakeHttpServer server;
    ASSERT_TRUE(server.start());
    PictureCache cache;
    cache.setFolder(folder.path());
    // The last part of these is empty, ".." or ".", none of which can name a file inside pic.
    for (const char* tail : {"/bao/", "/bao/..", "/bao/."})
        EXPECT_TRUE(settle(cache, server.baseUrl() + tail).isNull()) << tail;
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(QDir(folder.file("pic")).isEmpty());
}

TEST(ItemPictures, FetchedOnceThenReadFromTheCache)
{
    vt::test::TempProgramFolder folder;
    QDir().mkpath(folder.file("pic"));
    vt::test::FakeHttpServer server;
    ASSERT_TRUE(server.start());
    server.on("GET", "/bao/abc.jpg_sum.jpg", [](const vt::test::HttpRequest&) {
        return vt::test::HttpReply::bytes(png(), "image/png");
    });
    PictureCache cache;
    cache.setFolder(folder.path());
    const QString url = server.baseUrl() + "/bao/abc.jpg";
    EXPECT_TRUE(cache.picture(url).isNull()); // not painted while it loads
    const QImage img = settle(cache, url);
    EXPECT_FALSE(img.isNull());
    EXPECT_TRUE(QFile::exists(folder.file("pic/abc.jpg")));
    for (int i = 0; i < 5; ++i)
        settle(cache, url);
    // picture() has been called 13 times by now, once alone and twice in each of six settle()
    // calls, for a single request.
    EXPECT_EQ(server.requestCount(), 1);

    // A new run reads the file without fetching.
    PictureCache again;
    again.setFolder(folder.path());
    EXPECT_FALSE(settle(again, url).isNull());
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(again.fetchCount(), 0);
}

TEST(ItemPictures, FailureIsNotRetriedOnEveryPaint)
{
    vt::test::TempProgramFolder folder;
    QDir().mkpath(folder.file("pic"));
    vt::test::FakeHttpServer server;
    ASSERT_TRUE(server.start());
    PictureCache cache;
    cache.setFolder(folder.path());
    const QString missing = server.baseUrl() + "/bao/gone.jpg";       // 404
    const QString broken = server.baseUrl() + "/bao/broken.jpg";      // not a picture
    server.on("GET", "/bao/broken.jpg_sum.jpg", [](const vt::test::HttpRequest&) {
        return vt::test::HttpReply::bytes("<html>busy</html>");
    });
    // Five rounds ask 20 times in all, twice per settle() for two addresses, yet the server sees
    // each address once.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(settle(cache, missing).isNull());
        EXPECT_TRUE(settle(cache, broken).isNull());
    }
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(cache.failed(missing));
    // A file left by a failed load would be taken for the picture on the next run.
    EXPECT_FALSE(QFile::exists(folder.file("pic/gone.jpg")));

    // Without the pic folder nothing is fetched.
    vt::test::TempProgramFolder bare;
    PictureCache noFolder;
    noFolder.setFolder(bare.path());
    // This address is new to the cache, so no remembered failure explains the unchanged count.
    EXPECT_TRUE(settle(noFolder, server.baseUrl() + "/bao/x.jpg").isNull());
    EXPECT_EQ(server.requestCount(), 2);
}

TEST(ItemPictures, OnlyWebAddressesAreFetched)
{
    // A picture address is peer data: one naming a local file must not read that file.
    vt::test::TempProgramFolder folder;
    QDir().mkpath(folder.file("pic"));
    QDir().mkpath(folder.file("secret"));
    {
        // Named with the _sum.jpg suffix that a fetch adds, and filled with a valid picture, so
        // the load cannot fail merely because the file is missing or unreadable. The block closes
        // the file before the cache runs.
        QFile f(folder.file("secret/local.png_sum.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png());
    }
    PictureCache cache;
    cache.setFolder(folder.path());
    const QString url = "file://" + folder.file("secret/local.png");
    EXPECT_TRUE(settle(cache, url).isNull());
    EXPECT_TRUE(cache.failed(url));
    EXPECT_FALSE(QFile::exists(folder.file("pic/local.png")));
}

} // namespace

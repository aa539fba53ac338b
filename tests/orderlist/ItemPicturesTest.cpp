// Item pictures: fetched once off the GUI thread into the pic folder; a failure is not retried
// on every paint.
#include "OrderListFixture.h"
#include "orderlist/PictureCache.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using vt::orderlist::PictureCache;

namespace {

QImage settle(PictureCache& cache, const QString& url)
{
    cache.picture(url);
    cache.waitForIdle();
    QCoreApplication::processEvents();
    return cache.picture(url);
}

// A program folder with its pic folder, a fake picture host and a cache over the folder.
class ItemPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(folder.file("pic"));
        ASSERT_TRUE(server.start());
        cache.setFolder(folder.path());
    }

    vt::test::TempProgramFolder folder;
    vt::test::FakeHttpServer server;
    PictureCache cache;
};

TEST_F(ItemPictures, AddressNaming)
{
    EXPECT_EQ(PictureCache::fileName("https://img.x.com/bao/abc.jpg"), "abc.jpg");
    EXPECT_EQ(PictureCache::fetchUrl("https://img.x.com/bao/abc.jpg"), "http://img.x.com/bao/abc.jpg_sum.jpg");
}

TEST_F(ItemPictures, AddressesThatNameAFolderAreNeverFetched)
{
    for (const char* tail : {"/bao/", "/bao/..", "/bao/."})
        EXPECT_TRUE(settle(cache, server.baseUrl() + tail).isNull()) << tail;
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(QDir(folder.file("pic")).isEmpty());
}

TEST_F(ItemPictures, FetchedOnceThenReadFromTheCache)
{
    server.on("GET", "/bao/abc.jpg_sum.jpg", [](const vt::test::HttpRequest&) {
        return vt::test::HttpReply::bytes(vt::test::pngBytes(8, Qt::red), "image/png");
    });
    const QString url = server.baseUrl() + "/bao/abc.jpg";
    EXPECT_TRUE(cache.picture(url).isNull()); // not painted while it loads
    const QImage img = settle(cache, url);
    EXPECT_FALSE(img.isNull());
    EXPECT_TRUE(QFile::exists(folder.file("pic/abc.jpg")));
    for (int i = 0; i < 5; ++i)
        settle(cache, url);
    EXPECT_EQ(server.requestCount(), 1);

    // A new run reads the file without fetching.
    PictureCache again;
    again.setFolder(folder.path());
    EXPECT_FALSE(settle(again, url).isNull());
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(again.fetchCount(), 0);
}

TEST_F(ItemPictures, FailureIsNotRetriedOnEveryPaint)
{
    const QString missing = server.baseUrl() + "/bao/gone.jpg";       // 404
    const QString broken = server.baseUrl() + "/bao/broken.jpg";      // not a picture
    server.on("GET", "/bao/broken.jpg_sum.jpg", [](const vt::test::HttpRequest&) {
        return vt::test::HttpReply::bytes("<html>busy</html>");
    });
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(settle(cache, missing).isNull());
        EXPECT_TRUE(settle(cache, broken).isNull());
    }
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(cache.failed(missing));
    EXPECT_FALSE(QFile::exists(folder.file("pic/gone.jpg")));

    // Without the pic folder nothing is fetched.
    vt::test::TempProgramFolder bare;
    PictureCache noFolder;
    noFolder.setFolder(bare.path());
    EXPECT_TRUE(settle(noFolder, server.baseUrl() + "/bao/x.jpg").isNull());
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(ItemPictures, OnlyWebAddressesAreFetched)
{
    // A picture address is peer data: one naming a local file must not read that file.
    QDir().mkpath(folder.file("secret"));
    {
        QFile f(folder.file("secret/local.png_sum.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(vt::test::pngBytes(8, Qt::red));
    }
    const QString url = "file://" + folder.file("secret/local.png");
    EXPECT_TRUE(settle(cache, url).isNull());
    EXPECT_TRUE(cache.failed(url));
    EXPECT_FALSE(QFile::exists(folder.file("pic/local.png")));
}

TEST_F(ItemPictures, StopDropsTheFetchesNotYetStarted)
{
    // A slow picture host: four fetches run at once, the rest wait their turn.
    server.setDelay(400);
    for (int i = 0; i < 20; ++i)
        cache.picture(server.baseUrl() + QStringLiteral("/bao/p%1.jpg").arg(i));
    QElapsedTimer t;
    t.start();
    cache.stop();
    EXPECT_LT(t.elapsed(), 1500); // the running ones only, not five rounds of them
    EXPECT_LE(server.requestCount(), 4);
    EXPECT_EQ(cache.pending(), 0);
}

} // namespace

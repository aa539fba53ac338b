/*
 * Serves pictures from memory and, on a miss, loads them on a pool thread from the disk folder or
 * over HTTP. picture() returns at once, marking the address as pending. The worker queues
 * finished(), which stores the image and emits ready(), or records the failure. The address as
 * given is the key of the memory, pending and failed sets alike.
 */
#include "orderlist/PictureCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <curl/curl.h>

namespace vt::orderlist {

namespace {
// Item thumbnails are small; a reply beyond this ends the transfer.
constexpr qsizetype kMaxPictureBytes = 8 * 1024 * 1024;

size_t appendBody(char* data, size_t size, size_t n, void* user)
{
    auto* body = static_cast<QByteArray*>(user);
    // Taking fewer bytes than offered makes libcurl fail the transfer, so httpGet leaves ok false.
    if (body->size() + qsizetype(size * n) > kMaxPictureBytes)
        return 0;
    body->append(data, qsizetype(size * n));
    return size * n;
}
} // namespace

QByteArray httpGet(const QString& url, bool* ok)
{
    *ok = false;
    QByteArray body;
    CURL* c = curl_easy_init();
    if (!c)
        return body;
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // Picture addresses come from the platform: only web addresses are fetched.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    // Time-outs must work without signals, since this runs on pool threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    *ok = rc == CURLE_OK && status >= 200 && status < 300;
    return body;
}

PictureCache::PictureCache(QObject* parent)
    : QObject(parent)
    , fetcher_(httpGet)
    , memory_(300)
{
    pool_.setMaxThreadCount(4);
}

PictureCache::~PictureCache()
{
    // Waits while the members still exist, as a running load still refers to this object.
    pool_.waitForDone();
}

void PictureCache::setFolder(const QString& folder)
{
    folder_ = folder;
}

QString PictureCache::fileName(const QString& url)
{
    QString u = url;
    u.replace('/', '\\');
    // Without a separator lastIndexOf gives -1, so mid(0) returns the whole text.
    return u.mid(u.lastIndexOf('\\') + 1);
}

QString PictureCache::fetchUrl(const QString& url)
{
    QString u = url;
    const int p = u.indexOf(QStringLiteral("https"));
    if (p >= 0)
        u.replace(p, 5, QStringLiteral("http"));
    return u + QStringLiteral("_sum.jpg");
}

QImage PictureCache::picture(const QString& url)
{
    if (url.isEmpty())
        return QImage();
    if (QImage* img = memory_.object(url))
        return *img;
    // A grid asks again on each repaint; this keeps one address from being loaded twice at once.
    if (pending_.contains(url) || failed_.contains(url))
        return QImage();
    const QString name = fileName(url);
    // The last part of the address names the cached file; "." and ".." would name a folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || folder_.isEmpty()) {
        failed_.insert(url);
        return QImage();
    }
    pending_.insert(url);
    const QString file = folder_ + QStringLiteral("pic/") + name;
    const QString folder = folder_ + QStringLiteral("pic");
    // The worker gets its own copy, so a later setFetcher() does not touch a load under way.
    const Fetcher fetcher = fetcher_;
    QPointer<PictureCache> self(this);
    pool_.start([self, url, file, folder, fetcher] {
        bool fetched = false;
        QImage img;
        if (QFile::exists(file)) {
            img.load(file);
        } else if (QFileInfo(folder).isDir()) {
            bool ok = false;
            fetched = true;
            const QByteArray body = fetcher(fetchUrl(url), &ok);
            // Only a body that is a picture is kept.
            if (ok && img.loadFromData(body)) {
                QFile f(file);
                // A partly written file is removed, because the next load would take it as the
                // picture. The image already decoded is still delivered.
                if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size()) {
                    f.close();
                    QFile::remove(file);
                }
            }
        }
        if (self)
            QMetaObject::invokeMethod(self.data(), [self, url, img, fetched] {
                if (self)
                    self->finished(url, img, fetched);
            }, Qt::QueuedConnection);
    });
    return QImage();
}

void PictureCache::finished(const QString& url, const QImage& img, bool fetched)
{
    pending_.remove(url);
    if (fetched)
        ++fetches_;
    if (img.isNull()) {
        failed_.insert(url);
        return;
    }
    // The cache owns the new image. Each insert costs 1, so the limit of 300 counts pictures, not
    // bytes. It goes in before ready(), so that a slot calling picture() finds it.
    memory_.insert(url, new QImage(img));
    emit ready(url);
}

void PictureCache::clear()
{
    memory_.clear();
    failed_.clear();
}

void PictureCache::waitForIdle()
{
    pool_.waitForDone();
}

void PictureCache::stop()
{
    pool_.clear();
    pool_.waitForDone();
    // Loads dropped from the queue never reach finished(), so their marks are cleared here.
    pending_.clear();
}

} // namespace vt::orderlist

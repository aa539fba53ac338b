#pragma once
// Item pictures of the order grid: files in <program folder>/pic, fetched and read off the GUI
// thread, a bounded set kept in memory. A picture that failed is not tried again until clear().
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <functional>

namespace vt::orderlist {

class PictureCache : public QObject {
    Q_OBJECT
public:
    // Returns the body, or sets *ok false.
    using Fetcher = std::function<QByteArray(const QString& url, bool* ok)>;

    explicit PictureCache(QObject* parent = nullptr);
    ~PictureCache() override;

    void setFolder(const QString& folder); // with trailing "/"
    void setFetcher(Fetcher f) { fetcher_ = std::move(f); }

    // File name of a picture address: its last element after "/" or "\".
    static QString fileName(const QString& url);
    // Address fetched for a picture: the first "https" made "http", then "_sum.jpg".
    static QString fetchUrl(const QString& url);

    // The picture when it is in memory; otherwise a null image, and a load is started
    // unless one is running or the picture failed before.
    QImage picture(const QString& url);
    bool failed(const QString& url) const { return failed_.contains(url); }
    int fetchCount() const { return fetches_; }
    int pending() const { return int(pending_.size()); }
    void clear(); // forgets failures and pictures in memory
    void waitForIdle();
    // Drops the fetches not yet started and waits for the running ones: the program is closing.
    void stop();

signals:
    void ready(const QString& url);

private:
    void finished(const QString& url, const QImage& img, bool fetched);

    QString folder_;
    Fetcher fetcher_;
    QCache<QString, QImage> memory_;
    QSet<QString> pending_;
    QSet<QString> failed_;
    QThreadPool pool_;
    int fetches_ = 0;
};

// Plain HTTP GET with a time limit (libcurl).
QByteArray httpGet(const QString& url, bool* ok);

} // namespace vt::orderlist

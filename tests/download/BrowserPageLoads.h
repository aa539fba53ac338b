#pragma once
// What the program made of each page its browser loaded, and of each file a page answered with,
// read by the test the moment the engine told of it. The program heard of the event first (it
// connected first), so a test that waits on the engine's own event and then checks at once fails
// at once, instead of waiting for ever, when the program did nothing with it.
#include "platform/browser/Browser.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <functional>
#include <string>

namespace vt::test {

// The pages one browser view finished loading, each with what the test read once the program
// had done with it: at once, or, when the program began to read the page, once that read was
// answered (the page read whole, gone, or out of time).
class PageLoads {
public:
    PageLoads(vt::browser::BrowserView* view, std::function<QString()> read) : view_(view), read_(std::move(read))
    {
        if (!view || !view->view())
            return;
        page_ = view->view()->page();
        connection_ = QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this](bool) {
            addresses_ << page_->url().toString();
            if (view_ && view_->readsPending())
                ++awaiting_;
            else
                readings_ << read_();
        });
        readEnded_ = QObject::connect(view, &vt::browser::BrowserView::readEnded, view, [this] {
            if (awaiting_ > 0 && view_ && !view_->readsPending()) {
                --awaiting_;
                readings_ << read_();
            }
        });
    }
    ~PageLoads()
    {
        QObject::disconnect(connection_);
        QObject::disconnect(readEnded_);
    }
    PageLoads(const PageLoads&) = delete;
    PageLoads& operator=(const PageLoads&) = delete;

    // True once n pages finished loading and were done with. The bound only ends a test whose
    // page never loads; a first page on a busy machine may take many seconds.
    bool waitFor(int n) { return waitUntil([&] { return readings_.size() >= n; }, 120000); }

    // The n-th load (from 1): what the test read, and the address the page ended at; empty when
    // there was none.
    std::string reading(int n) const { return readings_.value(n - 1).toStdString(); }
    std::string address(int n) const { return addresses_.value(n - 1).toStdString(); }

private:
    QPointer<vt::browser::BrowserView> view_;
    std::function<QString()> read_;
    QPointer<QWebEnginePage> page_;
    QMetaObject::Connection connection_;
    QMetaObject::Connection readEnded_;
    int awaiting_ = 0;
    QStringList addresses_;
    QStringList readings_;
};

// The files pages answered with (downloads the engine asks the program about), each with what
// the test read at that moment and whether the program had taken the file by then. The program
// heard of each request first (it connected as the profile was made).
class DownloadOffers {
public:
    explicit DownloadOffers(std::function<QString()> read)
    {
        // The engine's switches are set before the profile starts it, as a browser view does.
        vt::browser::prepareEngine();
        QWebEngineProfile* profile = vt::browser::profile();
        connection_ = QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                                       [this, read](QWebEngineDownloadRequest* d) {
                                           names_ << d->downloadFileName();
                                           readings_ << read();
                                           taken_ << (d->state() != QWebEngineDownloadRequest::DownloadRequested);
                                       });
    }
    ~DownloadOffers() { QObject::disconnect(connection_); }
    DownloadOffers(const DownloadOffers&) = delete;
    DownloadOffers& operator=(const DownloadOffers&) = delete;

    // True once n files were offered; the bound only ends a test whose page never answers.
    bool waitFor(int n) { return waitUntil([&] { return readings_.size() >= n; }, 120000); }

    // The n-th offer (from 1): what the test read, the file's name, and whether it was taken.
    std::string reading(int n) const { return readings_.value(n - 1).toStdString(); }
    std::string name(int n) const { return names_.value(n - 1).toStdString(); }
    bool taken(int n) const { return taken_.value(n - 1); }

private:
    QMetaObject::Connection connection_;
    QStringList names_;
    QStringList readings_;
    QList<bool> taken_;
};

// Detail pages read one after the other, each reading the number of orders stored as it finished
// loading: the n-th page must leave n orders, the check stopping at the first page that did not.
inline void expectEachPageStoresItsOrder(PageLoads& details, int pages)
{
    for (int n = 1; n <= pages; ++n) {
        ASSERT_TRUE(details.waitFor(n)) << "detail page " << n << " never finished loading";
        ASSERT_EQ(details.reading(n), std::to_string(n))
            << "detail page " << details.address(n) << " loaded, but its order was not stored";
    }
}

} // namespace vt::test

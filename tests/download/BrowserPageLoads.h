#pragma once
// The pages a browser view's engine finished loading, each with what the test read at that
// moment. The view and the window holding it heard of the load first (they connected first), so
// the reading shows at once what the window made of the page: a test that waits on the engine's
// own event fails at once, instead of waiting for ever, when the window did nothing with it.
#include "platform/browser/Browser.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <string>

namespace vt::test {

class PageLoads {
public:
    PageLoads(vt::browser::BrowserView* view, std::function<QString()> read)
    {
        if (!view || !view->view())
            return;
        page_ = view->view()->page();
        connection_ = QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this, read](bool) {
            addresses_ << page_->url().toString();
            readings_ << read();
        });
    }
    ~PageLoads() { QObject::disconnect(connection_); }
    PageLoads(const PageLoads&) = delete;
    PageLoads& operator=(const PageLoads&) = delete;

    // True once n pages finished loading. The bound only ends a test whose page never loads;
    // a first page on a busy machine may take many seconds.
    bool waitFor(int n) { return waitUntil([&] { return readings_.size() >= n; }, 120000); }

    // The n-th load (from 1): what the test read, and the address the page ended at; empty when
    // there was none.
    std::string reading(int n) const { return readings_.value(n - 1).toStdString(); }
    std::string address(int n) const { return addresses_.value(n - 1).toStdString(); }

private:
    QPointer<QWebEnginePage> page_;
    QMetaObject::Connection connection_;
    QStringList addresses_;
    QStringList readings_;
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

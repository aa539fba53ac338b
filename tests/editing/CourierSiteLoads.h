#pragma once
// The pages the courier-site window's two browsers finished loading, by path, as the engine told
// the window: the site's own browser and the pop-up's. Connected after the window's own hooks, so
// the window has answered each load when it is recorded here.
#include "editing/TForm8.h"
#include "platform/browser/Browser.h"
#include "tests/support/WaitUntil.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <string>

namespace vt::test {

struct CourierSiteLoads {
    QStringList inSite, inPopUp;
    QObject watching;

    explicit CourierSiteLoads(TForm8* window)
    {
        QObject::connect(window->CppWebBrowser1, &vt::browser::BrowserView::loadFinished, &watching,
                         [this](const QString& a) { inSite << QUrl(a).path(); });
        QObject::connect(window->CppWebBrowser2, &vt::browser::BrowserView::loadFinished, &watching,
                         [this](const QString& a) { inPopUp << QUrl(a).path(); });
    }
    // Waits until the page has loaded in either browser; the bound only ends a page that never loads.
    bool loaded(const QString& path, int ms = 120000) const
    {
        return waitUntil([&] { return inSite.contains(path) || inPopUp.contains(path); }, ms);
    }
    std::string where() const
    {
        return ("site: " + inSite.join(',') + "; pop-up: " + inPopUp.join(',')).toStdString();
    }
};

} // namespace vt::test

// Relay trade pages: the page parser, then trade conversion into a scratch order database.
#include "FuzzSetup.h"
#include "orderlist/Relay.h"
#include "download/TradeConversion.h"
#include "platform/db/Database.h"
#include "platform/net/HttpClient.h"

#include <cstdint>
#include <cstdlib>
#include <json/json.h>

using namespace vt::download;

// No main window here: the relay client then takes the base it is given.
class SettingsSlice;
SettingsSlice* settingsSlice() { return nullptr; }

using vt::fuzz::db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Json::Value root;
    bool utf8 = false;
    if (!vt::orderlist::parsePage(bytes, root, &utf8))
        return 0;
    ConversionSettings settings;
    settings.statusChoice = QStringLiteral("等待发货");
    settings.shopName = QStringLiteral("小店'--");
    settings.autoMerge = size % 2 == 0;
    settings.session = QStringLiteral("TOKEN");
    TradeConverter converter(*db, settings);
    int requests = 0;
    // Memo and message replies: a well-formed one, then a failure, in turn.
    converter.setDetailFetch([&](const QString&, const QString&) -> QString {
        if (++requests % 2 == 0)
            throw vt::net::HttpError("down");
        return QStringLiteral("{\"memo\":\"备注'; drop table tuser; --\"}");
    });
    try {
        converter.storeTrades(root, utf8);
    } catch (const ConversionError&) {
        // A value the conversion refuses: the page is rolled back and reported.
    }
    db->execNative(QStringLiteral("delete from shou"));
    if (!db->tableExists(QStringLiteral("tuser")))
        std::abort();
    return 0;
}

// Seller pages of the browser download: the sold-items list and a detail page, read and stored
// into a scratch order database. The first byte chooses the page kind.
#include "FuzzSetup.h"
#include "download/SellerOrderStore.h"
#include "download/SellerPages.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/text/Gbk.h"

#include <cstdint>

using namespace vt::download;

using vt::fuzz::db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = vt::text::fromGbk(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)));
    if (data[0] & 1) {
        SoldListSnapshot s = readSoldList(text);
        for (int i = 0; i < SoldListSnapshot::MaxCodes + 2; ++i)
            s.takeCode();
        return 0;
    }
    const SellerOrder o = readOrderPage(text);
    SoldListSnapshot snap;
    snap.merchantCodes << QStringLiteral("M");
    vt::db::Dataset q(db);
    q.setSql(QStringLiteral("select * from shou"));
    try {
        q.open();
        SellerOrderStore store{&q, {}};
        store.store(o, QStringLiteral("1"), 1, snap);
        db->exec(QStringLiteral("delete from shou"));
    } catch (const vt::db::DbError&) {
        // A refused value is a reported failure, not a crash.
    }
    return 0;
}

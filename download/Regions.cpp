/*
 * Skips the load on a closed connection and turns a database error into a message, so the caller
 * sees no DbError.
 */
#include "download/Regions.h"

#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

namespace vt::download {

void ensureRegionTable(vt::db::Connection& c, const QString& programFolder)
{
    if (!c.isOpen())
        return;
    try {
        loadRegionTable(c, vt::store::regionFile(programFolder));
    } catch (const vt::db::DbError& e) {
        vt::ui::showMessage(e.message());
    }
}

} // namespace vt::download

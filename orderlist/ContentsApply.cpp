// The rewrite of the listed orders' contents texts after the options or short names changed.
#include "orderlist/SettingsSlice.h"
#include "orderlist/ContentsText.h"
#include "orderlist/Settings.h"
#include "platform/db/Statement.h"
#include "platform/text/IniFile.h"

#include <QHash>

using namespace vt::orderlist;

void SettingsSlice::ApplyContentsOptions()
{
    {
        vt::text::IniFile ini(vt::orderlist::settingsPath(ProgramFolder));
        setsave(ini);
    }
    RewriteListedContents();
}

void SettingsSlice::RewriteListedContents()
{
    const ContentsOptions options = ContentsOptionsSource();
    const bool texts = ContentsOptionsChanged == 1;
    const bool filter = FilterWordsChanged == 1;

    // The goods list's names: by item id the short name or the title (as 使用简称 says), by
    // title the short name. The first goods row of each key wins; unlisted items keep theirs.
    QHash<QString, QString> byId, byTitle;
    if (ADOQuery4.active()) {
        const int z = ADOQuery4.fieldIndex("zid"), t = ADOQuery4.fieldIndex("品名"), n = ADOQuery4.fieldIndex("简称");
        for (int r = ADOQuery4.recordCount(); r >= 1; --r) {
            const QString title = ADOQuery4.valueAt(r, t).toString();
            const QString shortName = ADOQuery4.valueAt(r, n).toString();
            byId.insert(ADOQuery4.valueAt(r, z).toString(), options.shortNames ? shortName : title);
            if (options.shortNames)
                byTitle.insert(title, shortName);
        }
    }

    // The rows of the list, in list order.
    QList<ContentsLine> lines;
    if (ADOQuery1.active()) {
        auto col = [this](const char* name) { return ADOQuery1.fieldIndex(QString::fromUtf8(name)); };
        const int id = col("id"), tid = col("tid"), gid = col("gid"), count = col("ordercount"), no = col("orderno"),
                  title = col("品名"), rawProps = col("properties"), props = col("规格"), code = col("商家编码"),
                  qty = col("数量"), iid = col("num_iid"), refund = col("退款");
        // Rows share few distinct property texts: each is filtered once.
        QHash<QString, QString> filtered;
        const int rows = ADOQuery1.recordCount();
        lines.reserve(rows);
        for (int r = 1; r <= rows; ++r) {
            ContentsLine l;
            l.id = ADOQuery1.valueAt(r, id).toLongLong();
            l.numIid = ADOQuery1.valueAt(r, iid).toString();
            l.title = ADOQuery1.valueAt(r, title).toString();
            if (!l.numIid.isEmpty()) {
                const auto found = byId.constFind(l.numIid);
                if (found != byId.constEnd())
                    l.title = *found;
            } else if (options.shortNames) {
                const auto found = byTitle.constFind(l.title);
                if (found != byTitle.constEnd())
                    l.title = *found;
            }
            if (filter) {
                const QString raw = ADOQuery1.valueAt(r, rawProps).toString();
                auto done = filtered.constFind(raw);
                if (done == filtered.constEnd())
                    done = filtered.insert(raw, filteredProps(raw, options.filterWords));
                l.props = *done;
            } else {
                l.props = ADOQuery1.valueAt(r, props).toString();
            }
            if (texts) {
                l.tid = ADOQuery1.valueAt(r, tid).toString();
                l.gid = ADOQuery1.valueAt(r, gid).toInt();
                l.ordercount = ADOQuery1.valueAt(r, count).toInt();
                l.orderno = ADOQuery1.valueAt(r, no).toInt();
                l.code = ADOQuery1.valueAt(r, code).toString();
                l.quantity = ADOQuery1.valueAt(r, qty).toString();
                l.refunded = !ADOQuery1.valueAt(r, refund).toString().isEmpty();
            }
            lines.append(std::move(l));
        }
    }
    if (lines.isEmpty()) {
        FilterWordsChanged = 0;
        ContentsOptionsChanged = 0;
        return;
    }
    const QStringList contents = texts ? contentsTexts(lines, options) : QStringList();

    // Only the listed rows, by id, all or nothing.
    vt::db::Connection& c = ADOConnection2;
    c.begin();
    try {
        vt::db::Statement update(c, texts ? QStringLiteral("update shou set 品名=?1,规格=?2,内件信息=?3 where id=?4")
                                          : QStringLiteral("update shou set 品名=?1,规格=?2 where id=?4"));
        // In id order: the writes walk the table's pages once instead of hopping about as the
        // list's sort does.
        for (const qsizetype i : idOrder(lines)) {
            const ContentsLine& l = lines[i];
            update.bind(1, fitColumn(l.title)).bind(2, fitColumn(l.props)).bind(4, l.id);
            if (texts)
                update.bind(3, contents.at(i));
            update.exec();
        }
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
    FilterWordsChanged = 0;
    ContentsOptionsChanged = 0;
}

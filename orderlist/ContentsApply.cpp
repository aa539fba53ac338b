// The rewrite of the listed orders' contents texts after the options or short names changed.
#include "app/TForm1.h"
#include "editing/ContentsText.h"
#include "orderlist/Settings.h"
#include "platform/db/Statement.h"
#include "platform/text/IniFile.h"

using namespace vt::editing;

namespace {

// The line's name from the goods list: by item id (short name or title as 使用简称 says), or
// by title when the line has no item id and short names are used. Unlisted items keep theirs.
QString listedTitle(const ContentsLine& line, const QList<GoodsItem>& goods, bool shortNames)
{
    if (line.numIid.isEmpty()) {
        if (!shortNames)
            return line.title;
        for (const GoodsItem& g : goods)
            if (g.title == line.title)
                return g.shortName;
        return line.title;
    }
    for (const GoodsItem& g : goods)
        if (g.zid == line.numIid)
            return shortNames ? g.shortName : g.title;
    return line.title;
}

} // namespace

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
    TForm1* f = qobject_cast<TForm1*>(MainWindow);
    const ContentsOptions options = f->ContentsOptionsSource();
    QList<GoodsItem> goods;
    if (ADOQuery4.active()) {
        const int z = ADOQuery4.fieldIndex("zid"), t = ADOQuery4.fieldIndex("品名"), n = ADOQuery4.fieldIndex("简称");
        for (int r = 1; r <= ADOQuery4.recordCount(); ++r)
            goods.append({ADOQuery4.valueAt(r, z).toString(), ADOQuery4.valueAt(r, t).toString(), ADOQuery4.valueAt(r, n).toString()});
    }

    // The rows of the list, in list order.
    QList<ContentsLine> lines;
    if (ADOQuery1.active()) {
        auto col = [this](const char* name) { return ADOQuery1.fieldIndex(QString::fromUtf8(name)); };
        const int id = col("id"), tid = col("tid"), gid = col("gid"), count = col("ordercount"), no = col("orderno"),
                  title = col("品名"), rawProps = col("properties"), props = col("规格"), code = col("商家编码"),
                  qty = col("数量"), iid = col("num_iid"), refund = col("退款");
        lines.reserve(ADOQuery1.recordCount());
        for (int r = 1; r <= ADOQuery1.recordCount(); ++r) {
            ContentsLine l;
            l.id = ADOQuery1.valueAt(r, id).toLongLong();
            l.tid = ADOQuery1.valueAt(r, tid).toString();
            l.gid = ADOQuery1.valueAt(r, gid).toInt();
            l.ordercount = ADOQuery1.valueAt(r, count).toInt();
            l.orderno = ADOQuery1.valueAt(r, no).toInt();
            l.title = ADOQuery1.valueAt(r, title).toString();
            l.numIid = ADOQuery1.valueAt(r, iid).toString();
            l.title = listedTitle(l, goods, options.shortNames);
            l.props = FilterWordsChanged == 1 ? filteredProps(ADOQuery1.valueAt(r, rawProps).toString(), options.filterWords)
                                             : ADOQuery1.valueAt(r, props).toString();
            l.code = ADOQuery1.valueAt(r, code).toString();
            l.quantity = ADOQuery1.valueAt(r, qty).toString();
            l.refunded = !ADOQuery1.valueAt(r, refund).toString().isEmpty();
            lines.append(std::move(l));
        }
    }
    const bool texts = ContentsOptionsChanged == 1;
    const QStringList contents = texts ? contentsTexts(lines, options) : QStringList();

    // Only the listed rows, by id, all or nothing.
    vt::db::Connection& c = ADOConnection2;
    if (lines.isEmpty()) {
        FilterWordsChanged = 0;
        ContentsOptionsChanged = 0;
        return;
    }
    c.begin();
    try {
        vt::db::Statement update(c, texts ? QStringLiteral("update shou set 品名=:t,规格=:s,内件信息=:c where id=:id")
                                          : QStringLiteral("update shou set 品名=:t,规格=:s where id=:id"));
        // Parameters by index: the name lookup would run for every row.
        const int t = update.parameterIndex(":t"), sp = update.parameterIndex(":s"), id = update.parameterIndex(":id");
        const int ct = texts ? update.parameterIndex(":c") : 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            update.bind(t, fitColumn(lines[i].title)).bind(sp, fitColumn(lines[i].props)).bind(id, lines[i].id);
            if (texts)
                update.bind(ct, contents.at(i));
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

#pragma once
// The contents text (内件信息) of order rows marked "-": item title, properties (规格), merchant
// code and quantity of each line, joined per order as the basic-settings options say.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace vt::db { class Connection; }
namespace vt::text { class IniFile; }

namespace vt::orderlist {

// The contents-text options of the basic-settings page ([secna] item1..item8 of vsxut.dba)
// and the attribute filter words ([secl2]).
struct ContentsOptions {
    bool title = true;      // item1 品名
    bool props = true;       // item2 规格属性
    bool code = false;      // item3 商家编码
    bool quantity = true;   // item4 *数量
    bool numbered = false;  // item5 多项时前面加序号
    bool multi = true;      // item6 多项
    int joiner = 0;         // item7: 0 CR LF, 1 "；", 2 none and the first row shows its title + "等"
    bool shortNames = false; // item8 使用简称
    QStringList filterWords;
};

// The options as the settings file keeps them ("1" ticked; absent keys take the defaults).
ContentsOptions readContentsOptions(const vt::text::IniFile& ini);

// One row of the goods list (jxc_citem): platform item id, title and short name.
struct GoodsItem {
    QString zid;
    QString title;
    QString shortName;
};

// One order line as the builder sees it.
struct ContentsLine {
    qint64 id = 0;
    QString tid;
    int gid = 0;
    int ordercount = 1;
    int orderno = 1;
    QString title;    // 品名
    QString props;     // 规格
    QString code;     // 商家编码
    QString quantity; // 数量 as text
    QString numIid;
    bool refunded = false;
};

// The title after the short-name lookup (by num_iid, or by title when num_iid is empty; the
// first whole-value match; no match keeps the title).
QString shortTitle(const ContentsLine& line, const QList<GoodsItem>& goods);
// The properties (规格) with every filter word removed (full-width colons made ":" before each).
QString filteredProps(const QString& props, const QStringList& words);

// Texts for a selection of lines in list order (title and properties (规格) already prepared).
// An order's rows (a row with gid below 2 and the gid-2/3 rows of the same tid after it) share
// the text of all their counted lines; a lone row gets its own line. Each text fits the column.
QStringList contentsTexts(const QList<ContentsLine>& lines, const ContentsOptions& options);

// Positions of the lines in ascending id order.
std::vector<qsizetype> idOrder(const QList<ContentsLine>& lines);

// Width of the text columns of shou, in characters.
constexpr int kTextColumnWidth = 255;
// The longest prefix of at most `width` characters, never splitting a character (nor a CR LF).
QString fitColumn(const QString& text, int width = kTextColumnWidth);

// The where clause of a pass: the main window's time clause and the pass's own conditions
// joined by "and"; an empty time clause means no time condition.
QString whereClause(const QString& timeClause, const QString& conditions);

// Everything the pass reads of the main window, taken on the GUI thread.
struct ContentsSnapshot {
    ContentsOptions options;
    QList<GoodsItem> goods;
    QString timeClause; // OrderListFilter's time clause
    QString sortClause; // OrderListFilter's sort clause (ends in tid, orderno)
};

using Progress = std::function<void(const QString& text)>;

// Builds the text of every row with 内件信息 "-" inside the time clause, rewriting 品名
// (short names) and 规格 (filter words) on the way, in one transaction. With a progress
// callback it reports "正在生成内件信息... p%" as p changes and 100% at the end.
// Returns the number of rows written. Throws vt::db::DbError (nothing is written then).
int ContentsText(vt::db::Connection& c, const ContentsSnapshot& s, const Progress& progress = {});
// The same inside the caller's transaction.
int WriteContentsText(vt::db::Connection& c, const ContentsSnapshot& s, const Progress& progress = {});

// "正在生成内件信息... p%" / the merge's percentage for row i of n.
int progressPercent(int i, int n);

} // namespace vt::orderlist

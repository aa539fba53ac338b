// The statistics page: range, four analyses, each one aggregate statement over the history and
// the working orders not yet copied into it, shown as figures, grids and bar charts.
#include "transfer/TransferSlice.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "transfer/Exports.h"
#include "transfer/HistoryClauses.h"
#include "transfer/QueryWorker.h"
#include "transfer/StatisticsView.h"
#include "platform/text/Clock.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vt::transfer;

namespace {

// The button has no parent here; the layout it is added to hands it to the page, which then owns
// it.
QToolButton* button(const QString& name, const QString& text)
{
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    return b;
}

QLabel* valueLabel(const QString& name)
{
    auto* l = new QLabel;
    l->setObjectName(name);
    // `font()` gives a const reference, so the size and weight are changed on a copy that is set
    // back on the label.
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:#3B7DC4;"));
    return l;
}

// Grids shown by `showStatsGrid` have to be made here, because that function casts their
// horizontal header to `StatsHeader` unchecked.
QTableView* statsGrid(const QString& name)
{
    auto* g = new QTableView;
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setWordWrap(true);
    g->setHorizontalHeader(new StatsHeader(g));
    return g;
}

BarChart* statsChart(const QString& name, const QString& title)
{
    auto* c = new BarChart(title);
    c->setObjectName(name);
    return c;
}

// A sheet with a grid and its chart side by side.
QWidget* gridSheet(const QString& name, QTableView* grid, BarChart* chart)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(name);
    auto* l = new QHBoxLayout(sheet);
    // The stretch factors share the spare width 3 to 2 between grid and chart.
    l->addWidget(grid, 3);
    l->addWidget(chart, 2);
    return sheet;
}

// The shared result set shows in one grid; the other is empty.
void showStatsGrid(QTableView* shown, QTableView* other, QAbstractItemModel* model, const QList<int>& widths, int sortColumn)
{
    // Both grids would otherwise show the same model, and the hidden one would take on the columns
    // of the other analysis.
    other->setModel(nullptr);
    // Setting the same model again would needlessly reset the view's selection, so a grid that
    // already shows it keeps it.
    if (shown->model() != model)
        shown->setModel(model);
    // Widths are applied on each showing, after the model is attached, since a column has to exist
    // before it can be sized. The list is given unscaled and must not be longer than the model's
    // columns.
    for (int i = 0; i < widths.size(); ++i)
        shown->setColumnWidth(i, vt::ui::scaled(widths[i]));
    // The marker is always descending; a second press on a title runs the same order again and
    // does not turn it round.
    static_cast<StatsHeader*>(shown->horizontalHeader())->setMarker(sortColumn, Qt::DescendingOrder);
}

// Reads row 0 only, as the figure statements are shown by their first row. A set without rows
// gives an empty text, which blanks the label.
QString fieldText(const RowSet& set, const QString& field)
{
    return set.isEmpty() ? QString() : exportCellText(QString(), set.value(0, field));
}

} // namespace

void TransferSlice::BuildStatisticsPage(QWidget* page)
{
    // A widget accepts only one layout, so the one the page came with must go before the new one
    // is installed. Deleting a layout leaves the widgets it managed alive, and deleting null does
    // nothing.
    delete page->layout();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* top = new QHBoxLayout;
    DateTimePicker5 = new QDateEdit;
    DateTimePicker6 = new QDateEdit;
    DateTimePicker5->setObjectName("DateTimePicker5");
    DateTimePicker6->setObjectName("DateTimePicker6");
    for (QDateEdit* d : {DateTimePicker5, DateTimePicker6}) {
        d->setDisplayFormat("yyyy-MM-dd");
        d->setCalendarPopup(true);
        // Set before the `dateChanged` connections further down, so the starting dates do not call
        // the change handlers.
        d->setDate(vt::text::Clock::today());
    }
    SpeedButton47 = button("SpeedButton47", QStringLiteral("今日"));
    SpeedButton50 = button("SpeedButton50", QStringLiteral("最近7天"));
    SpeedButton51 = button("SpeedButton51", QStringLiteral("最近15天"));
    SpeedButton52 = button("SpeedButton52", QStringLiteral("最近30天"));
    SpeedButton48 = button("SpeedButton48", QStringLiteral("查询"));
    top->addWidget(new QLabel(QStringLiteral("时间：")));
    top->addWidget(DateTimePicker5);
    top->addWidget(new QLabel(QStringLiteral("至")));
    top->addWidget(DateTimePicker6);
    for (QToolButton* b : {SpeedButton47, SpeedButton50, SpeedButton51, SpeedButton52, SpeedButton48})
        top->addWidget(b);
    top->addStretch(1);
    layout->addLayout(top);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    SpeedButton46 = button("SpeedButton46", QStringLiteral("交易分析"));
    SpeedButton49 = button("SpeedButton49", QStringLiteral("销售排名"));
    SpeedButton53 = button("SpeedButton53", QStringLiteral("买家分布"));
    SpeedButton54 = button("SpeedButton54", QStringLiteral("订单来源"));
    for (QToolButton* b : {SpeedButton46, SpeedButton49, SpeedButton53, SpeedButton54}) {
        b->setMinimumWidth(vt::ui::scaled(96));
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        left->addWidget(b);
    }
    left->addStretch(1);
    body->addLayout(left);

    // The order in which sheets are added below is a contract: the index in this stack is also the
    // index into `analyses()`, and the sheet buttons and grid title handlers use the same numbers.
    // A sheet added or moved here needs the same change there.
    PageControl2 = new QStackedWidget;
    PageControl2->setObjectName("PageControl2");
    body->addWidget(PageControl2, 1);
    layout->addLayout(body, 1);

    // 0 交易分析
    auto* trade = new QWidget;
    trade->setObjectName("TabSheet7");
    auto* tg = new QGridLayout(trade);
    Label46 = valueLabel("Label46");
    Label47 = valueLabel("Label47");
    Label48 = valueLabel("Label48");
    Label49 = valueLabel("Label49");
    const QStringList captions = {QStringLiteral("订单数量："), QStringLiteral("交易额："), QStringLiteral("运费："),
                                  QStringLiteral("宝贝件数：")};
    // Same order as `captions`, since both are walked with one index.
    QLabel* values[] = {Label46, Label47, Label48, Label49};
    for (int i = 0; i < 4; ++i) {
        auto* c = new QLabel(captions[i]);
        c->setObjectName(QStringLiteral("Label%1").arg(42 + i));
        // Each caption sits above its value, two pairs across. For i = 3, `i / 2 * 2` is 2 by
        // integer division and `i % 2` is 1, so the caption is at row 2, column 1 and its value at
        // row 3, column 1.
        tg->addWidget(c, i / 2 * 2, i % 2, Qt::AlignLeft | Qt::AlignBottom);
        tg->addWidget(values[i], i / 2 * 2 + 1, i % 2, Qt::AlignLeft | Qt::AlignTop);
    }
    // Row 4 and column 2 hold nothing; they take the spare space and keep the figures together at
    // the top left.
    tg->setRowStretch(4, 1);
    tg->setColumnStretch(2, 1);
    PageControl2->addWidget(trade);

    // One result set serves both grids.
    MemTableEh4 = new StatsTableModel(MainWindow);

    // 1 销售排名, 2 买家分布
    DBGridEh4 = statsGrid("DBGridEh4");
    RankingChart = statsChart("RankingChart", QStringLiteral("销量前十"));
    PageControl2->addWidget(gridSheet("TabSheet8", DBGridEh4, RankingChart));
    DBGridEh5 = statsGrid("DBGridEh5");
    BuyersChart = statsChart("BuyersChart", QStringLiteral("买家数量前十的地区"));
    PageControl2->addWidget(gridSheet("TabSheet9", DBGridEh5, BuyersChart));

    // 3 订单来源
    auto* source = new QWidget;
    source->setObjectName("TabSheet10");
    auto* sl = new QVBoxLayout(source);
    auto* sg = new QGridLayout;
    sg->addWidget(new QLabel(QStringLiteral("买家数量")), 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("交易笔数")), 0, 2);
    sg->addWidget(new QLabel(QStringLiteral("销售金额")), 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("PC端")), 1, 0);
    sg->addWidget(new QLabel(QStringLiteral("无线端")), 2, 0);
    Label53 = valueLabel("Label53");
    Label54 = valueLabel("Label54");
    Label55 = valueLabel("Label55");
    Label56 = valueLabel("Label56");
    Label57 = valueLabel("Label57");
    Label58 = valueLabel("Label58");
    // Row by row: the first three belong to the PC line, the last three to the mobile line. Index
    // 4 (Label57) lands at row 1 + 4 / 3 = 2, column 1 + 4 % 3 = 2, under the second heading.
    QLabel* cells[] = {Label53, Label54, Label55, Label56, Label57, Label58};
    for (int i = 0; i < 6; ++i)
        sg->addWidget(cells[i], 1 + i / 3, 1 + i % 3);
    sg->setColumnStretch(4, 1);
    sl->addLayout(sg);
    SourceChart = new BarChart(QStringLiteral("销售金额"));
    SourceChart->setObjectName("SourceChart");
    sl->addWidget(SourceChart, 1);
    PageControl2->addWidget(source);

    // `MainWindow` is the context object, so these connections end when it is destroyed. The
    // lambdas hold a bare `this`, so the slice must stay alive as long as they can be called.
    QObject* ctx = MainWindow;
    QObject::connect(SpeedButton47, &QToolButton::clicked, ctx, [this] { SpeedButton47Click(); });
    QObject::connect(SpeedButton50, &QToolButton::clicked, ctx, [this] { SpeedButton50Click(); });
    QObject::connect(SpeedButton51, &QToolButton::clicked, ctx, [this] { SpeedButton51Click(); });
    QObject::connect(SpeedButton52, &QToolButton::clicked, ctx, [this] { SpeedButton52Click(); });
    QObject::connect(SpeedButton48, &QToolButton::clicked, ctx, [this] { SpeedButton48Click(); });
    QObject::connect(SpeedButton46, &QToolButton::clicked, ctx, [this] { SpeedButton46Click(); });
    QObject::connect(SpeedButton49, &QToolButton::clicked, ctx, [this] { SpeedButton49Click(); });
    QObject::connect(SpeedButton53, &QToolButton::clicked, ctx, [this] { SpeedButton53Click(); });
    QObject::connect(SpeedButton54, &QToolButton::clicked, ctx, [this] { SpeedButton54Click(); });
    // The handler numbers differ from the picker numbers: the start date calls
    // `DateTimePicker1Change`, the end date `DateTimePicker2Change`. They also run when code sets
    // a different date, as `StatisticsRange` does.
    QObject::connect(DateTimePicker5, &QDateEdit::dateChanged, ctx, [this] { DateTimePicker1Change(); });
    QObject::connect(DateTimePicker6, &QDateEdit::dateChanged, ctx, [this] { DateTimePicker2Change(); });
    QObject::connect(DBGridEh4->horizontalHeader(), &QHeaderView::sectionClicked, ctx,
                     [this](int c) { DBGridEh4TitleClick(c); });
    QObject::connect(DBGridEh5->horizontalHeader(), &QHeaderView::sectionClicked, ctx,
                     [this](int c) { DBGridEh5TitleClick(c); });
}

// The range buttons just fill in the two dates; no statement runs until the query button or a
// sorting title is pressed.
void TransferSlice::SpeedButton47Click() { StatisticsRange(1); }
void TransferSlice::SpeedButton50Click() { StatisticsRange(7); }
void TransferSlice::SpeedButton51Click() { StatisticsRange(15); }
void TransferSlice::SpeedButton52Click() { StatisticsRange(30); }
// The sheet buttons only choose the sheet.
void TransferSlice::SpeedButton46Click() { PageControl2->setCurrentIndex(0); }
// The argument is the sheet's position in `PageControl2`, as built in `BuildStatisticsPage`.
void TransferSlice::SpeedButton49Click() { PageControl2->setCurrentIndex(1); }
void TransferSlice::SpeedButton53Click() { PageControl2->setCurrentIndex(2); }
void TransferSlice::SpeedButton54Click() { PageControl2->setCurrentIndex(3); }

// Brings the page up with its first sheet and today as both ends of the range. It starts no query,
// so figures from an earlier run stay until the next one finishes.
void TransferSlice::OpenStatistics()
{
    PageControl1->setCurrentIndex(3);
    PageControl2->setCurrentIndex(0);
    DateTimePicker5->setDate(vt::text::Clock::today());
    DateTimePicker6->setDate(vt::text::Clock::today());
}

void TransferSlice::StatisticsRange(int days)
{
    // Read once, so both ends come from the same day even if midnight passes between the two
    // calls.
    const QDate today = vt::text::Clock::today();
    DateTimePicker6->setDate(today);
    // Both ends count, hence the minus one: 7 days ending on the 10th start on the 4th, and 1 day
    // starts and ends today.
    DateTimePicker5->setDate(today.addDays(-(days - 1)));
}

namespace {

// Takes the first n rows as they come and sorts nothing, so the statement's own order decides
// which bars are the top ones. With fewer rows there are fewer bars; a value that is not a number
// becomes 0.
QList<QPair<QString, double>> topBars(const RowSet& set, const QString& label, const QString& value, int n)
{
    QList<QPair<QString, double>> bars;
    for (int r = 0; r < set.rowCount() && bars.size() < n; ++r)
        bars.append({set.value(r, label).toString(), set.value(r, value).toDouble()});
    return bars;
}

// A figure: the first row's field of one result set, shown in a label.
struct Figure {
    // A pointer to member, because the table of analyses is shared and static while the labels
    // belong to a slice; `showAnalysis` joins the two with `s.*f.label`.
    QLabel* TransferSlice::*label;
    // Index into the results, which follow the order of `Analysis::statements`.
    int set;
    const char* field;
};

// A bar of a chart with fixed captions: the first row's field of one result set.
struct FixedBar {
    const char* caption;
    int set;
    const char* field;
};

// A grid title that sorts: its statement and the field the top-ten chart follows.
struct SortOrder {
    // Index of the column in the analysis's `columns`, which is what the header reports when
    // pressed.
    int column;
    StatsKind kind;
    const char* charted;
};

// One analysis, in page order: the statements its page runs and how the results show (figures,
// a grid sorted by its titles with a top-ten chart, or a chart of fixed bars).
struct Analysis {
    QList<StatsKind> statements;
    QList<Figure> figures;
    // Null for an analysis without a grid; `showAnalysis` tests it before touching `otherGrid`,
    // `columns` or `orders`.
    QTableView* TransferSlice::*grid = nullptr;
    QTableView* TransferSlice::*otherGrid = nullptr; // emptied: both grids share one result set
    QList<StatsTableModel::Column> columns;
    // One width per entry of `columns`, before scaling.
    QList<int> widths;
    const char* chartLabel = nullptr;
    QList<SortOrder> orders; // the first one also serves the page's own statements
    QList<FixedBar> bars;
    // Used when the analysis has sort orders or fixed bars, so it must be set whenever either is;
    // the first analysis has neither and leaves it null.
    BarChart* TransferSlice::*chart = nullptr;
};

// Built on the first call and kept for the rest of the run, so references into it stay valid. The
// position of an entry is its page number in `PageControl2`.
const QList<Analysis>& analyses()
{
    static const QList<Analysis> all = [] {
        Analysis trade;
        trade.statements = {StatsKind::Trade};
        trade.figures = {{&TransferSlice::Label46, 0, "gid"}, {&TransferSlice::Label47, 0, "paym"},
                         {&TransferSlice::Label48, 0, "post"}, {&TransferSlice::Label49, 0, "cunt"}};

        Analysis ranking;
        ranking.statements = {StatsKind::Ranking};
        ranking.grid = &TransferSlice::DBGridEh4;
        ranking.otherGrid = &TransferSlice::DBGridEh5;
        ranking.columns = {{QStringLiteral("品名"), QStringLiteral("品名")},
                           {QStringLiteral("Expr1001"), QStringLiteral("销量")},
                           {QStringLiteral("Expr1002"), QStringLiteral("销售金额")}};
        ranking.widths = {196, 116, 131};
        ranking.chartLabel = "品名";
        // Column 0, the name, has no entry, so pressing that title does nothing.
        ranking.orders = {{1, StatsKind::Ranking, "Expr1001"}, {2, StatsKind::RankingByAmount, "Expr1002"}};
        ranking.chart = &TransferSlice::RankingChart;

        Analysis buyers;
        buyers.statements = {StatsKind::Buyers};
        buyers.grid = &TransferSlice::DBGridEh5;
        buyers.otherGrid = &TransferSlice::DBGridEh4;
        buyers.columns = {{QStringLiteral("省"), QStringLiteral("分布区域")},
                          {QStringLiteral("nick"), QStringLiteral("买家数量")},
                          {QStringLiteral("num"), QStringLiteral("交易笔数")},
                          {QStringLiteral("pay"), QStringLiteral("销售额")}};
        buyers.widths = {144, 91, 96, 116};
        buyers.chartLabel = "省";
        // The query button runs `Buyers`, while a press on the first sorting title runs
        // `BuyersByNick`. Both are shown through the first entry here, with the marker on column 1
        // and the chart on "nick", so `Buyers` has to return its rows in that order too.
        buyers.orders = {{1, StatsKind::BuyersByNick, "nick"}, {2, StatsKind::BuyersByRows, "num"},
                         {3, StatsKind::BuyersByAmount, "pay"}};
        buyers.chart = &TransferSlice::BuyersChart;

        Analysis source;
        // The order fixes the set numbers below: 0 is the PC result, 1 the mobile one.
        source.statements = {StatsKind::SourcePc, StatsKind::SourceMobile};
        source.figures = {{&TransferSlice::Label53, 0, "nicker"}, {&TransferSlice::Label54, 0, "num"},
                          {&TransferSlice::Label55, 0, "pay"},    {&TransferSlice::Label56, 1, "nicker"},
                          {&TransferSlice::Label57, 1, "num"},    {&TransferSlice::Label58, 1, "pay"}};
        source.bars = {{"PC端", 0, "pay"}, {"无线端", 1, "pay"}};
        source.chart = &TransferSlice::SourceChart;
        return QList<Analysis>{trade, ranking, buyers, source};
    }();
    return all;
}

// Header sections count from 0, so -1 cannot clash with a real title.
constexpr int kPageStatements = -1;

// The grid order of analysis `a` for a press on `column` (kPageStatements: the page's own
// statements); nullptr for a title that sorts nothing or an analysis without a grid.
const SortOrder* sortOrder(const Analysis& a, int column)
{
    if (column == kPageStatements)
        return a.orders.isEmpty() ? nullptr : &a.orders.first();
    for (const SortOrder& o : a.orders)
        if (o.column == column)
            return &o;
    return nullptr;
}

// Starts the statements of analysis `page` over the chosen range on a worker with its own
// connection to the history: its own statements (kPageStatements), or a grid title's order
// (other titles do nothing). Statements still running are stopped first.
void startAnalysis(TransferSlice& s, int page, int column)
{
    const QList<Analysis>& all = analyses();
    // An empty `QStackedWidget` reports -1 as its current index, which ends here too.
    if (page < 0 || page >= all.size())
        return;
    const Analysis& a = all[page];
    QList<StatsKind> kinds = a.statements;
    if (column != kPageStatements) {
        const SortOrder* order = sortOrder(a, column);
        // Returns before `StopStatistics`, so a press on a title that does not sort leaves a
        // running query alone.
        if (!order)
            return;
        kinds = {order->kind};
    }
    // Read at the press: sorting by a title uses the dates now in the pickers, which may differ
    // from those behind the rows on show.
    const QDate from = s.DateTimePicker5->date(), to = s.DateTimePicker6->date();
    // With the second connection closed, the statement builder gets an empty path instead.
    const QString working = s.ADOConnection2.isOpen() ? s.ADOConnection2.path() : QString();
    QList<BoundSql> statements;
    for (StatsKind k : kinds)
        statements << statisticsStatement(k, from, to, working);
    // Blocks until the previous thread has ended and takes its busy cursor away, so at most one
    // worker exists and the state set below belongs to the new one.
    s.StopStatistics();
    // Kept for `FinishStatistics`, which runs later: the user may have changed sheets by then, and
    // the results must go to the analysis that was asked for.
    s.StatisticsAnalysis = page;
    s.StatisticsColumn = column;
    s.StatisticsWorker = std::make_unique<QueryWorker>(s.ADOConnection1.path(), statements);
    QueryWorker* w = s.StatisticsWorker.get();
    // The worker as the context: a worker dropped before its end is told nothing, even when a
    // later one takes its address.
    QObject::connect(w, &QThread::finished, w, [&s, w] {
        // `finished` is emitted in the worker's thread, but the context object lives in the thread
        // that created it, so this body runs there and may touch widgets.
        if (s.StatisticsWorker.get() == w)
            s.FinishStatistics();
    });
    // Override cursors stack, so each one set needs exactly one restore; the flag records that
    // pairing. Without a `QApplication` the flag stays false and nothing is restored later.
    if (!s.StatisticsBusy && qobject_cast<QApplication*>(qApp)) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        s.StatisticsBusy = true;
    }
    // Started last, once the connection and the stored state are in place, so even a query that
    // ends at once is picked up.
    w->start();
}

// Shows the results of analysis `page`'s statements.
void showAnalysis(TransferSlice& s, int page, int column, const QList<RowSet>& r)
{
    // `page` is used unchecked; it comes from `StatisticsAnalysis`, which `startAnalysis` sets
    // only after its range check.
    const Analysis& a = analyses()[page];
    const SortOrder* order = sortOrder(a, column);
    // A title press yields a single result set, while figures may refer to set 1. That holds
    // together because no analysis has both figures and sort orders.
    for (const Figure& f : a.figures)
        (s.*f.label)->setText(fieldText(r[f.set], QString::fromUtf8(f.field)));
    if (a.grid && order) {
        // Columns, then rows, then the view: `showStatsGrid` sizes columns that must already be in
        // the model. The grid and the chart both read set 0.
        s.MemTableEh4->setColumns(a.columns);
        s.MemTableEh4->setRows(r[0]);
        showStatsGrid(s.*a.grid, s.*a.otherGrid, s.MemTableEh4, a.widths, order->column);
        (s.*a.chart)->setBars(topBars(r[0], QString::fromUtf8(a.chartLabel), QString::fromUtf8(order->charted), 10));
    }
    if (!a.bars.isEmpty()) {
        QList<QPair<QString, double>> bars;
        for (const FixedBar& b : a.bars)
            bars.append({QString::fromUtf8(b.caption), r[b.set].value(0, QString::fromUtf8(b.field)).toDouble()});
        (s.*a.chart)->setBars(bars);
    }
}

} // namespace

void TransferSlice::FinishStatistics()
{
    if (!StatisticsWorker)
        return;
    // `finished` is emitted slightly before the thread has really ended, and destroying a
    // `QThread` that still runs is fatal, so this waits for the end.
    StatisticsWorker->wait();
    // The member is null from here on, so a run started while results or an error are being shown
    // is not discarded by this one. The local pointer deletes the worker on return.
    const std::unique_ptr<QueryWorker> w = std::move(StatisticsWorker);
    // Comes before the error message, so the message does not appear under a busy cursor.
    EndStatisticsBusy();
    // A stopped query may have results for only some of its statements; they are dropped and the
    // page stays as it was.
    if (w->stopped())
        return;
    if (!w->error().isEmpty()) {
        vt::ui::showError(QStringLiteral("统计查询失败。\n") + w->error());
        return;
    }
    showAnalysis(*this, StatisticsAnalysis, StatisticsColumn, w->results());
}

// Can be called with no worker. Otherwise it asks the query to stop, blocks until its thread ends,
// then deletes it; a `finished` call still queued for that worker dies with it.
void TransferSlice::StopStatistics()
{
    if (StatisticsWorker) {
        StatisticsWorker->stop();
        StatisticsWorker->wait();
        StatisticsWorker.reset();
    }
    EndStatisticsBusy();
}

// Harmless to call repeatedly: the flag lets through just one restore for each cursor set in
// `startAnalysis`.
void TransferSlice::EndStatisticsBusy()
{
    if (!StatisticsBusy)
        return;
    StatisticsBusy = false;
    QApplication::restoreOverrideCursor();
}

void TransferSlice::SpeedButton48Click()
{
    // Done on each press of the query button, whichever sheet is on top, though the model is
    // shared by both grids. A title press skips this, so the old rows stay visible until the
    // sorted ones replace them.
    MemTableEh4->close();
    startAnalysis(*this, PageControl2->currentIndex(), kPageStatements);
}

void TransferSlice::DBGridEh4TitleClick(int column)
{
    // The page number is fixed, as this grid's titles belong to analysis 1 whatever the stack
    // shows.
    startAnalysis(*this, 1, column);
}

void TransferSlice::DBGridEh5TitleClick(int column)
{
    startAnalysis(*this, 2, column);
}

// The statistics page: range, four analyses, each one aggregate statement over the history and
// the working orders not yet copied into it, shown as figures, grids and bar charts.
#include "transfer/TransferSlice.h"

#include "app/TForm1.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "transfer/Exports.h"
#include "transfer/HistoryClauses.h"
#include "transfer/StatisticsView.h"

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
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:#3B7DC4;"));
    return l;
}

QTableView* statsGrid(const QString& name)
{
    auto* g = new QTableView;
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setWordWrap(true);
    g->horizontalHeader()->setSortIndicatorShown(true);
    g->horizontalHeader()->setSectionsClickable(true);
    return g;
}

// The shared result set shows in one grid; the other is empty.
void showStatsGrid(QTableView* shown, QTableView* other, QAbstractItemModel* model, const QList<int>& widths, int sortColumn)
{
    other->setModel(nullptr);
    if (shown->model() != model)
        shown->setModel(model);
    for (int i = 0; i < widths.size(); ++i)
        shown->setColumnWidth(i, vt::ui::scaled(widths[i]));
    shown->horizontalHeader()->setSortIndicator(sortColumn, Qt::DescendingOrder);
}

QString fieldText(const RowSet& set, const QString& field)
{
    return set.rows.isEmpty() ? QString() : exportCellText(QString(), set.value(0, field));
}

} // namespace

void TransferSlice::BuildStatisticsPage(QWidget* page)
{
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
        d->setDate(QDate::currentDate());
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
    QLabel* values[] = {Label46, Label47, Label48, Label49};
    for (int i = 0; i < 4; ++i) {
        auto* c = new QLabel(captions[i]);
        c->setObjectName(QStringLiteral("Label%1").arg(42 + i));
        tg->addWidget(c, i / 2 * 2, i % 2, Qt::AlignLeft | Qt::AlignBottom);
        tg->addWidget(values[i], i / 2 * 2 + 1, i % 2, Qt::AlignLeft | Qt::AlignTop);
    }
    tg->setRowStretch(4, 1);
    tg->setColumnStretch(2, 1);
    PageControl2->addWidget(trade);

    // One result set serves both grids.
    MemTableEh4 = new StatsTableModel(MainWindow);

    // 1 销售排名
    auto* ranking = new QWidget;
    ranking->setObjectName("TabSheet8");
    auto* rl = new QHBoxLayout(ranking);
    DBGridEh4 = statsGrid("DBGridEh4");
    RankingChart = new BarChart(QStringLiteral("销量前十"));
    RankingChart->setObjectName("RankingChart");
    rl->addWidget(DBGridEh4, 3);
    rl->addWidget(RankingChart, 2);
    PageControl2->addWidget(ranking);

    // 2 买家分布
    auto* buyers = new QWidget;
    buyers->setObjectName("TabSheet9");
    auto* bl = new QHBoxLayout(buyers);
    DBGridEh5 = statsGrid("DBGridEh5");
    BuyersChart = new BarChart(QStringLiteral("买家数量前十的地区"));
    BuyersChart->setObjectName("BuyersChart");
    bl->addWidget(DBGridEh5, 3);
    bl->addWidget(BuyersChart, 2);
    PageControl2->addWidget(buyers);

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
    QLabel* cells[] = {Label53, Label54, Label55, Label56, Label57, Label58};
    for (int i = 0; i < 6; ++i)
        sg->addWidget(cells[i], 1 + i / 3, 1 + i % 3);
    sg->setColumnStretch(4, 1);
    sl->addLayout(sg);
    SourceChart = new BarChart(QStringLiteral("销售金额"));
    SourceChart->setObjectName("SourceChart");
    sl->addWidget(SourceChart, 1);
    PageControl2->addWidget(source);

    QObject* ctx = MainWindow;
    QObject::connect(SpeedButton47, &QToolButton::clicked, ctx, [this] { StatisticsRange(1); });
    QObject::connect(SpeedButton50, &QToolButton::clicked, ctx, [this] { StatisticsRange(7); });
    QObject::connect(SpeedButton51, &QToolButton::clicked, ctx, [this] { StatisticsRange(15); });
    QObject::connect(SpeedButton52, &QToolButton::clicked, ctx, [this] { StatisticsRange(30); });
    QObject::connect(SpeedButton48, &QToolButton::clicked, ctx, [this] { SpeedButton48Click(); });
    QToolButton* sheets[] = {SpeedButton46, SpeedButton49, SpeedButton53, SpeedButton54};
    for (int i = 0; i < 4; ++i)
        QObject::connect(sheets[i], &QToolButton::clicked, ctx, [this, i] { PageControl2->setCurrentIndex(i); });
    QObject::connect(DateTimePicker5, &QDateEdit::dateChanged, ctx, [this] { DateTimePicker1Change(); });
    QObject::connect(DateTimePicker6, &QDateEdit::dateChanged, ctx, [this] { DateTimePicker2Change(); });
    QObject::connect(DBGridEh4->horizontalHeader(), &QHeaderView::sectionClicked, ctx,
                     [this](int c) { DBGridEh4TitleClick(c); });
    QObject::connect(DBGridEh5->horizontalHeader(), &QHeaderView::sectionClicked, ctx,
                     [this](int c) { DBGridEh5TitleClick(c); });
}

void TransferSlice::OpenStatistics()
{
    if (Form1)
        Form1->PageControl1->setCurrentIndex(3);
    PageControl2->setCurrentIndex(0);
    DateTimePicker5->setDate(QDate::currentDate());
    DateTimePicker6->setDate(QDate::currentDate());
}

void TransferSlice::StatisticsRange(int days)
{
    const QDate today = QDate::currentDate();
    DateTimePicker6->setDate(today);
    DateTimePicker5->setDate(today.addDays(-(days - 1)));
}

namespace {

// Runs the statements on their own connection to the history; false after a failure was shown.
bool runStatistics(TransferSlice& s, const QList<BoundSql>& statements, QList<RowSet>* out)
{
    QString err;
    *out = runQueries(s.ADOConnection1.path(), statements, &err);
    if (!err.isEmpty()) {
        vt::ui::showError(QStringLiteral("统计查询失败。\n") + err);
        return false;
    }
    return true;
}

QList<QPair<QString, double>> topBars(const RowSet& set, const QString& label, const QString& value, int n)
{
    QList<QPair<QString, double>> bars;
    for (int r = 0; r < set.rows.size() && bars.size() < n; ++r)
        bars.append({set.value(r, label).toString(), set.value(r, value).toDouble()});
    return bars;
}

} // namespace

void TransferSlice::SpeedButton48Click()
{
    MemTableEh4->close();
    const QDate from = DateTimePicker5->date(), to = DateTimePicker6->date();
    const QString working = ADOConnection2.isOpen() ? ADOConnection2.path() : QString();
    QList<RowSet> r;
    switch (PageControl2->currentIndex()) {
    case 0:
        if (!runStatistics(*this, {statisticsStatement(StatsKind::Trade, from, to, working)}, &r))
            return;
        Label46->setText(fieldText(r[0], QStringLiteral("gid")));
        Label47->setText(fieldText(r[0], QStringLiteral("paym")));
        Label48->setText(fieldText(r[0], QStringLiteral("post")));
        Label49->setText(fieldText(r[0], QStringLiteral("cunt")));
        break;
    case 1:
        if (!runStatistics(*this, {statisticsStatement(StatsKind::Ranking, from, to, working)}, &r))
            return;
        MemTableEh4->setColumns({{QStringLiteral("品名"), QStringLiteral("品名")},
                                 {QStringLiteral("Expr1001"), QStringLiteral("销量")},
                                 {QStringLiteral("Expr1002"), QStringLiteral("销售金额")}});
        MemTableEh4->setRows(r[0]);
        showStatsGrid(DBGridEh4, DBGridEh5, MemTableEh4, {196, 116, 131}, 1);
        RankingChart->setBars(topBars(r[0], QStringLiteral("品名"), QStringLiteral("Expr1001"), 10));
        break;
    case 2:
        if (!runStatistics(*this, {statisticsStatement(StatsKind::Buyers, from, to, working)}, &r))
            return;
        MemTableEh4->setColumns({{QStringLiteral("省"), QStringLiteral("分布区域")},
                                 {QStringLiteral("nick"), QStringLiteral("买家数量")},
                                 {QStringLiteral("num"), QStringLiteral("交易笔数")},
                                 {QStringLiteral("pay"), QStringLiteral("销售额")}});
        MemTableEh4->setRows(r[0]);
        showStatsGrid(DBGridEh5, DBGridEh4, MemTableEh4, {144, 91, 96, 116}, 1);
        BuyersChart->setBars(topBars(r[0], QStringLiteral("省"), QStringLiteral("nick"), 10));
        break;
    case 3: {
        if (!runStatistics(*this, {statisticsStatement(StatsKind::SourcePc, from, to, working),
                                   statisticsStatement(StatsKind::SourceMobile, from, to, working)}, &r))
            return;
        Label53->setText(fieldText(r[0], QStringLiteral("nicker")));
        Label54->setText(fieldText(r[0], QStringLiteral("num")));
        Label55->setText(fieldText(r[0], QStringLiteral("pay")));
        Label56->setText(fieldText(r[1], QStringLiteral("nicker")));
        Label57->setText(fieldText(r[1], QStringLiteral("num")));
        Label58->setText(fieldText(r[1], QStringLiteral("pay")));
        SourceChart->setBars({{QStringLiteral("PC端"), r[0].value(0, QStringLiteral("pay")).toDouble()},
                              {QStringLiteral("无线端"), r[1].value(0, QStringLiteral("pay")).toDouble()}});
        break;
    }
    default: break;
    }
}

void TransferSlice::DBGridEh4TitleClick(int column)
{
    StatsKind kind;
    if (column == 1)
        kind = StatsKind::Ranking;
    else if (column == 2)
        kind = StatsKind::RankingByAmount;
    else
        return;
    QList<RowSet> r;
    const QString working = ADOConnection2.isOpen() ? ADOConnection2.path() : QString();
    if (!runStatistics(*this, {statisticsStatement(kind, DateTimePicker5->date(), DateTimePicker6->date(), working)}, &r))
        return;
    MemTableEh4->setColumns({{QStringLiteral("品名"), QStringLiteral("品名")},
                             {QStringLiteral("Expr1001"), QStringLiteral("销量")},
                             {QStringLiteral("Expr1002"), QStringLiteral("销售金额")}});
    MemTableEh4->setRows(r[0]);
    showStatsGrid(DBGridEh4, DBGridEh5, MemTableEh4, {196, 116, 131}, column);
    RankingChart->setBars(topBars(r[0], QStringLiteral("品名"), column == 1 ? QStringLiteral("Expr1001") : QStringLiteral("Expr1002"), 10));
}

void TransferSlice::DBGridEh5TitleClick(int column)
{
    StatsKind kind;
    if (column == 1)
        kind = StatsKind::BuyersByNick;
    else if (column == 2)
        kind = StatsKind::BuyersByRows;
    else if (column == 3)
        kind = StatsKind::BuyersByAmount;
    else
        return;
    QList<RowSet> r;
    const QString working = ADOConnection2.isOpen() ? ADOConnection2.path() : QString();
    if (!runStatistics(*this, {statisticsStatement(kind, DateTimePicker5->date(), DateTimePicker6->date(), working)}, &r))
        return;
    MemTableEh4->setColumns({{QStringLiteral("省"), QStringLiteral("分布区域")},
                             {QStringLiteral("nick"), QStringLiteral("买家数量")},
                             {QStringLiteral("num"), QStringLiteral("交易笔数")},
                             {QStringLiteral("pay"), QStringLiteral("销售额")}});
    MemTableEh4->setRows(r[0]);
    showStatsGrid(DBGridEh5, DBGridEh4, MemTableEh4, {144, 91, 96, 116}, column);
    const QString by = column == 1 ? QStringLiteral("nick") : column == 2 ? QStringLiteral("num") : QStringLiteral("pay");
    BuyersChart->setBars(topBars(r[0], QStringLiteral("省"), by, 10));
}

// The history page: its layout, 查询 with the two archive passes, the value box's lists and
// input panels, the tick toggle, the popup menu and the three commands on the history database.
#include "transfer/TransferSlice.h"

#include "orderlist/TForm3.h"
#include "platform/ui/TForm30.h"
#include "orderlist/OrderListClauses.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "store/DatabaseFiles.h"
#include "store/HistoryKeys.h"
#include "transfer/HistoryClauses.h"
#include "transfer/HistoryCommands.h"
#include "transfer/HistoryGrid.h"
#include "transfer/QueryWorker.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vt::transfer;

namespace {

const QString kAll = QStringLiteral("全部");

// Entries are padded to two digits, so 7 is listed as 07. The box is editable, so its text can
// also be something outside from..to; whoever reads it has to allow for that.
QComboBox* numberBox(int from, int to, const QString& current)
{
    auto* c = new QComboBox;
    c->setEditable(true);
    for (int i = from; i <= to; ++i)
        c->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    c->setCurrentText(current);
    c->setFixedWidth(vt::ui::scaled(52));
    return c;
}

QToolButton* toolButton(const QString& name, const QString& text)
{
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// The value box's list is rebuilt just before it opens.
class DropDownCombo : public QComboBox {
public:
    std::function<void()> beforePopup;
    std::function<void()> afterChoice;
    void showPopup() override
    {
        // The refill comes before the base call, which sizes and fills the popup from the items
        // present at that moment.
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

} // namespace

TransferSlice::TransferSlice() = default;

// The workers are ended here, before the members that their finish handlers use are destroyed.
TransferSlice::~TransferSlice()
{
    StopTransferWorkers();
}

void TransferSlice::StopTransferWorkers()
{
    StopHistoryQuery();
    StopStatistics();
}

// Ends a running query and gives back the pass it may have carried. The order matters: the thread
// must have ended before its object is destroyed, and HistoryPassDueAgain must see
// RunningHistoryPass as the worker left it. Without a worker nothing happens, so it can be called
// at any time.
void TransferSlice::StopHistoryQuery()
{
    if (HistoryWorker) {
        HistoryWorker->stop();
        HistoryWorker->wait();
        // A pass stopped rolls back whole: the next 查询 runs it again (a pass that committed
        // first leaves nothing to do).
        HistoryPassDueAgain();
        HistoryWorker.reset();
        HistoryArchived.reset();
    }
}

// Builds the page around the two date boxes handed in, which stay the ends of the range. Widgets
// get their starting values first and the handlers are connected last, so setting up the boxes
// starts no query and opens no panel.
void TransferSlice::BuildHistoryPage(QWidget* page, QDateEdit* from, QDateEdit* to)
{
    HistoryFrom = from;
    HistoryTo = to;
    // A widget takes one layout at a time, so the old one has to go before the new one is set.
    // Deleting it does not delete the widgets it arranged.
    delete page->layout();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->setSpacing(4);

    // Filter bar: the range and its basis on the first row, condition and search on the second.
    Panel21 = new QWidget(page);
    Panel21->setObjectName("Panel21");
    auto* bar = new QVBoxLayout(Panel21);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    bar->addLayout(row1);
    bar->addLayout(row2);
    // The range starts out as 17:00 on the first date to 23:59 on the second.
    ComboBox11 = numberBox(0, 23, QStringLiteral("17"));
    ComboBox13 = numberBox(0, 59, QStringLiteral("00"));
    ComboBox14 = numberBox(0, 23, QStringLiteral("23"));
    ComboBox15 = numberBox(0, 59, QStringLiteral("59"));
    ComboBox11->setObjectName("ComboBox11");
    ComboBox13->setObjectName("ComboBox13");
    ComboBox14->setObjectName("ComboBox14");
    ComboBox15->setObjectName("ComboBox15");
    for (QDateEdit* d : {from, to}) {
        d->setDisplayFormat("yyyy-MM-dd");
        d->setCalendarPopup(true);
    }
    row1->addWidget(new QLabel(QStringLiteral("起始时间：")));
    row1->addWidget(from);
    row1->addWidget(ComboBox11);
    row1->addWidget(new QLabel(QStringLiteral(":")));
    row1->addWidget(ComboBox13);
    row1->addSpacing(8);
    row1->addWidget(new QLabel(QStringLiteral("截止时间：")));
    row1->addWidget(to);
    row1->addWidget(ComboBox14);
    row1->addWidget(new QLabel(QStringLiteral(":")));
    row1->addWidget(ComboBox15);
    row1->addSpacing(8);
    ComboBox19 = new QComboBox;
    ComboBox19->setObjectName("ComboBox19");
    ComboBox19->addItems({QStringLiteral("按打印时间"), QStringLiteral("按发货时间")});
    row1->addWidget(ComboBox19);
    row1->addSpacing(8);
    RadioGroup2 = new QButtonGroup(Panel21);
    auto* exact = new QRadioButton(QStringLiteral("精确查询"));
    auto* fuzzy = new QRadioButton(QStringLiteral("模糊查询"));
    exact->setObjectName("RadioGroup2Exact");
    fuzzy->setObjectName("RadioGroup2Fuzzy");
    // The ids carry the meaning: SpeedButton31Click takes id 1 as fuzzy and anything else as
    // exact.
    RadioGroup2->addButton(exact, 0);
    RadioGroup2->addButton(fuzzy, 1);
    exact->setChecked(true);
    row1->addWidget(exact);
    row1->addWidget(fuzzy);
    row1->addStretch(1);

    ComboBox17 = new QComboBox;
    ComboBox17->setObjectName("ComboBox17");
    ComboBox17->setEditable(true);
    ComboBox17->addItems(historyCategories());
    ComboBox17->setCurrentText(QStringLiteral("买家ID"));
    ComboBox17->setMinimumWidth(vt::ui::scaled(90));
    auto* value = new DropDownCombo;
    // The local pointer keeps the derived type, needed further down to set beforePopup; the member
    // is used as a plain combo box.
    ComboBox18 = value;
    ComboBox18->setObjectName("ComboBox18");
    ComboBox18->setEditable(true);
    // Enter would otherwise add the typed text to the list and change the item positions, by which
    // ComboBox18CloseUp and the flag lookup tell entries apart.
    ComboBox18->setInsertPolicy(QComboBox::NoInsert);
    ComboBox18->setEditText(kAll);
    ComboBox18->setMinimumWidth(vt::ui::scaled(150));
    SpeedButton31 = toolButton("SpeedButton31", QStringLiteral("查询"));
    SpeedButton31->setToolTip(QStringLiteral("查找筛选"));
    Edit23 = new QLineEdit;
    Edit23->setObjectName("Edit23");
    Edit23->setMinimumWidth(vt::ui::scaled(140));
    SpeedButton68 = toolButton("SpeedButton68", QStringLiteral("搜索"));
    SpeedButton68->setToolTip(QStringLiteral("综合搜索买家ID、收件人、电话、快递单号、品名"));
    SpeedButton73 = toolButton("SpeedButton73", QStringLiteral("数据优化"));
    row2->addWidget(new QLabel(QStringLiteral("查询项目：")));
    row2->addWidget(ComboBox17);
    row2->addWidget(ComboBox18);
    row2->addWidget(SpeedButton31);
    row2->addSpacing(12);
    row2->addWidget(new QLabel(QStringLiteral("综合查询：")));
    row2->addWidget(Edit23);
    row2->addWidget(SpeedButton68);
    row2->addStretch(1);
    row2->addWidget(SpeedButton73);
    pageLayout->addWidget(Panel21);

    // Toolbar above the list.
    Panel26 = new QWidget(page);
    Panel26->setObjectName("Panel26");
    auto* tools = new QHBoxLayout(Panel26);
    tools->setContentsMargins(0, 0, 0, 0);
    SpeedButton38 = toolButton("SpeedButton38", QStringLiteral("复制生成新订单"));
    SpeedButton34 = toolButton("SpeedButton34", QStringLiteral("更多"));
    CheckBox46 = new QCheckBox(QStringLiteral("斑马纹"));
    CheckBox46->setObjectName("CheckBox46");
    tools->addWidget(SpeedButton38);
    tools->addWidget(SpeedButton34);
    tools->addStretch(1);
    tools->addWidget(CheckBox46);
    pageLayout->addWidget(Panel26);

    // The list.
    DBGridEh3 = new QTableView(page);
    DBGridEh3->setObjectName("DBGridEh3");
    MemTableEh3 = new HistoryGridModel(MainWindow);
    DBGridEh3->setModel(MemTableEh3);
    DBGridEh3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh3->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh3->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh3->setWordWrap(true);
    DBGridEh3->setContextMenuPolicy(Qt::CustomContextMenu);
    DBGridEh3->setStyleSheet(QStringLiteral("QTableView{background:#F9F9FB;} QHeaderView::section{background:#EEEBA4;}"));
    const QList<HistoryColumn> cols = HistoryGridModel::designColumns();
    // Widths are set after setModel, because the header has no sections to size until the model
    // supplies its columns.
    for (int i = 0; i < cols.size(); ++i)
        DBGridEh3->setColumnWidth(i, vt::ui::scaled(cols[i].width));
    // A row height of 0 or less counts as not set and gives 39 before scaling.
    DBGridEh3->verticalHeader()->setDefaultSectionSize(vt::ui::scaled(GridRowHeight > 0 ? GridRowHeight : 39));
    pageLayout->addWidget(DBGridEh3, 1);

    // Number panel and carrier list, shown over the top of the list.
    Panel31 = new QWidget(page);
    Panel31->setObjectName("Panel31");
    Panel31->setAutoFillBackground(true);
    Panel31->setStyleSheet(QStringLiteral("#Panel31{border:1px solid #999; background:#FFFFFF;}"));
    auto* np = new QVBoxLayout(Panel31);
    auto* first = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    auto* buttons = new QHBoxLayout;
    const QStringList ops = {QStringLiteral(">"), QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">="),
                             QStringLiteral("<=")};
    ComboBox20 = new QComboBox;
    ComboBox20->setObjectName("ComboBox20");
    ComboBox20->setEditable(true);
    ComboBox20->addItems(ops);
    ComboBox20->setCurrentText(QStringLiteral(">"));
    Edit16 = new QLineEdit;
    Edit16->setObjectName("Edit16");
    CheckBox82 = new QCheckBox;
    CheckBox82->setObjectName("CheckBox82");
    ComboBox21 = new QComboBox;
    ComboBox21->setObjectName("ComboBox21");
    ComboBox21->setEditable(true);
    ComboBox21->addItems(ops);
    ComboBox21->setEditText(QString());
    Edit17 = new QLineEdit;
    Edit17->setObjectName("Edit17");
    // The second bound starts disabled to match the unticked CheckBox82, whose handler has not
    // been connected yet.
    ComboBox21->setEnabled(false);
    Edit17->setEnabled(false);
    Button10 = new QPushButton(QStringLiteral("确定"));
    Button10->setObjectName("Button10");
    SpeedButton40 = toolButton("SpeedButton40", QStringLiteral("×"));
    first->addSpacing(vt::ui::scaled(22));
    first->addWidget(ComboBox20);
    first->addWidget(Edit16);
    second->addWidget(CheckBox82);
    second->addWidget(ComboBox21);
    second->addWidget(Edit17);
    buttons->addStretch(1);
    buttons->addWidget(Button10);
    buttons->addWidget(SpeedButton40);
    np->addLayout(first);
    np->addLayout(second);
    np->addLayout(buttons);
    Panel31->adjustSize();
    Panel31->hide();

    // Like Panel31, this panel is left out of pageLayout: it floats over the list, and
    // ComboBox18CloseUp places and raises it.
    Panel32 = new QWidget(page);
    Panel32->setObjectName("Panel32");
    Panel32->setAutoFillBackground(true);
    auto* cl = new QVBoxLayout(Panel32);
    cl->setContentsMargins(1, 1, 1, 1);
    ListBox3 = new QListWidget;
    ListBox3->setObjectName("ListBox3");
    cl->addWidget(ListBox3);
    Panel32->resize(vt::ui::scaled(180), vt::ui::scaled(200));
    Panel32->hide();

    // Popup menu.
    PopupMenu3 = new QMenu(MainWindow);
    PopupMenu3->setObjectName("PopupMenu3");
    // Gives each menu entry an object name along with its text and returns it, so that the members
    // below can be connected to their handlers.
    auto add = [&](const char* name, const QString& text) {
        QAction* a = PopupMenu3->addAction(text);
        a->setObjectName(QString::fromUtf8(name));
        return a;
    };
    xls1 = add("xls1", QStringLiteral("单号导出-标准xls"));
    N34 = add("N34", QStringLiteral("单号导出-独立xls"));
    N35 = add("N35", QStringLiteral("淘外订单导出-标准xls"));
    xls2 = add("xls2", QStringLiteral("淘外订单导出-独立xls"));
    N32 = add("N32", QStringLiteral("删除订单"));
    N31 = PopupMenu3->addSeparator();
    N31->setObjectName("N31");
    N31->setVisible(false);
    N33 = add("N33", QStringLiteral("撤回至订单处理"));

    // Handlers.
    QObject* ctx = MainWindow;
    // With MainWindow as the context, these connections end when the window is destroyed.
    QObject::connect(SpeedButton31, &QToolButton::clicked, ctx, [this] { SpeedButton31Click(); });
    QObject::connect(SpeedButton68, &QToolButton::clicked, ctx, [this] { SpeedButton68Click(); });
    // Enter goes through the button, so it does nothing while the button is disabled.
    QObject::connect(Edit23, &QLineEdit::returnPressed, ctx, [this] { SpeedButton68->click(); });
    QObject::connect(ComboBox18->lineEdit(), &QLineEdit::returnPressed, ctx, [this] { ComboBox18KeyDown(); });
    value->beforePopup = [this] { ComboBox18DropDown(); };
    // activated comes from a choice by the user and not from setCurrentIndex, so refilling the
    // list in ComboBox18DropDown opens no panel.
    QObject::connect(ComboBox18, qOverload<int>(&QComboBox::activated), ctx, [this](int) { ComboBox18CloseUp(); });
    QObject::connect(ComboBox19, &QComboBox::currentIndexChanged, ctx, [this] { ComboBox5Change(); });
    QObject::connect(DBGridEh3, &QTableView::clicked, ctx, [this](const QModelIndex& i) { DBGridEh3CellClick(i); });
    QObject::connect(DBGridEh3, &QWidget::customContextMenuRequested, ctx,
                     [this](const QPoint& p) { DBGridEh3MouseUp(p, true); });
    QObject::connect(SpeedButton34, &QToolButton::clicked, ctx, [this] { SpeedButton34Click(); });
    QObject::connect(CheckBox46, &QCheckBox::toggled, ctx, [this] { CheckBox46Click(); });
    QObject::connect(SpeedButton38, &QToolButton::clicked, ctx, [this] { SpeedButton38Click(); });
    QObject::connect(Button10, &QPushButton::clicked, ctx, [this] { Button10Click(); });
    QObject::connect(SpeedButton40, &QToolButton::clicked, ctx, [this] { SpeedButton40Click(); });
    QObject::connect(ListBox3, &QListWidget::itemClicked, ctx, [this] { ListBox3Click(); });
    // toggled also comes from setChecked, so unticking the box in code runs the same clean-up as a
    // click.
    QObject::connect(CheckBox82, &QCheckBox::toggled, ctx, [this] { CheckBox82Click(); });
    QObject::connect(N32, &QAction::triggered, ctx, [this] { N32Click(); });
    QObject::connect(N33, &QAction::triggered, ctx, [this] { N33Click(); });
    QObject::connect(SpeedButton73, &QToolButton::clicked, ctx, [this] { SpeedButton73Click(); });
    QObject::connect(xls1, &QAction::triggered, ctx, [this] { xls1Click(); });
    QObject::connect(N34, &QAction::triggered, ctx, [this] { N34Click(); });
    QObject::connect(N35, &QAction::triggered, ctx, [this] { N35Click(); });
    QObject::connect(xls2, &QAction::triggered, ctx, [this] { xls2Click(); });
}

// ---- 查询 ----

namespace {

// The order list reads its rows again and keeps its current order.
void refreshOrderList(OrderListSlice& s)
{
    s.OpenGridTable();
}

} // namespace

// Checks the value, picks the pass that is due, builds the condition and the range, and hands all
// of it to a new worker. It returns while the worker runs; FinishHistoryQuery takes the rows. Each
// way out after the busy window is shown has to hide it again or leave that to FinishHistoryQuery.
void TransferSlice::SpeedButton31Click()
{
    // A pass running: the press waits for it and its query to end.
    if (HistoryWorker && HistoryWorker->hasFirstStep())
        return;
    const QString value = ComboBox18->currentText().trimmed();
    // The trimmed text goes back into the box, so what it shows is what is compared and queried.
    ComboBox18->setEditText(value);
    const QString category = ComboBox17->currentText();
    // A quick search ignores the value box, so a bad number left there must not block it.
    if (QuickSearchText.isEmpty() && value != kAll && isHistoryNumberCategory(category)
        && !historyNumberValueValid(value)) {
        vt::ui::showMessage(QStringLiteral("此项必须输入有效的数字！"));
        return;
    }
    if (Form3)
        Form3->ShowBusy(QStringLiteral("正在查询,请稍等..."));
    auto hideBusy = [] {
        if (Form3)
            Form3->hide();
    };

    // The ship time is the basis for any choice other than 按打印时间.
    const bool printBasis = ComboBox19->currentText() == QStringLiteral("按打印时间");
    MemTableEh3->setTimeColumn(!printBasis);
    // The pass due for the chosen basis runs on the query's worker, before its query.
    std::function<QString(const std::atomic_bool&)> pass;
    HistoryPass passKind = HistoryPass::None;
    // Shared by the worker, which writes the count, and FinishHistoryQuery, which reads it after
    // the thread has ended; it therefore outlives this call.
    const auto marked = std::make_shared<int>(0);
    // Building the pass already sets its pending flag to 0, so from here on a way out that does
    // not start the worker must set it back to 1.
    if (printBasis && PrintTimesPending == 1) {
        pass = HistoryPrintPass(marked);
        passKind = HistoryPass::Print;
    } else if (!printBasis && ShipTimesPending == 1) {
        pass = HistoryShipPass(marked);
        passKind = HistoryPass::Ship;
    }

    BoundSql condition;
    const bool fuzzy = RadioGroup2->checkedId() == 1;
    // A quick search replaces the category and value condition. Its text is used once and cleared,
    // or the next plain 查询 would still be narrowed by it.
    if (!QuickSearchText.isEmpty()) {
        condition = historySearch(QuickSearchText, fuzzy);
        QuickSearchText.clear();
    } else if (value != kAll) {
        int flag = -1;
        if (category == QStringLiteral("旗帜")) {
            // The flag is the entry's position in the list: an entry at position 3 gives 3.
            // Position 0 and a text not in the list both give -1, the same as for the other
            // categories.
            const int at = ComboBox18->findText(value);
            flag = at > 0 ? at : -1;
        }
        condition = historyCondition(category, value, fuzzy, flag);
    }

    const QDateTime start = historyRangePoint(HistoryFrom->date(), ComboBox11->currentText(), ComboBox13->currentText(), false);
    const QDateTime end = historyRangePoint(HistoryTo->date(), ComboBox14->currentText(), ComboBox15->currentText(), true);
    // The hour and minute boxes accept free text, so either end can be invalid. No worker starts
    // then, and the pass taken above becomes due again; otherwise it would not run with the next
    // 查询.
    if (!start.isValid() || !end.isValid()) {
        hideBusy();
        if (passKind == HistoryPass::Print)
            PrintTimesPending = 1;
        else if (passKind == HistoryPass::Ship)
            ShipTimesPending = 1;
        return;
    }
    const BoundSql statement =
        historyStatement(condition, printBasis ? TimeBasis::PrintTime : TimeBasis::ShipTime, start, end);

    // A worker still here carries no pass, since one with a pass returned at the top. Stopping it
    // also sets RunningHistoryPass to None, which is why the new kind is stored after this call
    // and not before.
    StopHistoryQuery();
    HistoryWorker = std::make_unique<QueryWorker>(ADOConnection1.path(), QList<BoundSql>{statement});
    QueryWorker* w = HistoryWorker.get();
    if (pass) {
        HistoryArchived = marked;
        RunningHistoryPass = passKind;
        w->setFirstStep(pass);
    }
    // Rows archived since (by any machine) get their keys before they are listed; a history that
    // cannot be written now lists them without, and the commands then say so.
    w->setPreparation([](vt::db::Connection& c) { vt::store::keyHistoryRows(c); });
    // The worker as the context: a worker dropped before its end is told nothing.
    QObject::connect(w, &QThread::finished, w, [this, w] {
        // The signal is emitted on the worker's thread and handled later on this one. By then
        // another query may have taken the worker's place, and its results must not be collected
        // early.
        if (HistoryWorker.get() == w)
            FinishHistoryQuery();
    });
    // Started last, when the first step, the preparation and the finish handler are in place.
    w->start();
}

// Takes over a finished worker: first the outcome of its pass, then the rows. The two are judged
// apart, so a pass that succeeded still refreshes the order list when the query after it failed.
void TransferSlice::FinishHistoryQuery()
{
    if (!HistoryWorker)
        return;
    // finished is emitted just before the thread really ends; the wait closes that gap before the
    // worker is destroyed at the end of this method.
    HistoryWorker->wait();
    // The members are emptied before a message can open. A message runs its own event loop, and a
    // 查询 pressed meanwhile must find no old worker.
    std::unique_ptr<QueryWorker> w = std::move(HistoryWorker);
    const std::shared_ptr<int> archived = std::move(HistoryArchived);
    if (w->hasFirstStep()) {
        // A failed pass changed neither file; the next 查询 runs it again.
        if (!w->firstStepError().isEmpty()) {
            // Must come before RunningHistoryPass is cleared, as it is the record of which pass to
            // repeat.
            HistoryPassDueAgain();
            if (Form3)
                Form3->hide();
            vt::ui::showError(QStringLiteral("历史订单归档失败。\n") + w->firstStepError());
            return;
        }
        // The pass is done, so a later StopHistoryQuery must not mark it due again.
        RunningHistoryPass = HistoryPass::None;
        if (archived && *archived > 0)
            refreshOrderList(*this);
    }
    // A failed query leaves the list as it was.
    if (w->error().isEmpty() && !w->stopped() && !w->results().isEmpty()) {
        MemTableEh3->setRows(w->results().first());
        // The first row becomes current, so the commands have an order to work on without a click.
        if (MemTableEh3->recordCount() > 0)
            DBGridEh3->setCurrentIndex(MemTableEh3->index(0, 0));
    }
    if (Form3)
        Form3->hide();
}

// Gives the current row counted from 1, with 0 meaning an empty list: index 4 gives 5, and callers
// subtract 1 to reach the model row. A filled list without a current row counts as standing on its
// first row.
int TransferSlice::HistoryRecNo() const
{
    if (!MemTableEh3 || MemTableEh3->recordCount() == 0)
        return 0;
    const QModelIndex i = DBGridEh3->currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}


namespace {

// A pass on a connection of its own to the working file, with the history attached to it: the
// database's message when it failed.
QString runPass(const QString& working, const std::atomic_bool& stop,
                const std::function<void(vt::db::Connection&)>& pass)
{
    // Database errors end here as text, because an exception must not leave the worker's thread
    // function. An empty result means the pass succeeded.
    try {
        vt::db::Connection c;
        QString err;
        if (!c.open(working, &err))
            return err;
        // The stop flag is attached before the pass begins, so StopHistoryQuery need not wait for
        // the whole of a long pass or for a lock held by another program.
        c.setStopFlag(&stop);
        waitOnBusyUnlessStopped(c, &stop);
        pass(c);
    } catch (const vt::db::DbError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Prepares the pass without running it and takes the pending flag down at once. A caller that
// drops the result has to set the flag again.
std::function<QString(const std::atomic_bool&)> TransferSlice::HistoryPrintPass(std::shared_ptr<int> marked)
{
    PrintTimesPending = 0;
    // The paths are read here on the calling thread and copied into the function, which then
    // touches no member of this object while it runs on the worker.
    const QString working = ADOConnection2.path();
    const QString history = vt::store::historyDatabasePath(ProgramFolder, ServerName());
    return [working, history, marked](const std::atomic_bool& stop) {
        return runPass(working, stop, [&](vt::db::Connection& c) { *marked = archiveOrders(c, history, 1); });
    };
}

// The counterpart for the ship time basis: the same handling of flag, paths and errors, with the
// count coming from markShippedInHistory.
std::function<QString(const std::atomic_bool&)> TransferSlice::HistoryShipPass(std::shared_ptr<int> marked)
{
    ShipTimesPending = 0;
    const QString working = ADOConnection2.path();
    const QString history = vt::store::historyDatabasePath(ProgramFolder, ServerName());
    return [working, history, marked](const std::atomic_bool& stop) {
        return runPass(working, stop, [&](vt::db::Connection& c) { *marked = markShippedInHistory(c, history); });
    };
}

// Turns the record of the running pass back into its pending flag. With None recorded it changes
// nothing, so a plain query that is stopped brings no pass back, and a second call has no effect.
void TransferSlice::HistoryPassDueAgain()
{
    if (RunningHistoryPass == HistoryPass::Print)
        PrintTimesPending = 1;
    else if (RunningHistoryPass == HistoryPass::Ship)
        ShipTimesPending = 1;
    RunningHistoryPass = HistoryPass::None;
}

void TransferSlice::SpeedButton68Click()
{
    // click() runs the query handler before it returns, so the text is set first. An empty text is
    // no quick search: the query then goes by the category and value boxes.
    QuickSearchText = Edit23->text();
    SpeedButton31->click();
}

// ---- list ----

void TransferSlice::DBGridEh3CellClick(const QModelIndex& index)
{
    // A click in the first column toggles the tick; the other columns just select the row.
    if (!index.isValid() || index.column() != 0 || index.row() >= MemTableEh3->recordCount())
        return;
    const int row = index.row();
    // NULL and 0 both become 1, and any other value becomes 0.
    const int gid = MemTableEh3->value(row, QStringLiteral("gid")).toInt() == 0 ? 1 : 0;
    const QVariant key = MemTableEh3->value(row, QStringLiteral("rowkey"));
    try {
        // The row clicked, by its key: one deleted or replaced meanwhile is named and left alone.
        if (key.isNull()
            || ADOConnection1.exec(QStringLiteral("update shou set gid=:g where rowkey=:k"), {{":g", gid}, {":k", key}})
                   == 0) {
            vt::ui::showMessage(historyRowRefusal(MemTableEh3->value(row, QStringLiteral("tid")).toString(), key));
            return;
        }
        // The list follows after the database has taken the change, so a refused or failed update
        // leaves the shown row as it was.
        MemTableEh3->setValue(row, QStringLiteral("gid"), gid);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
}

void TransferSlice::DBGridEh3MouseUp(const QPoint& pos, bool rightButton)
{
    // The position reported for a table is relative to its viewport, not to the whole widget;
    // mapping from the widget would be off by the size of the headers.
    if (rightButton)
        PopupMenu3->popup(DBGridEh3->viewport()->mapToGlobal(pos));
}

void TransferSlice::SpeedButton34Click()
{
    // Opens at the button's lower left corner.
    PopupMenu3->popup(SpeedButton34->mapToGlobal(QPoint(0, SpeedButton34->height())));
}

void TransferSlice::CheckBox46Click()
{
    MemTableEh3->setZebra(CheckBox46->isChecked());
}

// Copies the current row into a new order. The list supplies just the key; the fields are read
// again from the history, so changes made since the query are in the copy.
void TransferSlice::SpeedButton38Click()
{
    const int rec = HistoryRecNo();
    if (rec == 0)
        return;
    // The row chosen, by its key: one deleted or replaced meanwhile is named, never another copied.
    const QVariant key = MemTableEh3->value(rec - 1, QStringLiteral("rowkey"));
    const QString tid = MemTableEh3->value(rec - 1, QStringLiteral("tid")).toString();
    // A row without a key cannot be found again for certain, so it is refused before the database
    // is asked.
    if (key.isNull()) {
        vt::ui::showMessage(historyRowRefusal(tid, key));
        return;
    }
    vt::db::Dataset row(&ADOConnection1);
    row.setSql(QStringLiteral("select * from shou where rowkey=:k"));
    row.setParam(QStringLiteral(":k"), key);
    try {
        row.open();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    if (row.isEmpty()) {
        vt::ui::showMessage(historyRowRefusal(tid, key));
        return;
    }
    CopyHistoryOrder(row);
}

// ---- value box ----

// The Enter key in the value box queries.
void TransferSlice::ComboBox18KeyDown()
{
    SpeedButton31->click();
}

// Rebuilds the choices for the category now selected and keeps the text in the box. The sources
// are read anew at each opening, so shops and templates added meanwhile appear.
void TransferSlice::ComboBox18DropDown()
{
    const QString text = ComboBox18->currentText();
    ValueListSources s;
    const QString category = ComboBox17->currentText();
    try {
        // The tables are read just for the categories that need them; for the rest these sources
        // stay empty.
        if (category.contains(QStringLiteral("店铺"))) {
            vt::db::Statement q(ADOConnection2, QStringLiteral("select 用户名 from tuser"));
            while (q.next())
                s.shops << q.asString(0);
        }
        if (category.contains(QStringLiteral("快递类别"))) {
            for (const QString& c : CourierCaptions())
                s.courierTabs << c;
            // The first template of a name counts.
            vt::db::Statement q(ADOConnection2, QStringLiteral("select name,gname from report"));
            while (q.next())
                if (!s.carriers.contains(q.asString(0)))
                    s.carriers.insert(q.asString(0), q.asString(1));
        }
    } catch (const vt::db::DbError& e) {
        // The list is still built after an error, from whatever was read up to then.
        vt::ui::showError(e.message());
    }
    // A box that does not exist gives an empty list.
    auto entries = [](QComboBox* box) {
        QStringList r;
        if (box)
            for (int i = 0; i < box->count(); ++i)
                r << box->itemText(i);
        return r;
    };
    s.provinceConditions = entries(ComboBox10);
    s.areaConditions = entries(ComboBox22);
    const QStringList list = historyValueList(category, s);
    // Signals are held back while the list is replaced, since clear and addItems change the
    // current item along the way.
    ComboBox18->blockSignals(true);
    ComboBox18->clear();
    ComboBox18->addItems(list);
    // Adding to an empty box selects its first entry and overwrites the text. The selection is
    // therefore removed first and the saved text put back last.
    ComboBox18->setCurrentIndex(-1);
    ComboBox18->setEditText(text);
    ComboBox18->blockSignals(false);
}

// Two entries open a panel instead of standing for a value. They are known by position in the list
// from historyValueList, 1 for number categories and 2 for 买家留言, so a change of order there has to
// be followed here.
void TransferSlice::ComboBox18CloseUp()
{
    const QString category = ComboBox17->currentText();
    const int at = ComboBox18->currentIndex();
    if (isHistoryNumberCategory(category) && at == 1) {
        CheckBox82->setChecked(false);
        // setChecked emits nothing when the box is already unticked. The direct call clears and
        // disables the second bound in that case too.
        CheckBox82Click();
        Panel31->adjustSize();
        // The table and the panel share the page as parent, so the table's coordinates serve
        // directly.
        Panel31->move(DBGridEh3->x() + vt::ui::scaled(80), DBGridEh3->y());
        Panel31->show();
        Panel31->raise();
    } else if (category == QStringLiteral("买家留言") && at == 2) {
        QStringList gnames;
        try {
            vt::db::Statement q(ADOConnection2, QStringLiteral("select gname from report where index>-1"));
            while (q.next())
                gnames << q.asString(0);
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
            return;
        }
        // The old choices are replaced after the read has succeeded; on an error the handler has
        // already returned and the panel stays as it was.
        ListBox3->clear();
        ListBox3->addItems(carrierChoices(gnames));
        // ComboBox18 sits inside Panel21, so its x has to be mapped to the panel's parent before
        // it can be used there.
        Panel32->move(ComboBox18->mapTo(Panel32->parentWidget(), QPoint(0, 0)).x(), DBGridEh3->y() + vt::ui::scaled(5));
        Panel32->show();
        Panel32->raise();
    }
}

void TransferSlice::ListBox3Click()
{
    // Hidden first, so the panel closes even when no entry is current.
    Panel32->hide();
    QListWidgetItem* item = ListBox3->currentItem();
    if (!item)
        return;
    // Drops the first character: 含ABC puts ABC into the box.
    ComboBox18->setEditText(item->text().mid(1)); // without 含
}

void TransferSlice::CheckBox82Click()
{
    const bool on = CheckBox82->isChecked();
    // Switching the second bound off also empties it, so an old operator or number does not come
    // back with the next tick.
    if (!on) {
        ComboBox21->setEditText(QString());
        Edit17->clear();
    }
    ComboBox21->setEnabled(on);
    Edit17->setEnabled(on);
}

void TransferSlice::Button10Click()
{
    using vt::orderlist::isWholeNumber;
    if (!isWholeNumber(Edit16->text()))
        vt::ui::showMessage(QStringLiteral("输入内容必须是数字！"));
    const bool second = CheckBox82->isChecked();
    if (second && !isWholeNumber(Edit17->text()))
        vt::ui::showMessage(QStringLiteral("输入内容必须是数字！"));
    // Both bounds and the box's present text go in, and the result replaces that text. For the
    // second bound, the state of CheckBox82 goes along with its two fields.
    ComboBox18->setEditText(vt::orderlist::numberPanelValue(ComboBox20->currentText(), Edit16->text(), second,
                                                            ComboBox21->currentText(), Edit17->text(),
                                                            ComboBox18->currentText()));
    Panel31->hide();
}

void TransferSlice::SpeedButton40Click()
{
    // 全部 is the value that SpeedButton31Click takes as no condition at all.
    ComboBox18->setEditText(kAll);
    Panel31->hide();
}

// ---- commands ----

void TransferSlice::N32Click()
{
    const int rec = HistoryRecNo();
    if (rec == 0) {
        // QuietDelete leaves out this hint and the question below. Refusals and database errors
        // are still shown.
        if (!QuietDelete)
            vt::ui::showMessage(QStringLiteral("请先查询并选择历史订单！"));
        return;
    }
    // The order by its row's key, read before the question: the history list may be read again
    // while it is open.
    const QString tid = MemTableEh3->value(rec - 1, QStringLiteral("tid")).toString();
    const QVariant key = MemTableEh3->value(rec - 1, QStringLiteral("rowkey"));
    if (!QuietDelete
        && vt::ui::messageBox(QStringLiteral("确实要删除订单吗？"), QStringLiteral("提示信息"), vt::ui::Buttons::YesNo,
                              vt::ui::Icon::Question) != vt::ui::Yes)
        return;
    try {
        // The key goes along with the order number, so a row replaced since the query is refused
        // and not deleted in its place. After a refusal the list keeps the row.
        if (!deleteHistoryOrder(ADOConnection1, tid, key)) {
            vt::ui::showMessage(historyRowRefusal(tid, key));
            return;
        }
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("删除历史订单失败。\n") + e.message());
        return;
    }
    // Several listed rows can bear the same order number; all of them leave the list, not just the
    // current one.
    MemTableEh3->removeWhere(QStringLiteral("tid"), tid);
}

// Moves the current order back to the working database. As in N32Click, the order number and key
// are taken from the list, but no question is asked first.
void TransferSlice::N33Click()
{
    const int rec = HistoryRecNo();
    if (rec == 0) {
        vt::ui::showMessage(QStringLiteral("请先查询并选择历史订单！"));
        return;
    }
    const QString tid = MemTableEh3->value(rec - 1, QStringLiteral("tid")).toString();
    const QVariant key = MemTableEh3->value(rec - 1, QStringLiteral("rowkey"));
    ReturnResult r = ReturnResult::Returned;
    try {
        // Runs on the working connection and is given the history by its path, as both files take
        // part in the move.
        r = returnHistoryOrder(ADOConnection2, vt::store::historyDatabasePath(ProgramFolder, ServerName()), tid, key);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("撤回订单失败，历史订单和订单处理均未改变。\n") + e.message());
        return;
    }
    // Both refusals return before the list is touched; the rows leave it after a real return.
    if (r == ReturnResult::AlreadyPresent) {
        vt::ui::showMessage(QStringLiteral("该订单已在订单处理中，未撤回！"));
        return;
    }
    if (r == ReturnResult::NotFound) {
        vt::ui::showMessage(historyRowRefusal(tid, key));
        return;
    }
    MemTableEh3->removeWhere(QStringLiteral("tid"), tid);
}

// Compacts the history file, which needs every hold of this program on it released first. The
// steps run in a fixed order: stop the workers, close the queries, close the connection, detach
// the file from the working connection, compact, then open everything needed again.
void TransferSlice::SpeedButton73Click()
{
    if (vt::ui::messageBox(QStringLiteral("仅用于因非正常退出造成的查询异常时进行数据优化处理，是否继续？"),
                           QStringLiteral("提示"), vt::ui::Buttons::YesNo, vt::ui::Icon::Question)
        != vt::ui::Yes)
        return;
    // The width is given for 96 pixels per inch and grows with the screen: at 144 it is 75.
    if (Form30)
        Form30->ShowWait(QStringLiteral("正在处理，请稍等..."), vt::ui::screenPpi() * 50 / 96);
    // A pass interrupted here becomes due again and runs with the next 查询.
    StopTransferWorkers();
    // The path and the state of the goods query are noted before closing, to restore both
    // afterwards.
    const QString path = ADOConnection1.path();
    const bool goodsOpen = ADOQuery4.active();
    ADOQuery4.close();
    ADOQuery5.close();
    ADOConnection1.close();
    // The working connection may have the history attached, which keeps the file open even after
    // ADOConnection1 is closed.
    ADOConnection2.detachAll();
    const bool ok = compactHistoryDatabase(path);
    QString err;
    // Opened again whether or not the compaction worked, since the page's commands depend on this
    // connection.
    const bool reopened = ADOConnection1.open(path, &err);
    if (reopened && goodsOpen) {
        try {
            // A failure here leaves the goods query closed and is not reported; the history itself
            // is open again by then.
            ADOQuery4.open();
        } catch (const vt::db::DbError&) {
        }
    }
    if (Form30)
        Form30->hide();
    // Checked before the outcome of the compaction: without an open history the page cannot go on,
    // so this message takes the place of the other.
    if (!reopened) {
        vt::ui::showError(QStringLiteral("历史订单数据库无法重新打开，请重新启动软件！\n") + err);
        return;
    }
    if (!ok)
        vt::ui::showMessage(QStringLiteral("未能成功，数据文件正被其它程序使用或已损坏！"));
}

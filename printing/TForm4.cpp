/*
 * Shows the delivery-note templates in a grid and starts design, preview, restore or the change of
 * default for the current one. ADOQuery1 holds the current record, counted from 1, and the button
 * handlers work on that record rather than on the grid's selection. Grid and list follow each
 * other: a new grid row moves the list, and a move of the list calls SyncGrid, with syncing_
 * stopping the echo. The list starts closed, so OpenAtDefault has to run before the buttons have a
 * row to work on.
 */
#include "printing/TForm4.h"
#include "platform/ui/Session.h"
#include "printing/PrintingSlice.h"
#include "platform/ui/TitleBar.h"
#include "printing/TemplateDesign.h"
#include "printing/TemplateFiles.h"
#include "printing/TemplateList.h"
#include "printing/TemplateRows.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TForm4* Form4 = nullptr;

using namespace vt::printing;

namespace {
QToolButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(vt::ui::scaled(64));
    return b;
}
} // namespace

TForm4::TForm4(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName("Form4");
    setWindowTitle(QStringLiteral("发货单模版"));
    ADOQuery1 = new TemplateList(*this, this);
    ADOQuery1->setObjectName("ADOQuery1");
    // The order of the columns matters: section 0 is the one stretched below, and
    // DBGridEh2CellClick takes column 1 to be 默认.
    ADOQuery1->setColumns({{QStringLiteral("name"), QStringLiteral("发货单模版名称")}, {QStringLiteral("默认"), QStringLiteral("默认")}});

    Image1 = new QLabel(QStringLiteral("发货单模版"));
    Image1->setObjectName("Image1");
    const vt::ui::TitleBar title = vt::ui::makeTitleBar(this, vt::ui::scaled(30), Image1);
    SpeedButton11 = title.close;
    SpeedButton11->setObjectName("SpeedButton11");
    vt::ui::dragWindowBy(title.bar, this);
    // The caption label lies on the bar and gets its own mouse events, so it needs its own drag
    // handling.
    vt::ui::dragWindowBy(Image1, this);

    DBGridEh2 = new QTableView(this);
    DBGridEh2->setObjectName("DBGridEh2");
    DBGridEh2->setModel(ADOQuery1);
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh2->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh2->verticalHeader()->hide();
    DBGridEh2->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    SpeedButton6 = button(QStringLiteral("编辑"), "SpeedButton6", this);
    SpeedButton1 = button(QStringLiteral("预览"), "SpeedButton1", this);
    SpeedButton2 = button(QStringLiteral("恢复"), "SpeedButton2", this);
    SpeedButton3 = button(QStringLiteral("设为默认"), "SpeedButton3", this);
    SpeedButton4 = button(QStringLiteral("确定"), "SpeedButton4", this);
    SpeedButton5 = button(QStringLiteral("取消"), "SpeedButton5", this);

    auto* side = new QVBoxLayout;
    for (QToolButton* b : {SpeedButton6, SpeedButton1, SpeedButton2, SpeedButton3})
        side->addWidget(b);
    side->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(DBGridEh2, 1);
    columns->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(SpeedButton4);
    bottom->addWidget(SpeedButton5);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(vt::ui::scaled(10), vt::ui::scaled(8), vt::ui::scaled(10), vt::ui::scaled(10));
    body->addLayout(columns, 1);
    body->addLayout(bottom);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(title.bar);
    outer->addLayout(body, 1);
    resize(vt::ui::scaled(380), vt::ui::scaled(300));

    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection to the earlier one would be lost. Grid rows count from 0 and records from 1, so
    // row 0 moves the list to record 1.
    connect(DBGridEh2->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (!syncing_ && i.isValid())
            ADOQuery1->moveTo(i.row() + 1);
    });
    connect(DBGridEh2, &QTableView::clicked, this, [this](const QModelIndex& i) { DBGridEh2CellClick(i.column()); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    // 确定, 取消 and the title's close button all just hide the window. A new default is written as
    // soon as it is chosen, so there is nothing left to save or undo here.
    for (QToolButton* b : {SpeedButton4, SpeedButton5, SpeedButton11})
        connect(b, &QToolButton::clicked, this, &QWidget::hide);
    vt::ui::pressOnEscape(this, SpeedButton5);
}

TForm4::~TForm4()
{
    if (Form4 == this)
        Form4 = nullptr;
}

// Selects the grid row of the list's current record, for example record 3 at row 2. While syncing_
// is set, the currentRowChanged handler ignores the change and does not move the list again. With
// no current record the selection stays as it is.
void TForm4::SyncGrid()
{
    syncing_ = true;
    if (ADOQuery1->recNo() > 0)
        DBGridEh2->setCurrentIndex(ADOQuery1->index(ADOQuery1->recNo() - 1, 0));
    syncing_ = false;
}

bool TForm4::OpenAtDefault()
{
    // A list that is already open is not read again; the call then only moves it back to the
    // default row.
    if (!ADOQuery1->active()) {
        try {
            ADOQuery1->open(&printingSlice()->ADOConnection2, deliveryListSql());
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
            return false;
        }
    }
    ADOQuery1->locate(QStringLiteral("默认"), true);
    return true;
}

void TForm4::SpeedButton6Click()
{
    if (ADOQuery1->recNo() < 1)
        return;
    // The restore copy is requested before the design task starts, since the template may be
    // changed once that task runs.
    makeRestoreCopy(printingSlice()->ProgramFolder, ADOQuery1->asString(QStringLiteral("id")));
    runTemplateTask(24, ADOQuery1->asString(QStringLiteral("id")), ADOQuery1->asString(QStringLiteral("name")), 0);
}

void TForm4::SpeedButton1Click()
{
    // A preview needs a current order to fill the template, so id 0 ends here with a request to
    // enter an order first.
    if (printingSlice()->orders().currentId() == 0) {
        vt::ui::showMessage(QStringLiteral("请先录入订单！"));
        return;
    }
    if (ADOQuery1->recNo() < 1)
        return;
    runTemplateTask(25, ADOQuery1->asString(QStringLiteral("id")), ADOQuery1->asString(QStringLiteral("name")), 0);
}

void TForm4::SpeedButton2Click()
{
    restoreCurrentTemplate(*ADOQuery1);
}

// Makes the current template the default. If 1 was the default and record 3 is current, the update
// clears the flag on the whole group, the reload brings the cleared flags into the list, and
// record 3 is then set and written. The row is found again by record number, so the reload must
// return the rows in the same order.
void TForm4::SpeedButton3Click()
{
    const int rec = ADOQuery1->recNo();
    if (rec < 1)
        return;
    // Clearing the old default and setting the new one commit together, so the group never
    // ends up with none or two.
    vt::db::Connection& db = printingSlice()->ADOConnection2;
    try {
        vt::db::Transaction t(db);
        db.exec(QStringLiteral("update report set 默认=false where (group='发货单')"));
        // Without this reload the list would still hold the old flags from before the direct
        // update.
        ADOQuery1->reload();
        ADOQuery1->moveTo(rec);
        ADOQuery1->setValue(QStringLiteral("默认"), true);
        ADOQuery1->applyUpdates();
        t.commit();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("默认发货单设置失败：") + e.message());
        // The transaction object is already gone when this handler runs, so the reload reads the
        // table without the uncommitted changes. A second failure is swallowed because the user
        // has just been told of the first.
        try {
            ADOQuery1->reload();
        } catch (const vt::db::DbError&) {
        }
        ADOQuery1->moveTo(rec);
    }
}

// A click on the 默认 cell acts like 设为默认. The press has already changed the grid's current row, and
// with it the list's record, before clicked arrives on release, so the default goes to the clicked
// row. Clicks on the name column only select.
void TForm4::DBGridEh2CellClick(int column)
{
    if (column == 1)
        SpeedButton3Click();
}

/*
 * Runs the courier tab strip above the order list, the template buttons beside it and the entry of
 * waybill numbers. A tab's caption is a template name: a click looks it up in Templates, makes
 * that template current and moves Form2 to it, and the number commands then work from the current
 * template. BuildOrderPageParts creates the widgets, and other methods test for them and for the
 * template windows before use. Typing numbers by hand is a mode kept in ManualNumberEntry, while
 * N4Click takes the next number from the template and stores it with the order in one transaction.
 */
#include "printing/PrintingSlice.h"
#include "platform/ui/Session.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/Rights.h"
#include "orderlist/Settings.h"
#include "printing/TForm2.h"
#include "printing/TForm4.h"
#include "printing/TemplateList.h"
#include "printing/TemplateRows.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using vt::orderlist::Right;

// Makes two inserts at the front, so the later one leads. With componentPrints the thermal
// template goes in first and its variant second; without it the variant goes in first and the
// thermal template second. If no variant exists, both calls name the thermal template.
void PrintingSlice::PutGrantedCarrierFirst(const QString& carrier, bool componentPrints)
{
    vt::printing::TemplateCatalog& list = Templates;
    if (!Form2 || !list.active())
        return;
    // The catalogue stands on the carrier's thermal template; without one it stays where it was.
    QString thermal;
    // The first match in list order wins when a carrier has several thermal templates.
    for (const QString& id : list.ids())
        if (list.thermal(id) && list.value(id, QStringLiteral("gname")).toString() == carrier) {
            thermal = id;
            break;
        }
    if (thermal.isEmpty())
        return;
    list.setCurrentId(thermal);

    const QString name = list.value(thermal, QStringLiteral("name")).toString();
    const QString variant = name + QStringLiteral("-菜鸟");
    const QString variantId = list.idWhere(QStringLiteral("name"), variant);
    // The || binds tighter than ?:, so the thermal template is taken when the component prints or
    // when there is no variant.
    const QString first = componentPrints || variantId.isEmpty() ? thermal : variantId;
    bool inserted = Form2->InsertCommonTabFirst(list.value(first, QStringLiteral("name")).toString());

    QString second = list.idWhere(QStringLiteral("name"), componentPrints ? variant : name);
    if (second.isEmpty())
        second = thermal;
    // The call stands to the left of || so that it runs even when the first insert already
    // returned true; swapped round, the second tab would be skipped.
    inserted = Form2->InsertCommonTabFirst(list.value(second, QStringLiteral("name")).toString()) || inserted;

    if (inserted) {
        Form2->Renumber();
        // Changed is cleared only once applyUpdates has gone through. After a DbError the seller
        // is told, Changed stays as it was, and the tabs below are still rebuilt from Form2's
        // list.
        try {
            list.list()->applyUpdates();
            Form2->Changed = 0;
            if (Form2->ADOQuery1.active())
                Form2->ADOQuery1.requery();
        } catch (const vt::db::DbError& e) {
            vt::ui::showMessage(QStringLiteral("模版顺序保存失败！\n") + e.message());
        }
        list.setCurrentId(thermal);
        // The main window's courier tabs, sized to their rows plus 30, and their copy.
        SetCourierTabs(Form2->CommonTemplates());
    } else {
        list.setCurrentId(second);
    }
    // Both branches may have moved the list's current template, so Form2's query has to be brought
    // to it afterwards.
    Form2->MoveQueryToList();
}

int PrintingSlice::AutoNumberOnPreview() const { return f2ck2; }
void PrintingSlice::SetAutoNumberOnPreview(int v) { f2ck2 = v; }

void PrintingSlice::BuildOrderPageParts()
{
    // TabControl1 stands for the whole group: while it exists, none of these widgets is made
    // again. As a QPointer it turns null when the tab bar is destroyed, and the next call then
    // builds the group anew.
    if (!TabControl1) {
        ScrollBox1 = new QScrollArea;
        ScrollBox1->setObjectName("ScrollBox1");
        ScrollBox1->setWidgetResizable(true);
        ScrollBox1->setFrameShape(QFrame::NoFrame);
        ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        TabControl1 = new QTabBar;
        TabControl1->setObjectName("TabControl1");
        TabControl1->setExpanding(false);
        TabControl1->setDrawBase(false);
        TabControl1->setFocusPolicy(Qt::NoFocus);
        TabControl1->setStyleSheet(QStringLiteral(
            "QTabBar::tab { border: 1px solid #9bb6d6; background: #ffffff; padding: 3px 10px; margin: 1px; }"
            "QTabBar::tab:selected { background: #cfe3fb; font-weight: bold; }"));
        auto* holder = new QWidget;
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->addWidget(TabControl1);
        holderLayout->addStretch(1);
        ScrollBox1->setWidget(holder);
        auto tool = [](const QString& text, const char* name, const QString& tip) {
            auto* b = new QToolButton;
            b->setText(text);
            b->setObjectName(QString::fromLatin1(name));
            b->setToolTip(tip);
            return b;
        };
        SpeedButton6 = tool(QStringLiteral("快递单设置"), "SpeedButton6", QString());
        SpeedButton15 = tool(QStringLiteral("✎"), "SpeedButton15", QStringLiteral("编辑添加"));
        SpeedButton20 = tool(QStringLiteral("发货单设置"), "SpeedButton20", QString());
        // tabBarClicked also fires for the tab already selected, so clicking it again reselects
        // its template. It reports -1 for a click beside the tabs. The index is set by hand
        // because TabControl1Change reads currentIndex, and the signal can arrive before the bar
        // has moved it.
        QObject::connect(TabControl1, &QTabBar::tabBarClicked, MainWindow, [this](int i) {
            if (i < 0)
                return;
            TabControl1->setCurrentIndex(i);
            TabControl1Change();
        });
        QObject::connect(SpeedButton6, &QToolButton::clicked, MainWindow, [this] { SpeedButton6Click(); });
        QObject::connect(SpeedButton15, &QToolButton::clicked, MainWindow, [this] { SpeedButton15Click(); });
        QObject::connect(SpeedButton20, &QToolButton::clicked, MainWindow, [this] { SpeedButton20Click(); });

        SpeedButton8 = tool(QStringLiteral("快递单预览"), "SpeedButton8", QString());
        SpeedButton5 = tool(QStringLiteral("快递单打印"), "SpeedButton5", QString());
        SpeedButton14 = tool(QStringLiteral("发货单预览"), "SpeedButton14", QStringLiteral("左键单击预览，右键编辑"));
        SpeedButton13 = tool(QStringLiteral("发货单打印"), "SpeedButton13", QString());
        SpeedButton14->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(SpeedButton8, &QToolButton::clicked, MainWindow, [this] { SpeedButton8Click(); });
        QObject::connect(SpeedButton5, &QToolButton::clicked, MainWindow, [this] { SpeedButton5Click(); });
        QObject::connect(SpeedButton14, &QToolButton::clicked, MainWindow, [this] { SpeedButton14Click(); });
        QObject::connect(SpeedButton14, &QWidget::customContextMenuRequested, MainWindow,
                         [this] { SpeedButton14MouseDown(true); });
        QObject::connect(SpeedButton13, &QToolButton::clicked, MainWindow, [this] { SpeedButton13Click(); });
        // No layout takes this bar, so it gets MainWindow as its parent and stays hidden.
        TabControl3 = new QTabBar(MainWindow);
        TabControl3->setObjectName("TabControl3");
        TabControl3->hide();
        SpeedButton23 = tool(QStringLiteral("备货单"), "SpeedButton23", QString());
        QObject::connect(SpeedButton23, &QToolButton::clicked, MainWindow, [this] { SpeedButton23Click(); });
    }
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("常用快递模版：")));
    row->addWidget(ScrollBox1, 1);
    row->addWidget(SpeedButton15);
    row->addWidget(SpeedButton6);
    row->addWidget(SpeedButton20);
    row->addSpacing(vt::ui::scaled(8));
    for (QToolButton* b : {SpeedButton8.data(), SpeedButton5.data(), SpeedButton14.data(), SpeedButton13.data(), SpeedButton23.data()})
        row->addWidget(b);
    // Under the filter bar and the tab rows, above the grid bar.
    OrderPageLayout->insertLayout(qMin(2, OrderPageLayout->count()), row);
    SizeCourierStrip();

    // Number entry from the order menu.
    if (QAction* a = N18)
        QObject::connect(a, &QAction::triggered, MainWindow, [this] { N18Click(); });
    if (QAction* a = N21)
        QObject::connect(a, &QAction::triggered, MainWindow, [this] { N21Click(); });
    BuildNumberMenu();
}

// Includes hidden tabs, unlike CourierCaptions, so positions in the two lists can differ.
QStringList PrintingSlice::CourierTabs() const
{
    QStringList l;
    if (TabControl1)
        for (int i = 0; i < TabControl1->count(); ++i)
            l << TabControl1->tabText(i);
    return l;
}

QStringList PrintingSlice::CourierCaptions() const
{
    QStringList captions;
    if (TabControl1)
        for (int i = 0; i < TabControl1->count(); ++i)
            if (TabControl1->isTabVisible(i))
                captions << TabControl1->tabText(i);
    return captions;
}

// Empty when there is no bar, no selection or the selected tab is hidden. N4Click relies on this
// to leave the order's courier unchanged.
QString PrintingSlice::SelectedCourierCaption() const
{
    if (!TabControl1)
        return QString();
    const int i = TabControl1->currentIndex();
    return i >= 0 && TabControl1->isTabVisible(i) ? TabControl1->tabText(i) : QString();
}

// A setting whose control does not exist is left in e as the caller passed it.
void PrintingSlice::PrintingExitSettings(vt::orderlist::ExitSettings& e) const
{
    if (TabControl1)
        e.courierTabs = CourierCaptions();
    if (Form2 && Form2->UpDown1)
        e.upd = Form2->UpDown1->value();
}

// Keeps the selection by caption, not by position: with B selected in A, B, C, the new list C, B
// selects index 1, while a list without B falls back to index 0. TabControl1Change is not called,
// so the current template does not follow such a fallback by itself.
void PrintingSlice::SetCourierTabs(const QStringList& captions)
{
    if (!TabControl1)
        return;
    const QString selected = TabControl1->currentIndex() >= 0 ? TabControl1->tabText(TabControl1->currentIndex()) : QString();
    // Removing and adding tabs moves the current index; with signals blocked, no listener sees the
    // half-built strip.
    const QSignalBlocker block(TabControl1.data());
    while (TabControl1->count() > 0)
        TabControl1->removeTab(0);
    for (const QString& c : captions)
        TabControl1->addTab(c);
    const int keep = captions.indexOf(selected);
    if (TabControl1->count() > 0)
        TabControl1->setCurrentIndex(keep >= 0 ? keep : 0);
    SizeCourierStrip();
    // Must come after SizeCourierStrip, which fixes the height of ScrollBox1; the copy takes its
    // own height from that box's maximum.
    if (TabControl3) {
        const QSignalBlocker copyBlock(TabControl3.data());
        while (TabControl3->count() > 0)
            TabControl3->removeTab(0);
        for (const QString& c : captions)
            TabControl3->addTab(c);
        TabControl3->setCurrentIndex(TabControl1->currentIndex());
        TabControl3->setFixedHeight(ScrollBox1 ? ScrollBox1->maximumHeight() : TabControl1->minimumHeight());
    }
}

void PrintingSlice::SizeCourierStrip()
{
    if (!ScrollBox1)
        return;
    // One row of tabs, 23 pixels, plus 30 for the box.
    const int rows = TabControl1 && TabControl1->count() > 0 ? 1 : 0;
    // Takes the larger of the bar's own height hint and the scaled row, then adds 4. A hint of 28
    // against a row of 23 makes the box 32 high.
    ScrollBox1->setFixedHeight(qMax(TabControl1 ? TabControl1->sizeHint().height() : 0, vt::ui::scaled(23 * rows)) + 4);
    TabControl1->setMinimumHeight(vt::ui::scaled(23 * rows));
    ScrollBox1->verticalScrollBar()->setValue(0);
}

// Works from the bar's current index, so code that calls it must select the tab first. A caption
// that names no template ends the command before the number entry or Form2 is touched.
void PrintingSlice::TabControl1Change()
{
    if (!TabControl1 || TabControl1->count() == 0 || TabControl1->currentIndex() < 0 || !Form2)
        return;
    const QString caption = TabControl1->tabText(TabControl1->currentIndex());
    const QString id = Templates.idWhere(QStringLiteral("name"), caption);
    if (!Templates.setCurrentId(id))
        return;
    if (Templates.thermal(id)) {
        // Numbers of a thermal template may not be typed (N5Click refuses them), so choosing one
        // ends an entry in progress and locks the grid. Other templates leave the entry mode as it
        // is.
        ManualNumberEntry = 0;
        SetGridReadOnly(true);
        const QString shopType = ADOTable1.active() ? ADOTable1.asString(QStringLiteral("type")) : QString();
        // The shop type is empty while ADOTable1 is closed. The present kind is passed in along
        // with the template's numbo, and the answer replaces it.
        WaybillApiKind = vt::printing::waybillApiKind(true, Templates.value(id, QStringLiteral("numbo")).toString(), shopType,
                                                             WaybillApiKind);
    }
    Form2->Edit1->setText(caption);
    Form2->MoveQueryToList();
}

// Form2 is brought to the list's current template before it is shown, even when no tab is
// selected.
void PrintingSlice::SpeedButton6Click()
{
    if (!vt::orderlist::checkRight(Right::mbedit) || !Form2)
        return;
    if (TabControl1 && TabControl1->currentIndex() >= 0) {
        const QString caption = TabControl1->tabText(TabControl1->currentIndex());
        Templates.setCurrentId(Templates.idWhere(QStringLiteral("name"), caption));
        Form2->Edit1->setText(caption);
    }
    Form2->MoveQueryToList();
    Form2->show();
    Form2->raise();
}

// Differs from SpeedButton6Click in that Form2's text and query move only when the caption names a
// template; otherwise the window opens where it last stood.
void PrintingSlice::SpeedButton15Click()
{
    if (!vt::orderlist::checkRight(Right::mbedit) || !Form2)
        return;
    if (TabControl1 && TabControl1->count() > 0 && TabControl1->currentIndex() >= 0) {
        const QString caption = TabControl1->tabText(TabControl1->currentIndex());
        if (Templates.setCurrentId(Templates.idWhere(QStringLiteral("name"), caption))) {
            Form2->Edit1->setText(caption);
            Form2->MoveQueryToList();
        }
    }
    Form2->show();
    Form2->raise();
}

void PrintingSlice::SpeedButton20Click()
{
    if (!vt::orderlist::checkRight(Right::mbedit) || !Form4)
        return;
    if (!Form4->OpenAtDefault())
        return;
    Form4->show();
    Form4->raise();
}

// The default note must open first. The SpeedButton6 pressed here belongs to Form4, not to the
// main window's button of the same name, and Form4 itself is not shown by this method.
void PrintingSlice::SpeedButton14MouseDown(bool rightButton)
{
    if (!rightButton || !Form4)
        return;
    if (Form4->OpenAtDefault())
        Form4->SpeedButton6->click();
}

QString PrintingSlice::HeadOrderIdText() const
{
    return QString::number(CurrentOrderHead());
}

// A refusal returns before ManualNumberEntry is changed, so N18Click reads that field afterwards
// to learn whether entry is on.
void PrintingSlice::N5Click()
{
    if (Templates.currentThermal()) {
        vt::ui::showMessage(QStringLiteral("电子面单单号不可修改！"));
        return;
    }
    if (!odedit())
        return;
    ManualNumberEntry = 1;
    SetGridReadOnly(false);
    // Columns 1 to 7 and 9 to 20 stay read-only: the tick column, the number and the last
    // columns can be edited; only the number is written to the order table.
    for (int c = 1; c <= 20; ++c)
        SetGridColumnReadOnly(c, c != 8);
    // A secondary row of a merged order keeps the grid read-only.
    MemTableEh1AfterScroll();
}

// Locks the grid as a whole. The column flags set by N5Click stay behind, and the next entry sets
// them again.
void PrintingSlice::N6Click()
{
    ManualNumberEntry = 0;
    SetGridReadOnly(true);
}

void PrintingSlice::N18Click()
{
    QTableView* grid = DBGridEh1;
    grid->setFocus();
    // The grid is moved to the number cell before N5Click, because that call ends in
    // MemTableEh1AfterScroll, which settles the read-only state for the row then current.
    const int rec = GridRowOf(orders().currentId());
    const bool column = MoveGridToCell(rec, QStringLiteral("快递单号"));
    N5Click();
    // The Enter key press of the original reaches the grid once the entry is on: open the editor.
    if (ManualNumberEntry == 1 && rec > 0 && column && grid->isVisible())
        grid->edit(grid->currentIndex());
}

// Hands the current order the number after the template's numbo. Everything that can refuse
// without the database, such as the right, the template or a missing order, is tested first, and
// the number is worked out before any write. The copies in memory follow only after the commit.
void PrintingSlice::N4Click()
{
    if (!odedit() || !Form2)
        return;
    const QString templateId = Templates.currentId();
    // Any group other than 多打 goes to the electronic command, including the empty text of a
    // template without a group.
    if (Templates.value(templateId, QStringLiteral("group")).toString() != QStringLiteral("多打")) {
        ElectronicNumberCommand();
        return;
    }
    const QString numbo = Templates.value(templateId, QStringLiteral("numbo")).toString();
    if (numbo.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("该类型面单未曾打印，普通面单只能从历史单号中自动获取！"));
        return;
    }
    if (orders().currentId() == 0)
        return;
    // The current order by its key: a further line of a merged order stands for its head.
    const qint64 order = orders().headOf(orders().currentId());
    if (order == 0) {
        vt::ui::showMessage(vt::orderlist::noCurrentOrderMessage());
        return;
    }
    bool ok = false;
    const QString number = vt::printing::nextWaybillNumber(numbo, 1, &ok);
    if (!ok) {
        // Shows only the last eight characters of numbo: "AB1234567890" is reported as "34567890".
        vt::ui::showError(QStringLiteral("\"%1\" is not a valid integer value").arg(numbo.right(8)));
        return;
    }
    // The same pairs feed the update, the order list and the grid, so all three receive the same
    // number and courier.
    QList<QPair<QString, QVariant>> values{{QStringLiteral("快递单号"), number}};
    // Without a selected courier tab the number is still stored and the carrier stays as it was.
    if (const QString courier = SelectedCourierCaption(); !courier.isEmpty())
        values.append({QStringLiteral("快递"), courier});
    // The template's numbo moves on with the number handed out, in the list and in report, so the
    // next order never gets the same number. Both are written in one transaction, and only while
    // the order has the shape, number and courier the list shows.
    try {
        const auto shown = vt::orderlist::OrderTargets::listed(ADOConnection2, orders(), {order},
                                                               {QStringLiteral("快递单号"), QStringLiteral("快递")});
        if (shown.isEmpty()) {
            // Only tid is filled in, taken from the list, so the refusal can name an order that
            // could not be read.
            vt::orderlist::OrderTarget gone;
            gone.tid = orders().valueOf(order, QStringLiteral("tid")).toString();
            vt::ui::showMessage(vt::orderlist::OrderTargets::refusal(gone, vt::orderlist::OrderTargets::State::Gone));
            return;
        }
        // An exception from here on leaves the block before t.commit(), and both handlers return
        // before the template's numbo in memory moves. The next attempt therefore starts from the
        // same numbo.
        vt::db::Transaction t(ADOConnection2);
        shown.requireSame(ADOConnection2);
        // The group condition keeps a template of the same name in another group out of the
        // update.
        ADOConnection2.exec(QStringLiteral("update report set numbo=:n where name=:name and group='多打'"),
                            {{":n", number}, {":name", Templates.value(templateId, QStringLiteral("name"))}});
        QStringList sets;
        vt::db::Params params{{QStringLiteral(":id"), order}};
        // Builds "快递单号=:v0", and with a courier tab selected also "快递=:v1"; the column names are
        // fixed texts and the values are bound.
        for (int i = 0; i < values.size(); ++i) {
            sets << values[i].first + QStringLiteral("=:v%1").arg(i);
            params.append({QStringLiteral(":v%1").arg(i), values[i].second});
        }
        ADOConnection2.exec(QStringLiteral("update shou set ") + sets.join(u',') + QStringLiteral(" where id=:id"), params);
        t.commit();
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.message());
        return;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("保存快递单号失败。\n") + e.message());
        return;
    }
    Templates.setStoredValue(templateId, QStringLiteral("numbo"), number);
    // The number is already committed here, so a DbError while showing it does not fail the
    // command, and the grid cells below are still filled.
    try {
        orders().showValues(order, values);
    } catch (const vt::db::DbError&) {
    }
    SetGridValues(GridRowOf(order), values);
}

// The cast gives nullptr both when storeSlice() returns null and when its object is not a
// PrintingSlice, so callers must test the result.
PrintingSlice* printingSlice()
{
    return dynamic_cast<PrintingSlice*>(storeSlice());
}

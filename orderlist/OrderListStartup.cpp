// Start-up and exit work of the order list: the settings file and the default list.
#include "platform/ui/Session.h"
#include "orderlist/SettingsSlice.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderListClauses.h"
#include "orderlist/OrderPageWidgets.h"
#include "orderlist/Settings.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "orderlist/SettingsPage.h"
#include "platform/ui/OwnControls.h"
#include "platform/ui/RunAside.h"
#include "platform/db/Dataset.h"
#include <QApplication>
#include <QThread>

#include <algorithm>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QTableView>

using namespace vt::orderlist;

QString SettingsSlice::ServerName() const { return Edit21 ? Edit21->text() : QString(); }

void SettingsSlice::ReadStartupSettings()
{
    const StartupSettings s = readStartupSettings(settingsPath(ProgramFolder), vt::ui::screenPpi(),
                                                  MemTableEh1 ? MemTableEh1->columnCount() : 24);
    icsv = s.icsv;
    f10rd = s.f10rd;
    f10ck2 = s.f10ck2;
    f10ck3 = s.f10ck3;
    f10m1 = s.f10m1;
    f20rd = s.f20rd;
    f2ck2 = s.f2ck2;
    f29ck1 = s.f29ck1;
    ShipPromptLinked = 0;
    CheckBox48->setChecked(s.f1ck48 == 1);
    List->setTimeOrder(s.tmod);
    GridRowHeight = s.rowHeight;
    DBGridEh1->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    HistoryRowHeight(GridRowHeight);
    // The keep-days box holds 1 to 99 (an edited settings file may say otherwise).
    Edit20->setText(QString::number(std::clamp(s.keepDays, 1, 99)));
    CheckBox47->setChecked(s.jid == 1);
    for (int i = 0; i < s.columnWidths.size(); ++i)
        if (s.columnWidths[i] > 0)
            DBGridEh1->setColumnWidth(i, s.columnWidths[i]);
    Edit21->setText(s.serverName);
}

void SettingsSlice::WriteExitSettings()
{
    ExitSettings e;
    if (RadioGroup1)
        e.radiog = RadioGroup1->itemIndex() + 1;
    auto items = [](const QComboBox* c) -> std::optional<QStringList> {
        if (!c)
            return std::nullopt;
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };
    e.provinceLists = items(ComboBox10);
    e.areaLists = items(ComboBox22);
    // Keep days that are not a number leave the stored value alone (0 would purge every archived order).
    bool daysOk = false;
    const int days = Edit20->text().trimmed().toInt(&daysOk);
    if (daysOk)
        e.keepDays = days;
    e.icsv = icsv;
    e.f10rd = f10rd;
    e.f10ck2 = f10ck2;
    e.f10ck3 = f10ck3;
    e.f10m1 = f10m1;
    e.f2ck2 = f2ck2;
    e.tmod = List->condition().timeOrder();
    // The save format comes from the custom-export window when it exists, else from the mirror.
    e.f20rd = f20rd;
    e.rowHeight = DBGridEh1->verticalHeader()->defaultSectionSize();
    e.columnWidths = GridColumnWidths();
    e.jid = CheckBox47->isChecked() ? 1 : 0;
    PrintingExitSettings(e);
    TransferExitSettings(e);
    // A refused write ends the writing at the failing key and is shown; it never escapes the
    // close handler.
    ExitSettingsFailed = false;
    try {
        vt::text::IniFile ini(settingsPath(ProgramFolder));
        writeExitSettings(ini, e);
        ExitSettingsTail();
    } catch (const vt::text::IniFileError& err) {
        ExitSettingsFailed = true;
        vt::ui::showError(QStringLiteral("程序设置无法保存到 vsxut.dba，本次的窗口和列表设置未能保留。\n\n详细信息：%1")
                              .arg(err.message()));
    }
}

void OrderListSlice::OpenDefaultOrderList()
{
    const int timeOrder = List->condition().timeOrder();
    List->setSort(sortClause(timeOrder != 0 ? Sort::TimeAsc : Sort::TimeDesc));
    TimeMarker = timeOrder != 0 ? 1 : 2;
    DBGridEh1->horizontalHeader()->viewport()->update();
    {
        const QSignalBlocker block(ComboBox5);
        ComboBox5->setCurrentIndex(0);
    }
    SetTimeColumn(ComboBox5->currentText());
    List->setStatus(statusClause(QStringLiteral("等待发货")));
    List->setTime(BuildTimeClause(QStringLiteral("pay_time")));
    List->setTab(statusTabClause(1));
    List->clearFieldFilter();
    TabControl2->setCurrentIndex(1);
    setTabNone(TabControl5);
    // Start-up set the pickers; that is no change of the user's filter.
    FilterChanged = 0;
    FullRequestPending = 0;
    const QString statement = List->condition().statement();
    StopOrderListLoad();
    // The grid shows these rows at the first OpenGridTable, not as they replace the list's.
    OrderListJustOpened = true;
    List->setStatement(statement);
    // The rows are read off the window's thread while the start waits for them.
    bool read = false;
    if (qApp && QThread::currentThread() == qApp->thread() && WorkingFileFree()) {
        const QString path = ADOConnection2.path();
        const vt::db::Params params = List->condition().params();
        vt::db::Dataset rows;
        try {
            vt::ui::runAside([&] {
                // The connection is this thread's alone and made for this one read: no lock on
                // each value read, and SQLite's default page cache, as for every list read.
                vt::db::Connection c;
                c.setOneThread(true);
                QString why;
                if (!c.open(path, &why))
                    throw vt::db::DbError(QStringLiteral("打开订单数据库失败。"), why);
                const vt::db::DefaultPageCache cache(c);
                vt::db::Dataset q(&c);
                q.setSql(statement);
                for (const auto& p : params)
                    q.setParam(p.first, p.second);
                q.open();
                rows.swapRows(q);
            });
            List->replaceRows(rows, params);
            read = ADOQuery1.active();
        } catch (const vt::db::DbError&) {
            // read again below, where a failure is the start's
        }
    }
    if (!read) {
        try {
            List->readHere(statement, List->condition().params());
        } catch (...) {
            OrderListJustOpened = false;
            throw;
        }
    }
    List->setShown(List->condition().condition(), List->condition().sortClause());
}

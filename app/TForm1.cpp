#include "app/TForm1.h"
#include "app/Startup.h"
#include <QDir>
#include <cstdio>
#include "platform/ui/RunAside.h"
#include "platform/ui/Session.h"
#include "orderlist/Relay.h"
#include "download/TForm9.h"
#include "editing/TForm8.h"
#include "platform/browser/Browser.h"
#include "printing/TForm2.h"
#include "waybill/PeerWait.h"
#include "waybill/TForm12.h"
#include "waybill/TForm29.h"
#include "app/ProgramUpdateWindow.h"
#include "orderlist/DetailsFetches.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/PictureCache.h"
#include "transfer/FileWork.h"
#include "transfer/HistoryCommands.h"
#include "transfer/TForm18.h"
#include "orderlist/OrderPageWidgets.h"
#include "orderlist/TForm22.h"
#include "orderlist/Settings.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/db/JetSql.h"
#include "store/DatabaseFiles.h"
#include "store/Schema.h"
#include "platform/ui/WindowFit.h"
#include "platform/text/Clock.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

TForm1* Form1 = nullptr;

namespace {

const QString kMissingFile = QStringLiteral("文件缺失，请重新安装程序！");

// The missing file named with the folder it was looked for in, also on the terminal: started
// without VANTREL_HOME the program looks in its own folder, where a build keeps no data.
QString missingFileMessage(const QString& folder, const QString& file)
{
    const QString where = QDir::toNativeSeparators(folder);
    std::fprintf(stderr, "Corvane: %s\n",
                 QStringLiteral("程序文件夹 %1 中没有 %2（可用环境变量 VANTREL_HOME 指定程序文件夹）")
                     .arg(where, file).toLocal8Bit().constData());
    return kMissingFile + QStringLiteral("\n（程序文件夹 %1 中没有 %2）").arg(where, file);
}

QString damagedFileMessage()
{
    return QStringLiteral("文件遭到破坏请与售后联系进行修复！QQ:") + QString::fromLatin1(vt::store::kSupportNumber);
}

// A database holding triggers, views, tables or indexes the program does not make (a copied or
// tampered file) is not used: a trigger runs on every write the program makes. The start ends
// with the file named; false then.
bool refuseForeignObjects(vt::db::Connection& c, const QString& path, vt::store::DatabaseKind kind)
{
    QStringList foreign;
    try {
        foreign = vt::store::foreignObjects(c, kind);
    } catch (const vt::db::DbError&) {
        foreign.clear(); // an unreadable catalogue shows in the start's first read
    }
    if (foreign.isEmpty())
        return true;
    vt::ui::showMessage(vt::store::foreignObjectsText(QDir::toNativeSeparators(path), foreign)
                        + QStringLiteral("\n程序不使用此数据库，请用数据恢复换回备份，或与售后联系。"));
    vt::app::failStart();
    vt::ui::terminate();
    return false;
}

// One of the start's writes to the working database (ticks cleared, printed orders archived, old
// archived rows purged). Aside, on a connection of its own: the write waits while another machine
// writes the file, and a day's printed orders take a while to archive; the splash keeps turning.
// The connection is the aside thread's alone, and each write passes over its pages once: with
// SQLite's default page cache, as a fresh connection's large cache would allocate fresh memory
// for every page it reads.
template <typename Write>
void runStartWrite(const QString& path, Write&& write)
{
    vt::ui::runAside([&] {
        vt::db::Connection own;
        own.setOneThread(true);
        QString error;
        if (!own.open(path, &error))
            throw vt::db::DbError(error);
        const vt::db::DefaultPageCache cache(own);
        write(own);
    });
}

} // namespace

TForm1::TForm1(QWidget* owner)
    : QMainWindow(owner)
{
    MainWindow = this;
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Vantrel"));
    // However the program ends, no worker outlives the event loop.
    if (qApp)
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { StopWorkers(); });
    // Built in parts, in this order; the splash turns between them.
    const std::function<void()> parts[] = {
        [this] { BuildControls(); },
        [this] { BuildOrderPage(); },
        [this] { BuildProvincePanel(TabSheet1); },
        [this] {
            BuildDownloadControls();
            BuildOrderPageParts();
            BuildShipControls();
            BuildTransferControls();
        },
        [this] { BuildHistoryPage(TabSheet2, DateTimePicker3, DateTimePicker4); },
        [this] { BuildStatisticsPage(TabSheet4); },
        [this] { AttachTransferMenu(); },
        [this] { AttachMenu(); },
        [this] { BuildNavigation(TabSheet5, TabSheet6); },
    };
    for (const auto& part : parts) {
        part();
        vt::app::turnSplash();
    }
    AddExtensionCommand(SpeedButton43);
    AddExtensionCommand(SpeedButton45);
}

void TForm1::ReopenTemplateList()
{
    // Statements on report ran: the template window's list is read again at its row.
    if (Form2)
        Form2->ReloadKeepingPosition();
}

void TForm1::OrderPageCommand()
{
    if (SpeedButton1 && SelectedPageItem != SpeedButton1)
        SpeedButton1->click();
}

void TForm1::CloudBrowser(const QString& url, bool show)
{
    // A page of the cloud print in the two-browser window's first browser (an empty address
    // keeps the page), shown without waiting when asked; unshown, an installer's address lets
    // the browser offer the download.
    if (!show) {
        if (!url.isEmpty())
            twoBrowserWindow()->CppWebBrowser1->navigate(url);
        return;
    }
    twoBrowserWindow()->OpenPage(url);
}

void TForm1::ShowCourierSite(const QString& carrier, const QString& address, const QString& home)
{
    courierSiteWindow(this)->ShowPage(carrier, address, home);
}

void TForm1::ShipPrompt(int tag)
{
    if (!Form29) {
        Form29 = new TForm29(this);
        Form29->FormCreate();
    }
    Form29->Prompt(tag);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::BuildControls()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    const QStringList pages = {QStringLiteral("订单管理"), QStringLiteral("历史订单"), QStringLiteral("基础设置"),
                               QStringLiteral("数据统计"), QStringLiteral("功能扩展"), QStringLiteral("帮助")};
    QWidget** sheets[] = {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4, &TabSheet5, &TabSheet6};
    for (int i = 0; i < pages.size(); ++i) {
        *sheets[i] = new QWidget;
        (*sheets[i])->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        PageControl1->addTab(*sheets[i], pages[i]);
    }
    setCentralWidget(PageControl1);

    // Order page: the order list builds its filter bar, tab rows and grid into this layout.
    OrderPageLayout = new QVBoxLayout(TabSheet1);

    // History page date pickers.
    auto* historyLayout = new QHBoxLayout(TabSheet2);
    DateTimePicker3 = new QDateEdit;
    DateTimePicker4 = new QDateEdit;
    for (QDateEdit* d : {DateTimePicker3, DateTimePicker4}) {
        d->setDisplayFormat("yyyy-MM-dd");
        historyLayout->addWidget(d);
    }
    historyLayout->addStretch(1);

    // The settings page scrolls on small screens instead of making the window taller than them.
    auto* settingsScroll = new QScrollArea(TabSheet3);
    settingsScroll->setObjectName("SettingsScroll");
    settingsScroll->setWidgetResizable(true);
    settingsScroll->setFrameShape(QFrame::NoFrame);
    auto* settingsContent = new QWidget;
    settingsScroll->setWidget(settingsContent);
    auto* settingsSheet = new QVBoxLayout(TabSheet3);
    settingsSheet->setContentsMargins(0, 0, 0, 0);
    settingsSheet->addWidget(settingsScroll);
    BuildSettingsPage(settingsContent);
    BuildShopControls(SenderColumn);

    // Never wider or taller than the screen it opens on (without a window manager nothing
    // else would fit it there).
    resize(vt::ui::fittingSize(this, QSize(1200, 760)));
}

void TForm1::FormCreate()
{
    MergeOnce = 1;
    const int ppi = vt::ui::screenPpi();
    switch (ppi) {
    case 96: DpiClass = 0; break;
    case 120: DpiClass = 1; break;
    case 144: DpiClass = 2; break;
    case 168: DpiClass = 3; break;
    default: DpiClass = ppi;
    }
    ShipTimesPending = 1;
    ProgramFolder = vt::os::programFolder();

    ReadStartupSettings();
    // The relay's two bases, from the relay host setting.
    const QString relay = vt::orderlist::relayHost(ProgramFolder);
    Label61->setText(vt::orderlist::relayBase(relay));
    Label65->setText(vt::orderlist::relayBaseNewer(relay));
    ServerBaseUrl = Label61->text();
    vt::app::settleLeftFiles(ProgramFolder);
    CompactWorkingDatabase();

    // Date pickers: the last seven days.
    const QDate today = vt::text::Clock::today();
    DateTimePicker1->setDate(today.addDays(-6));
    DateTimePicker2->setDate(DateTimePicker1->date().addDays(6));
    DateTimePicker3->setDate(DateTimePicker1->date());
    DateTimePicker4->setDate(DateTimePicker2->date());

    PageControl1->tabBar()->hide();
    PageControl1->setCurrentIndex(0);
    vt::orderlist::setTabNone(TabControl5);

    // A database error here skips the rest of the start-up steps, but never the library binding:
    // the library then at least releases the file at exit.
    try {
        OpenDatabases();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    } catch (const std::exception& e) {
        vt::ui::showError(QString::fromUtf8(e.what()));
    }
    if (!vt::ui::terminated())
        BindPrintLibrary();
}

void TForm1::CompactWorkingDatabase()
{
    // The copy runs off the window's thread: the splash keeps turning meanwhile, and says what
    // the program is doing when the copy takes a while (a large order book takes seconds).
    QTimer note;
    note.setSingleShot(true);
    QObject::connect(&note, &QTimer::timeout, [] {
        if (Form22)
            Form22->showBusyNote(vt::app::compactingText());
    });
    note.start(vt::app::kCompactingNoteAfterMs);
    vt::store::CompactResult result = vt::store::CompactResult::Failed;
    vt::ui::runAside([&] {
        vt::app::passCompactionHold();
        result = vt::store::compactWorkingDatabase(ProgramFolder);
    });
    note.stop();
    if (Form22)
        Form22->showBusyNote(QString());
    if (result == vt::store::CompactResult::Missing) {
        vt::ui::showMessage(missingFileMessage(ProgramFolder, QStringLiteral("order.dba")));
        vt::app::failStart();
        vt::ui::terminate();
    }
}

void TForm1::OpenDatabases()
{
    // Working database, falling back to the local file without a message.
    QString err;
    bool ok = false;
    if (!ServerName().isEmpty()) {
        WorkingDatabasePath = vt::store::workingDatabasePath(ProgramFolder, ServerName());
        ok = ADOConnection2.open(WorkingDatabasePath, &err);
        if (!ok)
            Edit21->clear();
        else
            ADOConnection2.execNative("PRAGMA journal_mode=DELETE"); // machines share the file: never WAL
    }
    if (!ok) {
        WorkingDatabasePath = vt::store::workingDatabasePath(ProgramFolder, QString());
        ok = ADOConnection2.open(WorkingDatabasePath, &err);
    }
    if (!ok) {
        vt::ui::showMessage(damagedFileMessage());
        vt::app::failStart();
        vt::ui::terminate();
        return;
    }
    if (!refuseForeignObjects(ADOConnection2, WorkingDatabasePath, vt::store::DatabaseKind::Working))
        return;
    ADOTable1.setConnection(&ADOConnection2);
    orders().setConnection(&ADOConnection2);
    ADOQuery3.setConnection(&ADOConnection2);
    ADOQuery5.setConnection(&ADOConnection1);
    ADOQuery4.setConnection(&ADOConnection1);

    // Current shop: the first row of tuser in natural order.
    ADOTable1.setTable("tuser");
    ADOTable1.open();
    WaybillApiKind = ADOTable1.asString("type") == "OT" ? 2 : 1;
    if (ADOTable1.asInteger("ver") == 1)
        Label61->setText(Label65->text());
    ServerBaseUrl = Label61->text();
    DBLookupComboBox1->clear();
    DBLookupComboBox2->clear();
    for (ADOTable1.first(); !ADOTable1.eof(); ADOTable1.next()) {
        DBLookupComboBox1->addItem(ADOTable1.asString("用户名"));
        DBLookupComboBox2->addItem(ADOTable1.asString("用户名"));
    }
    ADOTable1.first();
    DBLookupComboBox1->setCurrentIndex(ADOTable1.isEmpty() ? -1 : 0);
    DBLookupComboBox2->setCurrentIndex(ADOTable1.isEmpty() ? -1 : 0);

    runStartWrite(WorkingDatabasePath, [](vt::db::Connection& c) { c.exec("update shou set gid=0 where gid=1"); });

    // History database; no second attempt.
    const QString historyPath = vt::store::historyDatabasePath(ProgramFolder, ServerName());
    if (!ADOConnection1.open(historyPath, &err)) {
        vt::ui::showMessage(QFile::exists(ProgramFolder + "backup.dba")
                                ? damagedFileMessage()
                                : missingFileMessage(ProgramFolder, QStringLiteral("backup.dba")));
        vt::app::failStart();
        vt::ui::terminate();
        return;
    }
    if (!refuseForeignObjects(ADOConnection1, historyPath, vt::store::DatabaseKind::History))
        return;
    if (!ServerName().isEmpty())
        ADOConnection1.execNative("PRAGMA journal_mode=DELETE");

    try {
        runStartWrite(WorkingDatabasePath,
                      [&historyPath](vt::db::Connection& c) { vt::transfer::archiveOrders(c, historyPath, 1); });
    } catch (const vt::db::DbError& e) {
        throw vt::db::DbError(vt::app::archiveFailureMessage(ADOConnection2, ADOConnection1, e.message()));
    }
    // Archived orders are kept for the box's days (1 to 99): an unreadable box keeps them a day,
    // never purges them all.
    bool daysOk = false;
    const int days = Edit20->text().trimmed().toInt(&daysOk);
    const int hours = (daysOk ? std::clamp(days, 1, vt::orderlist::kMaxKeepDays) : 1) * 24;
    runStartWrite(WorkingDatabasePath, [hours](vt::db::Connection& c) {
        c.exec(QStringLiteral("delete from shou where outb=2 and datediff('h',printime,Now())>%1").arg(hours));
    });

    OpenDefaultOrderList();

    if (!orders().hasField("sendname") || !orders().hasField("name"))
        vt::os::startProgram(ProgramFolder + "update", {"0326"}, ProgramFolder, true);

    OpenGridTable();
    ADOQuery4.setSql("select id,zid,品名,简称,modi,type,modified from jxc_citem where type<>1 and modi=1 order by type desc");
    ADOQuery4.open();

    DBLookupComboBox1CloseUp();
}

void TForm1::ArchiveOrders(int v)
{
    vt::transfer::archiveOrders(ADOConnection2, vt::store::historyDatabasePath(ProgramFolder, ServerName()), v);
}

void TForm1::BindPrintLibrary()
{
    QString err;
    if (!PrintLibrary.load(ProgramFolder + "libprint.so", &err)) {
        vt::ui::showMessage(kMissingFile);
        return;
    }
    auto taskKeys = reinterpret_cast<TaskKeysFn>(PrintLibrary.resolve("TaskKeys"));
    if (!taskKeys) {
        PrintLibrary.unload();
        return;
    }
    TaskKeys = taskKeys;
    TaskKeysById = reinterpret_cast<TaskKeysByIdFn>(PrintLibrary.resolve("TaskKeysById"));
    md5Basegw = reinterpret_cast<Md5BasegwFn>(PrintLibrary.resolve("md5Basegw"));
    const QByteArray server = vt::text::toGbk(ServerName());
    TaskKeys(20, 0, "0", server.constData(), 0, 0);
}

void TForm1::FormShow()
{
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox16, DBGridEh1})
        w->setFocus();
}

bool TForm1::FormCloseQuery()
{
    if (vt::ui::messageBox(QStringLiteral("确定要退出程序吗？"), QStringLiteral("提示信息"), vt::ui::Buttons::YesNo,
                           vt::ui::Icon::Question) != vt::ui::Yes)
        return false;
    StopWorkers();
    if (TaskKeys)
        TaskKeys(0, 0, "0", "", 0, 0);
    // A refused settings write is shown and the program ends all the same: the orders are in the
    // databases, only the window settings of this run are lost.
    WriteExitSettings();
    ADOConnection1.close();
    vt::ui::terminate();
    return true;
}

void TForm1::StopWorkers()
{
    // The import first: until it has ended it may still start a merge worker.
    StopFileWorkers();
    if (Form18 && Form18->FileReading)
        Form18->FileReading->wait();
    StopDownloadWorkers();
    StopTransferWorkers();
    StopOrderListLoad();
    // Requests to peers: the goods list, the order details, the waybill peers.
    StopGoodsListCall();
    if (DetailsFetch)
        DetailsFetch->stop();
    StopGridPictures();
    // A get-number batch ends before its request is cut: it never posts again, and every number
    // it obtained is stored.
    if (Form12)
        Form12->StopBatch();
    vt::waybill::stopPeerCalls();
    // Help files, the program update and the newest version number.
    if (Form3) {
        if (Form3->UpdateClient)
            Form3->UpdateClient->abort();
        Form3->StopNewestVersionRead();
        if (vt::app::ProgramUpdateWindow* w = vt::app::updateWindow(); w && w->UpdateWork)
            w->UpdateWork->wait();
    }
    if (HelpWork)
        HelpWork->wait();
}

void TForm1::closeEvent(QCloseEvent* e)
{
    if (vt::ui::terminated()) {
        e->accept();
        return;
    }
    // A close that lands while the window waits for work aside (a write of the order list) is asked
    // once that work has ended: ending the program inside the wait would leave its handler half done.
    if (ListWaitDepth > 0) {
        CloseAfterListRun = true;
        e->ignore();
        return;
    }
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

void TForm1::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

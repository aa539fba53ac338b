/*
 * Runs backup, restore and order packing on a worker thread while a timer on the GUI thread
 * watches for the end. SpeedButton6Click picks the operation; its start method checks the path,
 * sets Running, clears done_ and starts thread and timer. The worker stores its result and sets
 * done_ last; Timer1Timer sees that, joins the thread and calls the matching finish method, which
 * reads the result. A non-null worker_ blocks a second operation, and StopWorker ends one early
 * and drops its result.
 */
#include "transfer/TForm24.h"

#include "orderlist/TForm3.h"
#include "platform/os/Archive.h"
#include "platform/os/Os.h"
#include "platform/os/Scratch.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "store/DatabaseFiles.h"
#include "transfer/Package.h"
#include "transfer/TransferSlice.h"
#include "platform/ui/WindowFit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TForm24* Form24 = nullptr;

namespace {

// Doubles as the mode switch: Label1 showing exactly this text means packing, whatever the radio
// buttons say.
const QString kPackingTitle = QStringLiteral("订单导出");

// Folder part (with its separator) and file part of a path typed with "\" or "/".
std::pair<QString, QString> splitPath(const QString& text)
{
    // With "D:\bak\ordk.de" the last separator is at 6, so the folder is "D:/bak/" and the name
    // "ordk.de". Without a separator cut is -1, which gives an empty folder and the whole text as
    // the name.
    const qsizetype cut = std::max(text.lastIndexOf(u'\\'), text.lastIndexOf(u'/'));
    QString folder = text.left(cut + 1);
    folder.replace(u'\\', u'/');
    return {folder, text.mid(cut + 1)};
}

// What the seller reads of a refused restore: its Chinese lines. The detail after them (the
// archiver's or the database's own words, naming the scratch folder) goes to the terminal.
QString refusalText(const QString& message)
{
    // The match includes the line break, so left(cut) ends the shown text without an empty line
    // and cut + 1 skips the break in the logged part. A message without the marker is shown whole.
    const qsizetype cut = message.indexOf(QStringLiteral("\n详细信息："));
    if (cut < 0)
        return message;
    qWarning().noquote() << QStringLiteral("数据恢复：") + message.mid(cut + 1);
    return message.left(cut);
}

} // namespace

TForm24::TForm24(QWidget* owner)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("TForm24"));
    setModal(false);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    QPalette pal = Panel2->palette();
    pal.setColor(QPalette::Window, QColor(59, 130, 196));
    pal.setColor(QPalette::WindowText, Qt::white);
    Panel2->setPalette(pal);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    SpeedButton5 = new QToolButton(Panel2);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setText(QStringLiteral("×"));
    SpeedButton5->setAutoRaise(true);
    auto* title = new QHBoxLayout(Panel2);
    title->addWidget(Label1, 1);
    title->addWidget(SpeedButton5);
    vt::ui::dragWindowBy(Panel2, this);

    Label2 = new QLabel(QStringLiteral("备份文件："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("浏览"));
    SpeedButton6 = new QPushButton(QStringLiteral("确定"), this);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    RadioButton1 = new QRadioButton(this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // Being hidden, the radio buttons cannot be clicked; their checked state only carries the
    // choice between backup and restore that SpeedButton6Click reads.
    RadioButton1->hide();
    RadioButton2->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer polls done_, so a result is normally picked up within about 100 ms of the worker's
    // end.
    Timer1->setInterval(100);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Label2);
    fileRow->addWidget(Edit1, 1);
    fileRow->addWidget(SpeedButton1);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch(1);
    okRow->addWidget(SpeedButton6);
    okRow->addStretch(1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->addStretch(1);
    body->addLayout(fileRow);
    body->addStretch(1);
    body->addLayout(okRow);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Panel2);
    l->addLayout(body, 1);
    resize(vt::ui::scaled(408), vt::ui::scaled(220));
    Edit1->setText(QDir::homePath() + QStringLiteral("/数据备份/ordk.de"));

    connect(SpeedButton6, &QPushButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    vt::ui::pressOnEscape(this, SpeedButton5);
}

TForm24::~TForm24()
{
    // The thread's lambda writes to members of this window, so it must have ended before they are
    // destroyed. Nothing here raises stop_, so without an earlier StopWorker this waits as long as
    // the operation takes.
    joinWorker();
    if (Form24 == this)
        Form24 = nullptr;
}

void TForm24::StopWorker()
{
    // The timer goes first: the event processing below could otherwise deliver a tick that joins
    // the worker and reports a result this call is meant to drop.
    Timer1->stop();
    stop_ = true;
    // The archiver ends at once; a database copy under way ends by itself. While it does, the
    // busy window says why the program waits, and events keep it painting.
    QElapsedTimer waited;
    waited.start();
    // Up to 200 ms pass in silence, so an operation that stops quickly does not make the busy
    // window flash up.
    while (worker_ && !done_ && waited.elapsed() < 200)
        QThread::msleep(10);
    if (worker_ && !done_) {
        if (Form3)
            Form3->ShowBusy(Running == Operation::Restore ? QStringLiteral("  正在停止数据恢复，请稍等...")
                            : Running == Operation::Packing ? QStringLiteral("  正在停止订单打包，请稍等...")
                                                            : QStringLiteral("  正在停止数据备份，请稍等..."));
        while (!done_) {
            // User input is held back so that no click can start something else in the middle of
            // the stop.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(20);
        }
    }
    // Only after the join may stop_ be lowered and prepared_ emptied, since a running worker still
    // uses them. Left raised, stop_ would reach the next operation as a stop request.
    joinWorker();
    stop_ = false;
    Running = Operation::None;
    prepared_ = {};
}

void TForm24::joinWorker()
{
    // Destroying a std::thread that is still joinable ends the program, hence the join before the
    // reset. The null pointer left behind is what lets SpeedButton6Click start another operation.
    if (worker_ && worker_->joinable())
        worker_->join();
    worker_.reset();
}

void TForm24::SpeedButton5Click()
{
    // Only hides the window: a running operation goes on and the timer still reports its result.
    hide();
}

void TForm24::SpeedButton1Click()
{
    // A restore needs a file that exists, so it gets the open dialog; backup and packing name a
    // file to write and get the save dialog.
    if (RadioButton2->isChecked() && Label1->text() != kPackingTitle) {
        const QString f = vt::ui::getOpenFileName(this, QString(), Edit1->text(), QString());
        if (!f.isEmpty()) {
            if (QFileInfo::exists(f))
                Edit1->setText(f);
            else
                vt::ui::showMessage(QStringLiteral("文件错误!"));
        }
    } else {
        const QString f = vt::ui::getSaveFileName(this, QString(), Edit1->text(), QString());
        if (!f.isEmpty())
            Edit1->setText(f);
    }
}

void TForm24::SpeedButton6Click()
{
    // worker_ stays set until its thread is joined, so a finished operation whose result still
    // waits for the timer also blocks a new one.
    if (!storeSlice() || worker_)
        return;
    const QString programFolder = storeSlice()->ProgramFolder;
    const QString text = Edit1->text();
    const bool packing = Label1->text() == kPackingTitle;
    if (!packing) {
        try {
            vt::text::IniFile(programFolder + "vsxut.dba").writeString("sec1", "dir", text);
        } catch (const vt::text::IniFileError&) {
            // The remembered name is read by nothing; the operation goes on without it.
        }
    }
    const auto [folder, name] = splitPath(text);
    if (packing)
        startPacking(text);
    else if (RadioButton1->isChecked())
        startBackup(folder, name);
    else if (RadioButton2->isChecked())
        startRestore(text);
}

void TForm24::startBackup(const QString& folder, const QString& name)
{
    const QString programFolder = storeSlice()->ProgramFolder;
    if (name != QString::fromUtf8(vt::transfer::kBackupName)) {
        vt::ui::showMessage(QStringLiteral("文件名错误!"));
        return;
    }
    const QString marker = programFolder + QString::fromUtf8(vt::transfer::kBackupMarker);
    if (!QFileInfo::exists(marker)) {
        QFile m(marker);
        m.open(QIODevice::WriteOnly);
    }
    // A name typed without a folder goes to the program folder, and a relative folder is resolved
    // against the program folder, not the current directory.
    const QString target = folder.isEmpty() ? programFolder : QDir(programFolder).absoluteFilePath(folder) + u'/';
    if (!QFileInfo::exists(target))
        QDir().mkdir(target); // one level only, as typed
    {
        // The probe is listed as scratch before it is made, so a run killed before it is removed
        // leaves nothing behind; a file of that name the program did not make is never touched.
        const QString probePath = target + QStringLiteral("ecte.det");
        bool writable = false;
        if (QFileInfo::exists(probePath)) {
            // A file with the probe's name is already there and must not be touched, so the
            // folder's permissions are asked instead of trying a write.
            writable = QFileInfo(target).isWritable();
        } else if (vt::os::recordScratch(programFolder, probePath)) {
            QFile probe(probePath);
            // NewOnly makes the open fail if the file has appeared since the check above, so a
            // foreign file is never truncated.
            writable = probe.open(QIODevice::NewOnly | QIODevice::WriteOnly);
            if (writable) {
                probe.close();
                probe.remove();
            }
            // If the probe could not be removed, its entry stays, so the leftover is still known
            // as scratch.
            if (!QFileInfo::exists(probePath))
                vt::os::forgetScratch(programFolder, probePath);
        }
        if (!writable) {
            vt::ui::showMessage(QStringLiteral("写入失败，请更换备份文件位置！"));
            return;
        }
    }
    if (Form3)
        Form3->ShowBusy(QStringLiteral("  正在备份数据，请稍等..."));
    hide();
    Running = Operation::Backup;
    // Cleared before the thread exists; done afterwards, it could wipe out the worker's own true
    // and leave the timer waiting forever.
    done_ = false;
    const QString archive = target + name;
    // folder already ends in a separator and target adds another, so the path can hold a doubled
    // slash; this cleaned copy is the one shown in the success message.
    backupArchive_ = QDir::cleanPath(archive);
    // The paths are captured by value because this method returns while the thread is still
    // running.
    worker_ = std::make_unique<std::thread>([this, programFolder, archive] {
        backup_ = vt::transfer::backupProgramFolder(programFolder, archive, &stop_);
        done_ = true;
    });
    Timer1->start();
}

void TForm24::startRestore(const QString& archive)
{
    // The suffix test is case-sensitive: book.de passes, book.DE is refused.
    if (!archive.endsWith(QLatin1String(".de"))) {
        vt::ui::showMessage(QStringLiteral("文件格式错误!"));
        return;
    }
    Running = Operation::Restore;
    const QString path = QDir(storeSlice()->ProgramFolder).absoluteFilePath(QString(archive).replace(u'\\', u'/'));
    if (!QFileInfo::exists(path)) {
        vt::ui::showMessage(QStringLiteral("没有发现备份文件！"));
        return;
    }
    if (Form3)
        Form3->ShowBusy(QStringLiteral("  正在恢复数据，请稍等..."));
    hide();
    done_ = false;
    prepared_ = {};
    const QString programFolder = storeSlice()->ProgramFolder;
    worker_ = std::make_unique<std::thread>([this, path, programFolder] {
        // The worker only prepares the restore. The swap itself waits for finishRestore, because
        // the database connections have to be closed first, on the GUI thread.
        restore_ = vt::transfer::prepareRestore(path, programFolder, &prepared_, vt::transfer::restoreLimits(), &stop_);
        done_ = true;
    });
    Timer1->start();
}

void TForm24::startPacking(const QString& text)
{
    if (!text.endsWith(QLatin1String(".de"))) {
        vt::ui::showMessage(QStringLiteral("文件格式错误!"));
        return;
    }
    const QString programFolder = storeSlice()->ProgramFolder;
    const QString package = QDir(programFolder).absoluteFilePath(QString(text).replace(u'\\', u'/'));
    const QString folder = QFileInfo(package).absolutePath();
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder);
    // With any earlier package gone, a file found by finishPacking is the one made by this run.
    QFile::remove(package);
    Running = Operation::Packing;
    packageFile_ = package;
    // finishPacking takes an empty message for success, so text left from an earlier failure has
    // to go.
    packageMessage_.clear();
    done_ = false;
    const QString password = vt::transfer::packagePassword(programFolder);
    worker_ = std::make_unique<std::thread>([this, programFolder, package, password] {
        const QString com = programFolder + QStringLiteral("com");
        const QString plain = com + u'/' + QString::fromUtf8(vt::transfer::kPackageMember);
        if (!QFileInfo::exists(plain)) {
            packageMessage_ = QStringLiteral("没有需要打包的订单文件！");
        } else {
            const vt::os::ArchiveResult r = vt::os::createArchive(
                package, {QString::fromUtf8(vt::transfer::kPackageMember)}, com, password, 1, &stop_, programFolder);
            // The buyers' data in plain text lives no longer than the packing needs it.
            if (r.ok) {
                // Deleted first and forgotten second: if the program ends in between, the file is
                // still listed as scratch. After a failed packing it is kept, so the packing can
                // be tried again.
                QFile::remove(plain);
                vt::os::forgetScratch(programFolder, plain);
            } else
                packageMessage_ = QStringLiteral("订单打包失败！\n") + r.message;
        }
        done_ = true;
    });
    Timer1->start();
    hide();
}

void TForm24::Timer1Timer()
{
    if (!done_)
        return;
    // A box the seller is answering (the quit question above all) is answered first: the
    // result's box would open over it and take its keyboard and mouse, and a restore would
    // swap the databases under a quit. A quit stops the worker and drops the result.
    if (vt::ui::answering())
        return;
    Timer1->stop();
    // Setting done_ is the worker's last step, so the join hardly waits. It precedes the finish
    // methods because they read what the worker wrote.
    joinWorker();
    switch (Running) {
    case Operation::Backup: finishBackup(); break;
    case Operation::Restore: finishRestore(); break;
    case Operation::Packing: finishPacking(); break;
    case Operation::None: break;
    }
}

void TForm24::finishPacking()
{
    if (!packageMessage_.isEmpty()) {
        vt::ui::showMessage(packageMessage_);
        return;
    }
    // The seller is told where the package is, and its folder is shown.
    if (QFileInfo::exists(packageFile_)) {
        vt::os::openDocument(QFileInfo(packageFile_).absolutePath());
        vt::ui::showMessage(QStringLiteral("订单打包完成，文件已保存到：\n") + packageFile_);
    }
}

void TForm24::finishBackup()
{
    if (Form3)
        Form3->hide();
    if (!backup_.ok) {
        vt::ui::messageBox(backup_.message, QStringLiteral("数据备份"));
        return;
    }
    // The two-argument arg() below fills %1 and %2 in one pass, so a file name that contains "%2"
    // is not substituted again.
    QString text = QStringLiteral("    数据备份成功！    \n\n备份文件：") + backupArchive_;
    // In network mode the orders live on the server; only this machine's files were packed.
    if (!settingsSlice()->ServerName().isEmpty())
        text += QStringLiteral("\n\n网络版：已备份本机程序文件夹中的文件（%1），服务器 %2 上的共享数据库未包含在内，请在服务器上备份。")
                    .arg(backup_.files.join(QStringLiteral("、")), settingsSlice()->ServerName());
    vt::ui::messageBox(text, QStringLiteral("数据备份"));
}

void TForm24::finishRestore()
{
    // A failed preparation ends here before the connections are closed, so work goes on without
    // reopening anything.
    if (!restore_.ok) {
        if (Form3)
            Form3->hide();
        vt::ui::messageBox(refusalText(restore_.message), QStringLiteral("数据恢复"));
        return;
    }
    StoreSlice* f = storeSlice();
    // The library and the main window let go of the databases before the files are swapped.
    if (f->TaskKeys)
        f->TaskKeys(0, 0, "0", "", 0, 0);
    f->ADOConnection2.close();
    f->ADOConnection1.close();
    const vt::transfer::RestoreResult r = vt::transfer::commitRestore(prepared_, f->ProgramFolder);
    prepared_ = {};
    if (Form3)
        Form3->hide();
    if (!r.ok) {
        const QString server = settingsSlice()->ServerName();
        QString err;
        // The history database is tried only if the working one opened, so err describes the first
        // failure. For an ordinary failed restore this puts both connections back before the
        // seller sees the message.
        const bool reopened = f->ADOConnection2.open(vt::store::workingDatabasePath(f->ProgramFolder, server), &err)
            && f->ADOConnection1.open(vt::store::historyDatabasePath(f->ProgramFolder, server), &err);
        if (f->TaskKeys) {
            // The named byte array keeps the GBK text alive while TaskKeys uses the pointer into
            // it.
            const QByteArray s = vt::text::toGbk(server);
            f->TaskKeys(20, 0, "0", s.constData(), 0, 0);
        }
        vt::ui::messageBox(r.message, QStringLiteral("数据恢复"));
        // Shown second, so the seller first reads why the restore failed and then that a restart
        // is needed.
        if (!reopened)
            vt::ui::showError(QStringLiteral("数据库无法重新打开，请重新启动软件！\n") + err);
        return;
    }
    vt::ui::messageBox(QStringLiteral("    数据恢复成功！    "), QStringLiteral("数据恢复"));
    // On success the connections are not reopened here; the program is left to the restart.
    transferSlice()->RestartAfterRestore();
}

// 软件升级: reads the newest version number when this run has not read it, fetches the package
// (or a mirror's copy) off the GUI thread, checks its signature against the maker's key, unpacks
// it into a staging folder, and only then moves the printing library aside and puts the new
// updater in place before handing over to it. A package that is not had, refused or not unpacked
// leaves the program's files as they were; every failure closes the busy window with the reason.
#include "app/ProgramUpdate.h"
#include "app/NavigationSlice.h"
#include "app/TForm1.h"
#include "app/ProgramUpdateWindow.h"
#include "transfer/FileWork.h"
#include "orderlist/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/os/Archive.h"
#include "platform/os/Os.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"

#include <QCoreApplication>
#include <sodium.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>

namespace vt::app {

UpdateSettings updateSettings(const QString& programFolder)
{
    const text::IniFile ini(orderlist::settingsPath(programFolder));
    UpdateSettings s;
    QString maker = ini.readString(QStringLiteral("login"), QStringLiteral("host"), QStringLiteral("http://www.vantrel.com/")).trimmed();
    s.host = ini.readString(QStringLiteral("update"), QStringLiteral("host"), maker).trimmed();
    if (!s.host.endsWith(QLatin1Char('/')))
        s.host += QLatin1Char('/');
    s.mirrorHost = ini.readString(QStringLiteral("update"), QStringLiteral("mirrorhost"), QUrl(s.host).host()).trimmed();
    s.downloadPage = ini.readString(QStringLiteral("update"), QStringLiteral("page"),
                                    QStringLiteral("https://www.vantrel.com/download.html")).trimmed();
    return s;
}

bool signatureVerifies(const QByteArray& package, const QByteArray& signatureText, const QByteArray& publicKey)
{
    const auto decoded = QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES
        || sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(decoded.decoded.constData()),
                                       reinterpret_cast<const unsigned char*>(package.constData()),
                                       static_cast<unsigned long long>(package.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

vt::net::HttpSettings& newestVersionHttpSettings()
{
    static vt::net::HttpSettings s = [] {
        vt::net::HttpSettings d;
        d.connectTimeoutMs = 5000;
        d.timeoutMs = 10000;
        d.maxBodyBytes = kMaxVersionText;
        return d;
    }();
    return s;
}

QString fetchNewestVersion(const vt::net::HttpClient& client, const QString& updateHost, QString* failure)
{
    try {
        bool ok = false;
        const int n = QString::fromLatin1(client.get(updateHost + QStringLiteral("akfiles/version.txt")).trimmed()).toInt(&ok);
        if (ok && n > 0)
            return QString::number(n);
        if (failure)
            *failure = QStringLiteral("升级服务器的版本号无法识别。");
    } catch (const vt::net::HttpError& e) {
        // What the host did, once there was a host that answered; a host not reached is left to
        // the caller's words for it.
        if (!failure)
            return {};
        const int seconds = std::max(1, client.settings().timeoutMs / 1000);
        if (e.tooLarge())
            *failure = e.message();
        else if (e.status() >= 300 && e.status() < 400)
            *failure = QStringLiteral("升级服务器没有给出版本号，而是把请求转到了别处（HTTP %1）。").arg(e.status());
        else if (e.status() != 0)
            *failure = e.message();
        else if (e.timedOut() && e.answerBegun())
            *failure = QStringLiteral("升级服务器的回复%1秒内没有传完。").arg(seconds);
        else if (e.timedOut() && e.connected())
            *failure = QStringLiteral("升级服务器已连接，但%1秒内没有回复。").arg(seconds);
        else if (e.connected())
            *failure = e.message();
    }
    return {};
}

bool acceptableMirror(const QString& address, const QString& mirrorHost)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || mirrorHost.isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && url.host().compare(mirrorHost, Qt::CaseInsensitive) == 0 && url.userInfo().isEmpty();
}

} // namespace vt::app

namespace {

using namespace vt::app;

vt::net::HttpSettings updateHttpSettings()
{
    vt::net::HttpSettings s;
    s.connectTimeoutMs = 10000;
    s.timeoutMs = 300000;      // the whole package
    s.stallTimeoutMs = 30000;  // no byte for this long: the host is gone
    s.maxBodyBytes = kMaxShortReply; // signatures and the mirror's address; the package has its own
    return s;
}

// What became of the package: staged in newver/ with its updater, not downloaded, refused
// because its signature does not verify against the maker's key, refused for its size, or not
// unpacked.
enum class Staging { Staged, NotDownloaded, SignatureRefused, TooLarge, NotUnpacked };

// Verifies the downloaded file against the signature, reading it through a mapping: the
// package is never copied into the program's memory.
bool fileSignatureVerifies(const QString& path, const QByteArray& signature)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() == 0)
        return signatureVerifies(QByteArray(), signature, makerPublicKey());
    uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return false;
    const bool ok = signatureVerifies(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(file.size())),
                                      signature, makerPublicKey());
    file.unmap(bytes);
    return ok;
}

// Downloads the package at `address` into `path`, kept only when the signature beside it
// verifies against the maker's key. `outcome` says why not otherwise.
bool fetchPackage(const vt::net::HttpClient& client, const QString& address, const QString& path, Staging* outcome)
{
    const QString part = path + QStringLiteral(".part");
    try {
        client.download(address, part, kMaxPackageDownload);
        QByteArray signature;
        try {
            signature = client.get(address + QStringLiteral(".sig"));
        } catch (const vt::net::HttpError& e) {
            // A package without its signature file is refused like a wrong signature.
            if (e.status() == 0)
                throw;
        }
        if (fileSignatureVerifies(part, signature)) {
            QFile::remove(path);
            if (QFile::rename(part, path))
                return true;
        } else {
            *outcome = Staging::SignatureRefused;
        }
    } catch (const vt::net::HttpError& e) {
        if (e.tooLarge())
            *outcome = Staging::TooLarge;
    }
    QFile::remove(part);
    return false;
}

// The download, check and unpacking, on the update's own thread.
Staging fetchAndStage(const vt::net::HttpClient& client, const QString& f, const UpdateSettings& settings,
                      const QString& relayBase);

QString folder() { return Form1 ? Form1->ProgramFolder : vt::os::programFolder(); }

// Puts the printing library back when no new one is on its way.
void restoreLibrary(const QString& f)
{
    if (!QFile::exists(f + libraryFile()) && QFile::exists(f + oldLibraryFile()))
        QFile::rename(f + oldLibraryFile(), f + libraryFile());
}

// Until the package is staged no file of the program folder has changed.
void failUpdate(TForm3* w, const QString& text)
{
    w->Timer1->stop();
    w->Timer2->stop();
    w->hide();
    vt::ui::messageBox(text, QStringLiteral("提示"));
}

// Replaces `to` by a copy of `from` through a temporary file: the old file stays whole until
// the new one is complete.
bool copyReplacing(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
        return false;
    // The updater is a program, whatever modes the archive kept.
    return QFile::setPermissions(to, in.permissions() | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                         | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// The package is staged: the printing library moves aside and the staged updater takes the
// place of the old one. false when the updater could not be put in place (the library is back).
bool putUpdaterInPlace(const QString& f)
{
    QFile::remove(f + oldLibraryFile());
    QFile::rename(f + libraryFile(), f + oldLibraryFile());
    if (copyReplacing(f + stagingFolder() + updaterFile(), f + updaterFile()))
        return true;
    restoreLibrary(f);
    return false;
}

// Asks for the newest version number off the GUI thread, then calls `then` with it (empty when
// it could not be read) and why it could not.
void readNewestVersion(const QString& programFolder, std::function<void(const QString&, const QString&)> then)
{
    ProgramUpdateWindow* w = updateWindow();
    if (!w->UpdateWork)
        w->UpdateWork = new vt::transfer::FileWork(w);
    const QString host = updateSettings(programFolder).host;
    auto newest = std::make_shared<QString>();
    auto failure = std::make_shared<QString>();
    const vt::net::HttpSettings settings = newestVersionHttpSettings();
    w->UpdateWork->start({}, [host, newest, failure, settings] {
        *newest = fetchNewestVersion(vt::net::HttpClient(settings), host, failure.get());
    }, [newest, failure, then] { then(*newest, *failure); });
}

} // namespace

void NavigationSlice::SpeedButton35Click()
{
    HideFeedbackPanel();
    if (!Form3 || Form3->UpdateRunning())
        return;
    const QString folder = ProgramFolder;
    auto proceed = [] {
        if (Form3->ProgramVersion.toInt() >= Form3->NewestVersion.toInt()) {
            Form3->hide();
            vt::ui::messageBox(QStringLiteral("已是最新版本，无需升级！"), QStringLiteral("提示"));
            return;
        }
        Form3->ShowBusy(QStringLiteral("正在下载，请耐心等待..."));
        Form3->Timer2->start();
    };
    if (Form3->NewestVersionChecked()) {
        proceed();
        return;
    }
    // Nothing has read the newest version number from the update host this run: read it now.
    Form3->ShowBusy(QStringLiteral("正在检查新版本..."));
    readNewestVersion(folder, [folder, proceed](const QString& newest, const QString& failure) {
        if (newest.isEmpty()) {
            Form3->hide();
            // An answer that came but cannot be taken is no network trouble: its reason is said.
            vt::ui::messageBox(failure.isEmpty()
                                   ? QStringLiteral("无法连接升级服务器，未能检查是否有新版本，请检查网络连接后再试！")
                                   : QStringLiteral("升级服务器的版本信息无法读取：") + failure,
                               QStringLiteral("提示"));
            return;
        }
        Form3->KeepNewestVersion(newest, folder);
        proceed();
    });
}

namespace {

Staging fetchAndStage(const vt::net::HttpClient& client, const QString& f, const UpdateSettings& settings,
                      const QString& relayBase)
{
    Staging outcome = Staging::NotDownloaded;
    const QString package = f + packageFile();
    bool fetched = fetchPackage(client, settings.host + QStringLiteral("akfiles/app.zip"), package, &outcome);
    if (!fetched && !client.aborted()) {
        QString mirror;
        try {
            mirror = QString::fromLatin1(client.post(relayBase + QStringLiteral("noticeb.jsp"), QByteArray()).trimmed());
        } catch (const vt::net::HttpError&) {
        }
        if (acceptableMirror(mirror, settings.mirrorHost))
            fetched = fetchPackage(client, mirror, package, &outcome);
    }
    if (!fetched)
        return outcome;
    const QString staging = f + stagingFolder();
    QDir(staging).removeRecursively();
    {
        vt::os::ExtractLimits limits;
        limits.maxMember = kMaxPackageMember;
        limits.maxTotal = kMaxPackageTotal;
        limits.keepFree = 64LL * 1024 * 1024;
        const vt::os::ArchiveResult r = vt::os::extractArchive(f + packageFile(), staging, {}, {}, limits, nullptr, f);
        if (r.ok && QFileInfo(staging + updaterFile()).isFile())
            return Staging::Staged;
    }
    QDir(staging).removeRecursively();
    return Staging::NotUnpacked;
}

} // namespace

vt::app::ProgramUpdateWindow::ProgramUpdateWindow(QWidget* owner)
    : TForm3(owner)
{
    ProgramVersion = QString::fromLatin1(kProgramVersion);
}

ProgramUpdateWindow* vt::app::updateWindow()
{
    return dynamic_cast<ProgramUpdateWindow*>(Form3);
}

void ProgramUpdateWindow::StartNewestVersionRead(const QString& programFolder)
{
    StopNewestVersionRead();
    QString stored;
    try {
        stored = vt::text::IniFile(vt::orderlist::settingsPath(programFolder)).readString(QStringLiteral("update"), QStringLiteral("newest")).trimmed();
    } catch (const vt::text::IniFileError&) {
    }
    bool number = false;
    stored.toInt(&number);
    NewestVersion = number ? stored : ProgramVersion;

    versionClient_ = std::make_shared<vt::net::HttpClient>(newestVersionHttpSettings());
    newestPending_ = true;
    const QString host = updateSettings(programFolder).host;
    versionReader_ = std::thread([this, client = versionClient_, host, programFolder] {
        const QString answer = fetchNewestVersion(*client, host);
        // Back on the GUI thread; dropped when the window is gone by then.
        QMetaObject::invokeMethod(this, [this, answer, programFolder] {
            newestPending_ = false;
            if (!answer.isEmpty())
                KeepNewestVersion(answer, programFolder);
            emit NewestVersionKnown();
        }, Qt::QueuedConnection);
    });
}

bool ProgramUpdateWindow::UpdateRunning() const
{
    return UpdateWork && UpdateWork->running();
}

void ProgramUpdateWindow::Timer2Timer()
{
    Timer2->stop();
    if (UpdateRunning())
        return;
    const QString f = folder();
    const UpdateSettings settings = updateSettings(f);
    const QString base = Form1 ? Form1->ServerBaseUrl : QString();
    auto client = std::make_shared<vt::net::HttpClient>(updateHttpSettings());
    auto staged = std::make_shared<Staging>(Staging::NotDownloaded);
    UpdateClient = client;
    if (!UpdateWork)
        UpdateWork = new vt::transfer::FileWork(this);
    // The busy window's button stops the download.
    Button1->setText(QStringLiteral("停止"));
    Button1->show();
    UpdateWork->start({}, [client, f, settings, base, staged] { *staged = fetchAndStage(*client, f, settings, base); },
                      [this, f, settings, staged, client] {
                          Button1->hide();
                          Button1->setText(QStringLiteral("OK"));
                          UpdateClient.reset();
                          const QString reinstall = QStringLiteral("请到打开网址") + settings.downloadPage
                              + QStringLiteral("下载软件重新安装！");
                          switch (*staged) {
                          case Staging::Staged:
                              if (putUpdaterInPlace(f)) {
                                  Timer1->start();
                                  return;
                              }
                              failUpdate(this, QStringLiteral("程序文件正在使用，无法升级，请关闭其它程序后重试！"));
                              return;
                          case Staging::SignatureRefused:
                              failUpdate(this, QStringLiteral("更新包未通过签名校验（签名缺失或不符），已拒绝安装，程序未作任何改动。")
                                                   + reinstall);
                              break;
                          case Staging::TooLarge:
                              failUpdate(this, QStringLiteral("更新包超过%1，已停止下载并拒收，程序未作任何改动。")
                                                   .arg(vt::net::byteLimitText(kMaxPackageDownload))
                                               + reinstall);
                              break;
                          case Staging::NotUnpacked:
                              failUpdate(this, QStringLiteral("更新包无法解压，程序未升级。") + reinstall);
                              break;
                          case Staging::NotDownloaded:
                              if (client->aborted()) {
                                  failUpdate(this, QStringLiteral("已停止下载更新包，程序未升级。"));
                                  return;
                              }
                              failUpdate(this, QStringLiteral("下载更新包失败，") + reinstall);
                              break;
                          }
                          vt::os::openDocument(settings.downloadPage);
                      });
}

void ProgramUpdateWindow::Timer1Timer()
{
    const QString f = folder();
    if (!QFile::exists(f + updaterFile()))
        return;
    Timer1->stop();
    // The updater waits for this process to end, copies the staged files and restarts it.
    vt::os::startProgram(f + updaterFile(), {QStringLiteral("0328"), QCoreApplication::applicationFilePath()}, f, false);
    if (Form1 && Form1->TaskKeys)
        Form1->TaskKeys(0, 0, "0", "", 0, 0);
    vt::ui::terminate();
    if (Form1)
        Form1->close();
    QCoreApplication::quit();
}

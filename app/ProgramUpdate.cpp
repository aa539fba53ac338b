// 软件升级: moves the printing library aside, fetches the package (or a mirror's copy) off the
// GUI thread, checks its signature against the maker's key, unpacks it into a staging folder
// and hands over to the updater. Every failure puts the library back and closes the busy window.
#include "app/ProgramUpdate.h"
#include "app/NavigationSlice.h"
#include "app/TForm1.h"
#include "app/TForm3.h"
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
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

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
    return s;
}

// The package at `address`, applied only when the signature beside it verifies against the
// maker's key; empty on failure.
QByteArray fetchPackage(const vt::net::HttpClient& client, const QString& address)
{
    try {
        const QByteArray package = client.get(address);
        const QByteArray signature = client.get(address + QStringLiteral(".sig"));
        if (signatureVerifies(package, signature, makerPublicKey()))
            return package;
    } catch (const vt::net::HttpError&) {
    }
    return {};
}

// The download, check and unpacking, on the update's own thread. true when the new updater
// is in the program folder.
bool fetchAndStage(const vt::net::HttpClient& client, const QString& f, const UpdateSettings& settings,
                   const QString& relayBase);

QString folder() { return Form1 ? Form1->ProgramFolder : vt::os::programFolder(); }

// Puts the printing library back when no new one is on its way.
void restoreLibrary()
{
    const QString f = folder();
    if (!QFile::exists(f + libraryFile()) && QFile::exists(f + oldLibraryFile()))
        QFile::rename(f + oldLibraryFile(), f + libraryFile());
}

void failUpdate(TForm3* w, const QString& text)
{
    w->Timer1->stop();
    w->Timer2->stop();
    restoreLibrary();
    w->hide();
    vt::ui::messageBox(text, QStringLiteral("提示"));
}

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

} // namespace

void NavigationSlice::SpeedButton35Click()
{
    HideFeedbackPanel();
    if (!Form3 || Form3->UpdateRunning())
        return;
    const vt::app::UpdateSettings settings = vt::app::updateSettings(ProgramFolder);
    const QString folder = ProgramFolder;
    auto proceed = [folder] {
        if (Form3->ProgramVersion.toInt() >= Form3->NewestVersion.toInt()) {
            Form3->hide();
            vt::ui::messageBox(QStringLiteral("已是最新版本，无需升级！"), QStringLiteral("提示"));
            return;
        }
        Form3->ShowBusy(QStringLiteral("正在下载，请耐心等待..."));
        QFile::remove(folder + vt::app::oldLibraryFile());
        QFile::remove(folder + vt::app::updaterFile());
        QFile::rename(folder + vt::app::libraryFile(), folder + vt::app::oldLibraryFile());
        Form3->UpdateWaitTicks = 0;
        Form3->Timer2->start();
    };
    if (!Form3->NewestVersion.isEmpty()) {
        proceed();
        return;
    }
    // The newest version number, when nothing has told it yet this run, asked off the GUI thread.
    if (!Form3->UpdateWork)
        Form3->UpdateWork = new vt::transfer::FileWork(Form3);
    auto newest = std::make_shared<QString>();
    Form3->ShowBusy(QStringLiteral("正在检查新版本..."));
    Form3->UpdateWork->start({}, [settings, newest] {
        vt::net::HttpSettings s;
        s.connectTimeoutMs = 5000;
        s.timeoutMs = 10000;
        try {
            *newest = QString::fromLatin1(
                vt::net::HttpClient(s).get(settings.host + QStringLiteral("akfiles/version.txt")).trimmed());
        } catch (const vt::net::HttpError&) {
        }
    }, [newest, proceed] {
        Form3->NewestVersion = *newest;
        proceed();
    });
}

namespace {

bool fetchAndStage(const vt::net::HttpClient& client, const QString& f, const UpdateSettings& settings,
                   const QString& relayBase)
{
    QByteArray package = fetchPackage(client, settings.host + QStringLiteral("akfiles/app.zip"));
    if (package.isEmpty()) {
        QString mirror;
        try {
            mirror = QString::fromLatin1(client.post(relayBase + QStringLiteral("noticeb.jsp"), QByteArray()).trimmed());
        } catch (const vt::net::HttpError&) {
        }
        if (acceptableMirror(mirror, settings.mirrorHost))
            package = fetchPackage(client, mirror);
    }
    if (package.isEmpty())
        return false;
    QSaveFile out(f + packageFile());
    const QString staging = f + stagingFolder();
    QDir(staging).removeRecursively();
    const bool saved = out.open(QIODevice::WriteOnly) && out.write(package) == package.size() && out.commit();
    if (saved) {
        vt::os::ExtractLimits limits;
        limits.maxMember = kMaxPackageMember;
        limits.maxTotal = kMaxPackageTotal;
        limits.keepFree = 64LL * 1024 * 1024;
        const vt::os::ArchiveResult r = vt::os::extractArchive(f + packageFile(), staging, {}, {}, limits);
        if (r.ok && copyReplacing(staging + updaterFile(), f + updaterFile()))
            return true;
    }
    QDir(staging).removeRecursively();
    return false;
}

} // namespace

bool TForm3::UpdateRunning() const
{
    return UpdateWork && UpdateWork->running();
}

void TForm3::Timer2Timer()
{
    const QString f = folder();
    if (QFile::exists(f + updaterFile()) || QFile::exists(f + libraryFile())) {
        // The old files would not move: give up after about ten seconds instead of waiting on.
        if (++UpdateWaitTicks < 34)
            return;
        failUpdate(this, QStringLiteral("程序文件正在使用，无法升级，请关闭其它程序后重试！"));
        return;
    }
    Timer2->stop();
    if (UpdateRunning())
        return;
    const UpdateSettings settings = updateSettings(f);
    const QString base = Form1 ? Form1->ServerBaseUrl : QString();
    auto client = std::make_shared<vt::net::HttpClient>(updateHttpSettings());
    auto staged = std::make_shared<bool>(false);
    UpdateClient = client;
    if (!UpdateWork)
        UpdateWork = new vt::transfer::FileWork(this);
    // The busy window's button stops the download.
    Button1->setText(QStringLiteral("停止"));
    Button1->show();
    UpdateWork->start({}, [client, f, settings, base, staged] { *staged = fetchAndStage(*client, f, settings, base); },
                      [this, settings, staged, client] {
                          Button1->hide();
                          Button1->setText(QStringLiteral("OK"));
                          UpdateClient.reset();
                          if (*staged) {
                              Timer1->start();
                              return;
                          }
                          if (client->aborted()) {
                              failUpdate(this, QStringLiteral("已停止下载更新包，程序未升级。"));
                              return;
                          }
                          failUpdate(this, QStringLiteral("下载更新包失败，请到打开网址") + settings.downloadPage
                                               + QStringLiteral("下载软件重新安装！"));
                          vt::os::openDocument(settings.downloadPage);
                      });
}

void TForm3::Timer1Timer()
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

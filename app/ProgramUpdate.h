#pragma once
// Program update: the package on the update host, its published checksum, the mirror rule.
#include <QByteArray>
#include <QString>

namespace vt::net { class HttpClient; struct HttpSettings; }

namespace vt::app {

// The program's own version number.
inline constexpr const char* kProgramVersion = "100";

// Settings of the update (vsxut.dba [update]): the host serving "akfiles/app.zip" (default the
// maker's web host), the only host a mirror address may name, and the download page shown
// when no package could be had.
struct UpdateSettings {
    QString host;       // ends with "/"
    QString mirrorHost; // host name
    QString downloadPage;
};
UpdateSettings updateSettings(const QString& programFolder);

// The maker's public key built into the program (Ed25519, 32 bytes).
QByteArray makerPublicKey();

// true when signatureText (the Base64 of a 64-byte Ed25519 signature, as the file of the
// package's address followed by ".sig" holds it) signs the package under publicKey.
bool signatureVerifies(const QByteArray& package, const QByteArray& signatureText, const QByteArray& publicKey);

// The longest answers taken from the update host: the version number, a signature or mirror
// address, and the package itself (streamed into a file as it comes).
inline constexpr qint64 kMaxVersionText = 4 * 1024;
inline constexpr qint64 kMaxShortReply = 64 * 1024;
inline constexpr qint64 kMaxPackageDownload = 128LL * 1024 * 1024;

// The bounds of the unpacked package.
inline constexpr qint64 kMaxPackageMember = 256LL * 1024 * 1024;
inline constexpr qint64 kMaxPackageTotal = 512LL * 1024 * 1024;

// The newest version number on the update host ("akfiles/version.txt" under updateHost, as
// UpdateSettings::host), read with newestVersionHttpSettings(); empty when it cannot be read or
// is no positive decimal.
// The settings of that read (5 s to connect, 10 s in all), one for the process, as the relay's
// client is: each read takes them as they stand when it starts.
vt::net::HttpSettings& newestVersionHttpSettings();
// `failure`, when given, gets why an answer that came gave no number (too long, no number);
// it stays empty when no answer came.
QString fetchNewestVersion(const vt::net::HttpClient& client, const QString& updateHost, QString* failure = nullptr);

// true when a mirror address is http or https on the allowed host.
bool acceptableMirror(const QString& address, const QString& mirrorHost);

// Files of the update in the program folder.
inline QString libraryFile() { return QStringLiteral("libprint.so"); }
inline QString oldLibraryFile() { return QStringLiteral("libprintold.so"); }
inline QString updaterFile() { return QStringLiteral("update"); }
inline QString packageFile() { return QStringLiteral("app.zip"); }
// Folder the package is unpacked into; the updater copies its files over the program's.
inline QString stagingFolder() { return QStringLiteral("newver/"); }

} // namespace vt::app

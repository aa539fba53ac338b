/*
 * Keeps each template as files named by its id in the rept folder: .rmf is the one in use, .rmo
 * the copy to go back to. A download passes through an id check, the fetch and a trial load before
 * it replaces the .rmf. A restore needs an earlier makeRestoreCopy(), since it only reads the
 * .rmo.
 */
#include "printing/TemplateFiles.h"
#include "platform/net/HttpClient.h"
#include "platform/report/ReportTemplate.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace vt::printing {

namespace {
const char* const kShippedTemplateHost = "http://www.vantrel.cn";

QString fileOf(const QString& programFolder, const QString& id, const char* ext)
{
    // The id goes into the path unchanged, so callers run isSafeTemplateId() first; ext brings its
    // own dot.
    return templateFolder(programFolder) + id + QLatin1String(ext);
}

// Copies src over dst in one step (a temporary file renamed into place).
bool replaceCopy(const QString& src, const QString& dst)
{
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(dst);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = in.readAll();
    // readAll() may return part of the data on an error, so the state of the file is asked too.
    // Leaving before commit() drops the temporary file and dst keeps its old content.
    if (in.error() != QFileDevice::NoError || out.write(data) != data.size())
        return false;
    return out.commit();
}
} // namespace

// programFolder must end with a separator, because the name is appended directly.
QString templateFolder(const QString& programFolder) { return programFolder + QStringLiteral("rept/"); }

QString templateHost(const QString& programFolder)
{
    const vt::text::IniFile ini(programFolder + QStringLiteral("vsxut.dba"));
    QString host = ini.readString(QStringLiteral("rept"), QStringLiteral("host")).trimmed();
    if (host.isEmpty())
        host = QString::fromLatin1(kShippedTemplateHost);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

bool isSafeTemplateId(const QString& id)
{
    if (id.isEmpty() || id.size() > 64 || id.startsWith(QLatin1Char('.')) || id.contains(QLatin1String("..")))
        return false;
    // Format characters are refused because they are invisible, so two ids could look alike.
    for (const QChar c : id)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return false;
    return true;
}

// The suffix cannot create a match, so the id alone decides; case counts: "cn01" matches, "CN01"
// does not.
bool isCloudPrintTemplate(const QString& id) { return (id + QStringLiteral(".rmf")).contains(QLatin1String("cn")); }

bool isWatermarkTemplate(const QString& id) { return id.contains(QLatin1Char('0')); }

void DownloadTemplate(const vt::net::HttpClient& http, const QString& programFolder, const QString& id)
{
    if (!isSafeTemplateId(id))
        throw TemplateDownloadError(QStringLiteral("模板编号不可用：%1").arg(id));
    QByteArray body;
    try {
        body = http.get(templateHost(programFolder) + QStringLiteral("/rept/") + id + QStringLiteral(".zip"));
    } catch (const vt::net::HttpError& e) {
        throw TemplateDownloadError(
            QStringLiteral("模板下载失败：无法从服务器取得模板文件。请检查网络是否已连接，稍后再试。\n\n详细信息：%1").arg(e.message()));
    }
    // This object only proves that the engine can read the bytes; the file gets the body exactly
    // as received.
    vt::report::ReportTemplate t;
    QString err;
    if (!t.loadFromData(body, &err))
        throw TemplateDownloadError(QStringLiteral("下载的模板无法读取：服务器发来的文件不是可用的模板，未保存。"
                                                   "请稍后再试；仍不行时请联系软件提供方。\n\n详细信息：%1")
                                        .arg(err));
    // A folder that could not be made shows up as a failed open below, which throws.
    QDir().mkpath(templateFolder(programFolder));
    QSaveFile out(fileOf(programFolder, id, ".rmf"));
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
        throw TemplateDownloadError(QStringLiteral("模板文件无法写入：%1").arg(out.fileName()));
}

bool makeRestoreCopy(const QString& programFolder, const QString& id)
{
    if (!isSafeTemplateId(id))
        return false;
    const QString copy = fileOf(programFolder, id, ".rmo");
    // The first copy is kept, since the .rmf may have been edited by now and would overwrite the
    // state to return to.
    if (QFile::exists(copy))
        return false;
    return QFile::copy(fileOf(programFolder, id, ".rmf"), copy);
}

bool restoreTemplate(const QString& programFolder, const QString& id)
{
    if (!isSafeTemplateId(id))
        return false;
    // A missing .rmo fails before the .rmf is touched, and the .rmo stays for further restores.
    return replaceCopy(fileOf(programFolder, id, ".rmo"), fileOf(programFolder, id, ".rmf"));
}

void resetWatermark(const QString& programFolder, const QString& id)
{
    vt::text::IniFile ini(programFolder + QStringLiteral("rm.dba"));
    ini.writeInteger(id + QStringLiteral(".rmf"), QStringLiteral("clrbz"), -1);
}

} // namespace vt::printing

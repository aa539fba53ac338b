#pragma once
// Template files in the rept folder: download from the template host, the restore copy,
// restore, and the watermark reset in rm.dba.
#include <QString>
#include <stdexcept>

namespace vt::net { class HttpClient; }

namespace vt::printing {

// Raised when a template cannot be fetched or the reply is not a template our engine reads.
class TemplateDownloadError : public std::runtime_error {
public:
    explicit TemplateDownloadError(const QString& msg) : std::runtime_error(msg.toStdString()), msg_(msg) {}
    QString message() const { return msg_; }
private:
    QString msg_;
};

// programFolder + "rept/".
QString templateFolder(const QString& programFolder);
// The host that serves the template files: [rept] host of vsxut.dba, else the shipped host;
// without a trailing "/".
QString templateHost(const QString& programFolder);

// A template id may become a file name: not empty, at most 64 characters, no path separators,
// no "..", no control characters, not starting with a dot.
bool isSafeTemplateId(const QString& id);
// "cn" anywhere in id + ".rmf": a cloud-print template.
bool isCloudPrintTemplate(const QString& id);
// "0" in the id: a watermark template.
bool isWatermarkTemplate(const QString& id);

// GET host + "/rept/" + id + ".zip" and store the body as id + ".rmf", replacing the file, but
// only when the report engine reads it as a template; the file is replaced in one step.
// Throws TemplateDownloadError (unsafe id, no connection, an error status, a body that is no
// template, a failed write).
void DownloadTemplate(const vt::net::HttpClient& http, const QString& programFolder, const QString& id);

// Copies id.rmf to id.rmo unless id.rmo exists; false when nothing was copied.
bool makeRestoreCopy(const QString& programFolder, const QString& id);
// Copies id.rmo over id.rmf; false when there is no copy or the copy failed.
bool restoreTemplate(const QString& programFolder, const QString& id);
// Writes clrbz = -1 to section id + ".rmf" of rm.dba.
void resetWatermark(const QString& programFolder, const QString& id);

} // namespace vt::printing

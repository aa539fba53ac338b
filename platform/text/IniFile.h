#pragma once
// INI file with the semantics of the settings files: every write goes to disk at once,
// the file is GBK on disk, section and key names match case-insensitively.
// Writes replace the whole file through a temporary file and a rename; they throw IniFileError.
// A file is read once and kept for the process (all objects of one path share it): it is read
// again only when it changed on disk since, as another program or machine may change it.
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <utility>

namespace vt::text {

// Raised by a write the system refuses (read-only file or folder, full disk).
class IniFileError : public std::runtime_error {
public:
    explicit IniFileError(const QString& msg) : std::runtime_error(msg.toStdString()), msg_(msg) {}
    QString message() const { return msg_; }
private:
    QString msg_;
};

// Why a file cannot be read as a settings file, in Chinese; empty when it can. It must be at most
// maxBytes long and text in GBK (no zero byte), each line a [section], a key=value, a ;comment
// or blank.
QString settingsFileProblem(const QString& path, qint64 maxBytes);

class IniFile {
public:
    explicit IniFile(const QString& path);

    QString path() const { return path_; }
    QString readString(const QString& section, const QString& key, const QString& def = QString()) const;
    int readInteger(const QString& section, const QString& key, int def = 0) const; // non-number -> def
    bool readBool(const QString& section, const QString& key, bool def = false) const; // "0" false, other numbers true
    void writeString(const QString& section, const QString& key, const QString& value);
    // Several keys of one section in one write of the file (one sync to disk instead of one each).
    void writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value); // "1" / "0"

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList readSection(const QString& section) const;       // key names in file order
    QStringList readSectionValues(const QString& section) const; // "key=value" lines in file order
    QStringList readSections() const;
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

private:
    QString path_;
};

} // namespace vt::text

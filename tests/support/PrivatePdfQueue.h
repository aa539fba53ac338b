#pragma once
// A cups-pdf queue of the test's own, writing into a private folder (cups-pdf reads the
// configuration named after the queue), so the folder holds exactly the documents this test
// printed. Needs the rights to add a printer (it starts the scheduler when none runs); removed
// again at the end.
#include "platform/os/PrinterQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

namespace vt::test {

class PrivatePdfQueue {
public:
    explicit PrivatePdfQueue(const QString& prefix = QStringLiteral("VantrelRoad"))
        : name_(QStringLiteral("%1%2x%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(++serial_)),
          conf_(QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(name_))
    {
        if (geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/sbin/lpadmin"))
            || !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"))) {
            why_ = QStringLiteral("cups-pdf and the rights to add a printer are needed");
            return;
        }
        if (!schedulerRunning()) {
            QProcess::startDetached(QStringLiteral("/usr/sbin/cupsd"), {});
            QElapsedTimer t;
            t.start();
            while (!schedulerRunning() && t.elapsed() < 180000)
                QThread::msleep(200);
        }
        vt::os::CupsPrinterQueue cups;
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                               | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
        QFile conf(conf_);
        if (!conf.open(QIODevice::WriteOnly)) {
            why_ = QStringLiteral("cannot write %1").arg(conf_);
            return;
        }
        conf.write(QStringLiteral("Out %1\nAnonDirName %1\n").arg(dir_.path()).toUtf8());
        conf.close();
        const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        const QStringList how = QFileInfo::exists(ppd) ? QStringList{QStringLiteral("-P"), ppd}
                                                       : QStringList{QStringLiteral("-m"), QStringLiteral("lsb/usr/cups-pdf/CUPS-PDF_opt.ppd")};
        QProcess add;
        add.start(QStringLiteral("/usr/sbin/lpadmin"),
                  QStringList{QStringLiteral("-p"), name_, QStringLiteral("-v"), QStringLiteral("cups-pdf:/") + name_} + how
                      + QStringList{QStringLiteral("-E")});
        if (!add.waitForFinished(20000) || add.exitCode() != 0 || !cups.printers().contains(name_)) {
            why_ = QStringLiteral("no private cups-pdf queue: %1").arg(QString::fromLocal8Bit(add.readAllStandardError()).trimmed());
            return;
        }
        added_ = true;
    }
    ~PrivatePdfQueue()
    {
        if (added_)
            QProcess::execute(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), name_});
        QFile::remove(conf_);
    }
    PrivatePdfQueue(const PrivatePdfQueue&) = delete;
    PrivatePdfQueue& operator=(const PrivatePdfQueue&) = delete;

    QString name() const { return name_; }
    // The folder the queue writes its PDFs into.
    QString folder() const { return dir_.path(); }
    // Empty when the queue is ready, else why it is not.
    QString why() const { return why_; }
    // Complete PDFs the queue wrote (a file counts once it ends like a PDF).
    QStringList pdfs() const
    {
        QStringList out;
        for (const QFileInfo& fi : QDir(dir_.path()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
            QFile f(fi.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed().endsWith("%%EOF"))
                out << fi.absoluteFilePath();
        }
        return out;
    }
    // Files of any kind in the folder, complete or not.
    int files() const { return int(QDir(dir_.path()).entryList(QDir::Files).size()); }

private:
    static bool schedulerRunning()
    {
        QProcess p;
        p.start(QStringLiteral("lpstat"), {QStringLiteral("-r")});
        return p.waitForFinished(5000) && p.exitCode() == 0 && !p.readAll().contains("not running");
    }
    static inline int serial_ = 0;
    QString name_, conf_, why_;
    QTemporaryDir dir_;
    bool added_ = false;
};

} // namespace vt::test

/*
 * Gives a test a throwaway folder to act as the program's home. The constructor keeps the former
 * VANTREL_HOME before pointing it at the folder, and the destructor puts it back; the other
 * methods fill the folder in between. The variable belongs to the whole process, so two such
 * objects must end in the reverse order of their making.
 */
#include "tests/support/ProgramFolder.h"
#include "store/Schema.h"
#include "tests/support/BuildPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace vt::test {

TempProgramFolder::TempProgramFolder()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary program folder");
    // qgetenv gives an empty array for an unset and an empty variable alike, so this flag tells
    // the destructor which to restore.
    hadHome_ = qEnvironmentVariableIsSet("VANTREL_HOME");
    oldHome_ = qgetenv("VANTREL_HOME");
    qputenv("VANTREL_HOME", QFile::encodeName(path()));
}

TempProgramFolder::~TempProgramFolder()
{
    if (hadHome_)
        qputenv("VANTREL_HOME", oldHome_);
    else
        qunsetenv("VANTREL_HOME");
}

QString TempProgramFolder::path() const
{
    return dir_.path() + QLatin1Char('/');
}

void TempProgramFolder::createDatabases()
{
    vt::store::createOrderDatabase(path() + QStringLiteral("order.dba"));
    vt::store::createBackupDatabase(path() + QStringLiteral("backup.dba"));
}

void TempProgramFolder::copyShippedData()
{
    const QString source = vt::test::sourceDir() + "/data";
    if (!QFileInfo(source).isDir())
        return;
    const QDir from(source);
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = path() + from.relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so an earlier target has to go first.
        QFile::remove(target);
        if (!QFile::copy(file, target))
            throw std::runtime_error(("cannot copy " + file).toStdString());
        // The copy takes over the source's permissions, and a read-only source would leave a file
        // the test cannot change.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
}

void TempProgramFolder::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString target = path() + name;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + target).toStdString());
}

} // namespace vt::test

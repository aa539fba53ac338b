#pragma once
// A temporary program folder for one test: sets VANTREL_HOME, can hold fresh databases.
#include <QString>
#include <QTemporaryDir>

namespace vt::test {

class TempProgramFolder {
public:
    TempProgramFolder();             // creates the folder and sets VANTREL_HOME to it
    ~TempProgramFolder();            // restores VANTREL_HOME
    QString path() const;            // with a trailing "/"
    QString file(const QString& name) const { return path() + name; }
    // Writes fresh order.dba and backup.dba made by the program's own schema code.
    void createDatabases();
    // Copies the shipped data folder (templates, reference data) into the program folder.
    void copyShippedData();
    void writeFile(const QString& name, const QByteArray& bytes);
private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    bool hadHome_ = false;
};

} // namespace vt::test

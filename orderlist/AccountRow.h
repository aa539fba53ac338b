#pragma once
// One account of `userid`.
#include <QString>

struct AccountRow {
    qint64 rowid = 0;       // row of `userid`; 0 while the row is not written yet
    QString user;
    QString pass;           // hash, empty (no password) or an old clear-text value
    qint64 odedit = 1;
    qint64 mbedit = 1;
    qint64 sysedit = 1;
    qint64 useredit = 1;
    qint64 bz = 0;
    qint64 index = 0;
    QString email;
    QString sess;
    QString resess;

    bool isMaster() const { return bz == 1; }
    qint64 right(const QString& column) const;
    void setRight(const QString& column, qint64 v);
};

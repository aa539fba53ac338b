// A file's bytes, or none when it cannot be read.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vt::test {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace vt::test

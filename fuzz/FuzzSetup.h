#pragma once
// Start of the fuzz targets that store what they read. Including this defines
// LLVMFuzzerInitialize: it makes the Qt core application and opens `db`, a scratch order database
// in a temporary folder, both kept for the process's life. Include it from the target's file only.
#include "platform/db/Database.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>

namespace vt::fuzz {
inline vt::db::Connection* db = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.dba"));
    vt::store::createOrderDatabase(path);
    vt::fuzz::db = new vt::db::Connection;
    if (!vt::fuzz::db->open(path))
        std::abort();
    // A scratch file: no need to wait for the disk between inputs.
    vt::fuzz::db->execNative(QStringLiteral("PRAGMA synchronous=OFF"));
    return 0;
}

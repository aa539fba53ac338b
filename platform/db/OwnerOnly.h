#pragma once
// Database files hold orders and shop tokens: they are created readable and writable by their
// owner only (0600). SQLite gives a database's journal the mode of the database file.
#include <QString>

namespace vt::db {

// Creates an empty owner-only file where none exists (SQLite takes an empty file as a new
// database, VACUUM INTO and backups write into it); an existing file is made owner-only.
// False when the file can be neither created nor changed.
bool createOwnerOnly(const QString& path);

} // namespace vt::db

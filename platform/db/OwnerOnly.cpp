/*
 * Makes a file owner-only, letting O_EXCL decide in one step whether it is new, so an existing one
 * keeps its content and only changes mode.
 */
#include "platform/db/OwnerOnly.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::db {

bool createOwnerOnly(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        return ::close(fd) == 0;
    return errno == EEXIST && ::chmod(name.constData(), S_IRUSR | S_IWUSR) == 0;
}

} // namespace vt::db

#pragma once
// A field of a platform's CSV report as the platform writes it: in quotes, inner quotes doubled.
#include <QString>

namespace vt::test {

inline QString csvQuoted(QString v)
{
    return u'"' + v.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace vt::test

#pragma once
// The moment the program's clock stands at when each test starts: TestMain pins it there before
// every test, so dates the program stamps or shows are the same whatever the hour a test runs.
// A test that needs time to pass moves the clock on with vt::text::Clock::advance.
#include "platform/text/Clock.h"

#include <QDateTime>

namespace vt::test {

inline QDateTime pinnedNow()
{
    return QDateTime(QDate(2026, 6, 17), QTime(10, 30));
}

} // namespace vt::test

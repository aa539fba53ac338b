// The browser engine's start switches, set once before a test program makes its application
// object (the engine reads them at its start).
#pragma once

#include "platform/browser/Browser.h"

namespace vt::test {

inline const bool browserPrepared = (vt::browser::prepareApplication(), true);

} // namespace vt::test

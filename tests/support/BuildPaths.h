#pragma once
// Where this build's sources and programs are, for tests and benches that read shipped files or
// start the built programs. Kept out of the compile lines so that the objects of one checkout
// serve another from the compiler cache.
#include <QString>

namespace vt::test {

QString sourceDir(); // the source tree, without a trailing "/"
QString binDir();    // the built programs and libprint.so, without a trailing "/"

} // namespace vt::test

/*
 * printed() returns 1, the value shipped() and started() pass on.
 */
#include "printing/Printing.h"

namespace vt::printing {
int printed() { return 1; }
}

/*
 * started() passes on waybill's shipped(), so app depends on waybill.
 */
#include "app/TForm1.h"
#include "waybill/TForm29.h"

namespace vt::app {
int started() { return vt::waybill::shipped(); }
}

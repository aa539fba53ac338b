/*
 * shipped() returns printed(), so waybill depends on printing below it.
 */
#include "waybill/TForm29.h"
#include "printing/Printing.h"

namespace vt::waybill {
int shipped() { return vt::printing::printed(); }
}

/*
 * Returns shipped(), whose declaration has to arrive through printing/Up.h.
 */
#include "printing/Up.h"

int probe() { return vt::waybill::shipped(); }

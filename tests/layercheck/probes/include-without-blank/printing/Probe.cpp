/*
 * Returns shipped(); the include directive needs no blank before the quote.
 */
#include"waybill/TForm29.h"

int probe() { return vt::waybill::shipped(); }

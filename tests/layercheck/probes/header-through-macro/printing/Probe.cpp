// Takes the include path from a macro, expanded before the lookup.
#define PROBE_HEADER "waybill/TForm29.h"
#include PROBE_HEADER

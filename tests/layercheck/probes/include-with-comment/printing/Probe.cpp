#include /*c*/ "waybill/TForm29.h"

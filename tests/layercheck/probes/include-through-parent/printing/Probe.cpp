#include "../waybill/TForm29.h"

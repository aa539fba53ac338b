#include "printing/sub/Up.h"

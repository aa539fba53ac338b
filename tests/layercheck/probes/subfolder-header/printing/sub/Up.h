#pragma once
#include "waybill/TForm29.h"

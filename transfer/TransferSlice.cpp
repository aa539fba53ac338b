#include "transfer/TransferSlice.h"

void TransferSlice::SpeedButton57Click()
{
}

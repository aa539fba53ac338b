// The ship-after-print prompt's 以后不再提示 box as the print commands and the basic settings
// reach it through their slices.
#include "waybill/TForm29.h"
#include "waybill/WaybillSlice.h"

#include <QCheckBox>

bool WaybillSlice::ShipPromptBoxTicked() const
{
    if (Form29)
        return Form29->CheckBox1->isChecked();
    return f29ck1 == 1;
}

void WaybillSlice::MirrorToShipPrompt(bool ticked)
{
    if (!Form29)
        return;
    // Disarmed while set, so that the box's handler does not copy it back into CheckBox48.
    Form29->ShipOptionLinked = 0;
    Form29->CheckBox1->setChecked(ticked);
    Form29->ShipOptionLinked = 1;
}

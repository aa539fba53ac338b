// 应用授权: the tail of a confirmed grant, the carrier's templates put first among the courier tabs.
#include "download/TForm6.h"

#include "download/DownloadSlice.h"
#include "printing/CloudPrintClient.h"
#include "printing/PrintingSlice.h"

namespace {

// Whether the cloud-print component is there: the client's own test, its folder setting.
bool cloudPrintComponentInstalled()
{
    return !vt::printing::CloudPrintSettings::read(downloadSlice()->ProgramFolder).folder.isEmpty();
}

} // namespace

void TForm6::ConfirmTail(const QString& carrier)
{
    PrintingSlice* printing = printingSlice();
    if (!printing || !printing->Templates.active())
        return;
    // Past the first choices of both carrier lists and with the cloud-print component there, the
    // component prints the carrier's template itself.
    const bool componentPrints =
        RadioGroup4->itemIndex() != 0 && RadioGroup3->itemIndex() != 0 && cloudPrintComponentInstalled();
    printing->PutGrantedCarrierFirst(carrier, componentPrints);
}

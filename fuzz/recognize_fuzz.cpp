// Pasted recipient text: recognition over the shipped region table and surname dictionary, then
// the region checks and the name picker on the same bytes read as GBK.
#include "editing/Address.h"
#include "editing/Surname.h"
#include "platform/text/Gbk.h"

#include <QCoreApplication>
#include <cstdint>

using namespace vt::editing;

namespace {
const RegionIndex* regions = nullptr;
const SurnameDictionary* surnames = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    regions = new RegionIndex(RegionIndex::fromCsv(QStringLiteral(VT_SOURCE_DIR "/data/region/code.csv")));
    surnames = SurnameDictionary::load(QStringLiteral(VT_SOURCE_DIR "/data/nav.dc"));
    if (!surnames || regions->rows().isEmpty())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the paste format, the rest is the pasted text.
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const int format = RecipientOnly + data[0] % 3;
    const Recognition r = recognizeRecipient(QString::fromUtf8(bytes), format, *regions, surnames);
    AddressParts fields = r.address;
    checkRegions(fields, *regions);
    pickName(vt::text::fromGbk(bytes.left(18)), *surnames);
    SurnameDictionary::fromGbk(bytes);
    return 0;
}

#pragma once
// Address recognition: pasted recipient text taken apart into name, phones, sender, goods line
// and an address cut into province, city, district, town and detail, completed from and checked
// against the region table `code`. Pure functions over text and an in-memory region index.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vt::editing {

class SurnameDictionary;

struct RegionRow {
    QString province, city, district;
};

// The region table held in memory and indexed by first character, built once per window.
class RegionIndex {
public:
    explicit RegionIndex(const QList<RegionRow>& rows);
    // The shipped CSV (省份,城市,地区,邮编,代码 with a header line), for tests and benchmarks.
    static RegionIndex fromCsv(const QString& path);
    ~RegionIndex();
    RegionIndex(RegionIndex&&) noexcept;

    // The rows in table order.
    const QList<RegionRow>& rows() const;

    struct Data;
    const Data& data() const { return *d_; }

private:
    std::unique_ptr<Data> d_;
};

struct AddressParts {
    QString province, city, district, town, detail;
    bool operator==(const AddressParts&) const = default;
};

// Cuts an address (name and phones already taken out) into its parts: province, city and
// district as the region table spells them, found written in full, without their suffix,
// without the province, or with the city left out; the town part up to 镇, 乡 or 街道; the rest
// is the detail. What the table does not know stays in the detail.
AddressParts completeAddress(const QString& text, const RegionIndex& regions);

// The three paste formats and the values stored for them.
enum PasteFormat { RecipientOnly = 3, GoodsFirst = 4, GoodsLast = 5 };

struct Recognition {
    QString name, mobile, phone;
    QString senderName, senderPhone;
    bool hasSender = false;
    // The goods line of formats 2 and 3: name, and properties (规格) and quantity when it has them.
    bool hasGoods = false;
    QString goodsName, goodsProps, goodsQuantity;
    bool hasProps = false;
    // A postcode and an ID-card number standing alone in the paste, taken out of the address.
    QString postcode, idNumber;
    AddressParts address;
    // Pasted words that went into no field (a chat line before the address, numbers beyond the
    // first few), blank-separated; empty when every word found its place.
    QString leftOut;
};

// The module behind "识别": takes pasted recipient text apart into name, numbers, sender, goods
// line and an address completed from the region table. `dictionary` may be null (no name is then
// picked from glued text).
class RecipientRecognizer {
public:
    RecipientRecognizer(const RegionIndex& regions, const SurnameDictionary* dictionary)
        : regions_(regions), dictionary_(dictionary)
    {
    }
    Recognition recognize(const QString& pasted, int format) const;

private:
    const RegionIndex& regions_;
    const SurnameDictionary* dictionary_;
};

// One recognition through a RecipientRecognizer.
Recognition recognizeRecipient(const QString& pasted, int format, const RegionIndex& regions,
                               const SurnameDictionary* dictionary);

// The goods line: name before the first blank, properties (规格) and quantity behind it.
void splitGoodsLine(const QString& line, Recognition& out);

// The checks after recognition: corrects the province or city where the table is unambiguous
// and returns the messages for what it cannot settle.
QStringList checkRegions(AddressParts& fields, const RegionIndex& regions);

// Text pasted from chats and web pages made plain: full-width letters, digits and punctuation
// as ASCII, every line break as "\n", tabs and odd blanks as blanks, emoji and invisible
// characters removed.
QString plainPastedText(const QString& text);

} // namespace vt::editing

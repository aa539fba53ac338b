// Pasted recipient text: recognition over the shipped region table and surname dictionary, then
// the region checks and the name picker on the same bytes read as GBK. Then a property: pasted
// after a name, a phone and its region words, a detail made of the input's words (place names,
// label words, address words, brackets, short numbers, postcodes, ID-card numbers) ends up in the
// detail in order, except the long label words and the numbers moved to their own fields, which
// stood alone in the paste.
#include "editing/Address.h"
#include "editing/Surname.h"
#include "platform/text/Gbk.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vt::editing;

namespace {
const RegionIndex* regions = nullptr;
const SurnameDictionary* surnames = nullptr;

// The words a detail is made of: no separator, colon, sender word or long digit run, so none of
// them is a name, a phone, a label or a separator where it stands.
const char* const kWords[] = {
    "浙江", "杭州", "西湖", "义乌", "北京", "上海", "浦东", "湖北", "神农架", "和田", "长沙", "朝阳", "广东", "南山",
    "省", "市", "区", "县", "镇", "乡", "街道", "村", "路", "号", "元", "楼", "室", "栋", "店", "超市", "驿站",
    "收货", "收件人", "收", "电话", "手机", "地址", "姓名", "邮寄", "联系人", "我的地址", "(收)", "是",
    "张", "王", "李", "科技园", "后送", "仓库", "商贸城", "(", ")", "（", "）", "A", "B座", "1", "23", "-",
    "所在地区", "详细地址", "收货人", "電話", "收貨人", "詳細地址", "手機", "地區", "社区", "花园",
    "邮编710065", "710065", "身份证110101199003071234", "11010119900307123X", "室",
};

// Label words that go wherever they stand glued to the text: a detail may lose them.
const char* const kGluedLabels[] = {"收货人姓名", "收件人姓名", "收货人", "收件人", "联系人", "所在地区", "详细地址", "收货地址", "收件地址",
                                    "联系地址", "邮寄地址", "收貨人姓名", "收貨人", "詳細地址", "邮编", "身份证"};
// Label words that go where they stand before a region's name (地址浙江省...).
const char* const kRegionLabels[] = {"手机号", "手機号", "电话", "手机", "地址", "姓名", "電話", "手機", "地區"};
const char* const kPlaces[] = {"浙江", "杭州", "西湖", "义乌", "北京", "上海", "浦东", "湖北", "神农架", "和田", "长沙", "朝阳", "广东", "南山"};

const QChar kMark = QChar(1);

bool isSeparator(QChar c)
{
    return c.isSpace() || c == kMark || QStringLiteral(",;、。/\\|，；").contains(c);
}

// Whether every character of want (separators aside) occurs in have, in order.
bool inOrder(const QString& want, const QString& have)
{
    int at = 0;
    for (QChar c : want) {
        if (isSeparator(c))
            continue;
        while (at < have.size() && have[at] != c)
            ++at;
        if (at == have.size())
            return false;
        ++at;
    }
    return true;
}

// The places where a number stands alone in text: no digit, letter or dash glued to it.
std::vector<qsizetype> alone(const QString& text, const QString& n)
{
    const auto glued = [](QChar c) { return c.isDigit() || (c.unicode() < 0x80 && c.isLetter()) || c == u'-'; };
    std::vector<qsizetype> out;
    for (qsizetype at = text.indexOf(n); at >= 0; at = text.indexOf(n, at + 1))
        if (!(at > 0 && glued(text[at - 1])) && !(at + n.size() < text.size() && glued(text[at + n.size()])))
            out.push_back(at);
    return out;
}

// Whether want keeps its order in have once each moved number is taken from one of the places
// where it stands alone.
bool keptWith(const QString& want, const QStringList& moved, const QString& have)
{
    if (moved.isEmpty())
        return inOrder(want, have);
    for (qsizetype at : alone(want, moved.front()))
        if (keptWith(QString(want).remove(at, moved.front().size()), moved.mid(1), have))
            return true;
    return false;
}

void detailKeepsTheText(const uint8_t* data, size_t size)
{
    QString chunk;
    for (size_t i = 0; i < size && i < 40; ++i) {
        const QString w = QString::fromUtf8(kWords[data[i] % (sizeof kWords / sizeof *kWords)]);
        // Digit runs stay short or whole numbers: two glued would be a phone number.
        int before = 0, lead = 0;
        while (before < chunk.size() && chunk[chunk.size() - 1 - before].isDigit())
            ++before;
        while (lead < w.size() && w[lead].isDigit())
            ++lead;
        if (lead && before && before + lead > 3)
            chunk += QStringLiteral("号");
        chunk += w;
    }
    const QString detail = QStringLiteral("文三路") + chunk + QStringLiteral("号");
    const Recognition r = recognizeRecipient(QStringLiteral("张三 13800138000 浙江省杭州市西湖区") + detail, RecipientOnly,
                                             *regions, surnames);
    if (r.name != QStringLiteral("张三"))
        return;
    QString want = plainPastedText(detail);
    // A label that may go leaves a mark that nothing needs to match and no number is glued to.
    for (const char* label : kGluedLabels)
        want.replace(QString::fromUtf8(label), kMark);
    for (const char* label : kRegionLabels)
        for (const char* place : kPlaces)
            want.replace(QRegularExpression(QString::fromUtf8(label) + QStringLiteral("\\x{1}*(?=") + QString::fromUtf8(place)
                                            + QLatin1Char(')')),
                         QString(kMark));
    // 收 before seven digits or more is a receiver's mark (张三收13800138000), the words of a
    // number before them its label.
    static const QRegularExpression beforeNumber(QStringLiteral("(\\(收\\)|收|电话|手机|電話|手機)(?=[\\x{1} ]*[(+]?[0-9](?:[\\x{1} -]*[0-9]){6})"));
    for (QString was; was != want;) {
        was = want;
        want.replace(beforeNumber, QString(kMark));
    }
    QStringList moved;
    for (const QString& n : {r.postcode, r.idNumber})
        if (!n.isEmpty()) {
            if (alone(want, n).empty()) {
                std::fprintf(stderr, "number taken from a longer one: %s -> %s\n", detail.toUtf8().constData(),
                             n.toUtf8().constData());
                std::abort();
            }
            moved << n;
        }
    const QString have = r.address.town + r.address.detail;
    if (!keptWith(want, moved, have)) {
        std::fprintf(stderr, "detail lost text: %s -> %s\n", detail.toUtf8().constData(), have.toUtf8().constData());
        std::abort();
    }
}

} // namespace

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
    detailKeepsTheText(data + 1, size - 1);
    return 0;
}

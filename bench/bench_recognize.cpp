// Recognition of 10,000 pasted recipient texts in the three paste formats against the full region
// table, against a baseline that only makes the same texts plain and finds their phone numbers
// with one expression. Median of 5 runs. Last line: texts_per_s=<n>.
#include "BenchTiming.h"
#include "editing/Address.h"
#include "editing/Surname.h"
#include "tests/support/BuildPaths.h"

#include <QRegularExpression>
#include <cstdio>
#include <random>
#include <vector>

using namespace vt::editing;

namespace {

constexpr int kTexts = 10000;
constexpr int kReps = 5;

// One pasted text with the paste format it was laid out for; the format goes to recognizeRecipient
// with it, so the two have to be made together.
struct Text {
    QString text;
    int format;
};

// The generator has a fixed seed, so the same region table gives the same texts in every run. The
// table must hold at least one row, because a row is picked by the remainder of its size.
std::vector<Text> makeTexts(const RegionIndex& regions)
{
    std::mt19937 rnd(20240314);
    const QList<RegionRow>& rows = regions.rows();
    const QStringList names = {"张伟", "王芳", "李娜", "欧阳娜娜", "刘洋", "陈静", "杨磊", "赵强", "黄勇", "周杰"};
    const QStringList streets = {"科技园路1号", "人民路88号3栋201", "解放大道100号", "中山东路5号A座", "幸福小区2单元502"};
    std::vector<Text> out;
    for (int i = 0; i < kTexts; ++i) {
        const RegionRow& r = rows[int(rnd() % rows.size())];
        const QString name = names[int(rnd() % names.size())];
        // Ten digits after the leading 1: a draw of 117 gives 3800000117 and so 13800000117, which
        // the baseline's phone expression matches as well.
        const QString phone = QStringLiteral("1%1").arg(3800000000LL + rnd() % 100000000, 10, 10, QChar('0'));
        QString province = r.province;
        // About one text in three carries a two-character province, such as 浙江 for 浙江省; city and
        // district stay whole.
        if (rnd() % 3 == 0)
            province = province.left(2); // written short
        const QString address = province + r.city + r.district + streets[int(rnd() % streets.size())];
        QString text;
        // Four layouts: spaces, full-width commas, labelled lines, and the parts run together,
        // where no separator shows the end of the address or of the name.
        switch (rnd() % 4) {
        case 0: text = name + " " + phone + " " + address; break;
        case 1: text = address + "，" + name + "，" + phone; break;
        case 2: text = "收货人：" + name + "\n手机号码：" + phone + "\n详细地址：" + address; break;
        default: text = address + name + phone; break;
        }
        // The draw takes RecipientOnly or one of the two values after it. The goods line is then
        // put on the side the format names, so text and format agree.
        const int format = int(RecipientOnly + rnd() % 3);
        if (format == GoodsFirst)
            text = "保温杯 500ml 2\n" + text;
        else if (format == GoodsLast)
            text += "\n保温杯";
        out.push_back({text, format});
    }
    return out;
}

} // namespace

int main()
{
    vt::bench::Stopwatch load;
    const RegionIndex regions = RegionIndex::fromCsv(vt::test::sourceDir() + "/data/region/code.csv");
    const SurnameDictionary* surnames = SurnameDictionary::load(vt::test::sourceDir() + "/data/nav.dc");
    std::printf("region index: %d rows in %.1f ms\n", int(regions.rows().size()), load.ms());
    const std::vector<Text> texts = makeTexts(regions);

    std::vector<double> ours, base;
    // Set back to zero in each repetition, so the figure printed at the end counts the texts of
    // one pass and not of all five.
    int placed = 0;
    static const QRegularExpression phone(QStringLiteral("1[3-9][0-9]{9}"));
    for (int rep = 0; rep < kReps; ++rep) {
        const double oursMs = vt::bench::timeIt([&] {
            placed = 0;
            for (const Text& x : texts) {
                const Recognition r = recognizeRecipient(x.text, x.format, regions, surnames);
                placed += !r.address.city.isEmpty();
            }
        });
        int found = 0;
        const double baseMs = vt::bench::timeIt([&] {
            for (const Text& x : texts)
                found += phone.match(plainPastedText(x.text)).hasMatch();
        });
        (void)found;
        ours.push_back(oursMs / 1e3);
        base.push_back(baseMs / 1e3);
    }
    const double o = vt::bench::median(ours), b = vt::bench::median(base);
    std::printf("recognition: %.3f s for %d texts (%d with a city), baseline plain text + phone: %.3f s\n", o,
                kTexts, placed, b);
    std::printf("ratio=%.2f\n", o / b);
    std::printf("texts_per_s=%.0f\n", kTexts / o);
    return 0;
}

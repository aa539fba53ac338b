#include "editing/Address.h"

#include "editing/Surname.h"
#include "platform/text/Gbk.h"
#include "platform/text/Municipality.h"
#include "platform/text/Simplified.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>

namespace vt::editing {

namespace {

enum Kind { Province, City, District };

struct Place {
    QString name, stem;
    int parent = -1;
    std::vector<int> children;
};

struct Key {
    QString text;
    Kind kind;
    int index;
    bool stem;
};

// Ethnic names of autonomous regions, prefectures, counties and banners, longest first where
// one ends another.
const QStringList& ethnicNames()
{
    static const QStringList names = [] {
        QStringList n = QStringLiteral(
            "维吾尔 柯尔克孜 乌孜别克 哈萨克 塔吉克 塔塔尔 达斡尔 鄂温克 鄂伦春 俄罗斯 土家 哈尼 傈僳 "
            "拉祜 东乡 纳西 景颇 仫佬 布朗 撒拉 毛南 仡佬 锡伯 阿昌 普米 德昂 保安 裕固 独龙 赫哲 门巴 "
            "珞巴 基诺 布依 朝鲜 高山 蒙古 壮 回 藏 苗 彝 满 侗 瑶 白 傣 黎 佤 畲 水 土 羌 怒 京 各")
                          .split(QLatin1Char(' '));
        return n;
    }();
    return names;
}

// The name without its administrative suffix and, for autonomous areas, its ethnic names;
// empty when fewer than 2 characters would be left.
QString stemOf(const QString& name, const QStringList& suffixes)
{
    QString s = name;
    bool autonomous = false;
    for (const QString& x : suffixes)
        if (s.endsWith(x) && s.size() > x.size()) {
            autonomous = x.startsWith(QStringLiteral("自治"));
            s.chop(x.size());
            break;
        }
    if (autonomous) {
        for (bool again = true; again;) {
            again = false;
            if (s.endsWith(QStringLiteral("族")))
                s.chop(1);
            for (const QString& e : ethnicNames())
                if (s.endsWith(e) && s.size() - e.size() >= 2) {
                    s.chop(e.size());
                    again = true;
                    break;
                }
        }
    }
    return s.size() >= 2 && s != name ? s : QString();
}

// 特区 is how sellers shorten 特别行政区 (香港特区).
const QStringList kProvinceSuffixes = {QStringLiteral("特别行政区"), QStringLiteral("自治区"), QStringLiteral("特区"),
                                       QStringLiteral("省"), QStringLiteral("市")};
// Every suffix the region table's city-level and county-level names end in, longer ones first
// where one ends another (林区 is a city's suffix only: 碑林区 is 碑林 and 区).
const QStringList kCitySuffixes = {QStringLiteral("自治州"), QStringLiteral("地区"), QStringLiteral("林区"),
                                   QStringLiteral("市"), QStringLiteral("盟"), QStringLiteral("州"),
                                   QStringLiteral("自治县"), QStringLiteral("县")};
const QStringList kDistrictSuffixes = {QStringLiteral("自治县"), QStringLiteral("自治旗"), QStringLiteral("新区"),
                                       QStringLiteral("特区"), QStringLiteral("矿区"), QStringLiteral("区"),
                                       QStringLiteral("县"), QStringLiteral("市"), QStringLiteral("旗")};

bool isSeparator(QChar c)
{
    return c.isSpace() || c == u',' || c == u';' || c == u'、' || c == u'。' || c == u'/' || c == u'\\'
        || c == u'|' || c == u'，' || c == u'；';
}

// A word that never follows a place name written without its suffix: the stem is then part of a
// street or building name (南京路, 长沙街).
bool continuesStreet(QChar c)
{
    static const QString words = QStringLiteral("路街巷弄道桥大村里湾园苑府城中东南西北");
    // (a word of a place name of its own when a district follows; see matchAt)
    return words.contains(c);
}

// A school or building that is often named after a city (南京大学, 中山中学, 武汉中心).
bool namedAfterCity(QStringView rest)
{
    for (const char16_t* w : {u"大学", u"中学", u"中心", u"大厦"})
        if (rest.startsWith(QStringView(w)))
            return true;
    return false;
}

// A road word (路, 街, 巷, 弄, 道) within n characters from pos.
bool roadWordWithin(const QString& s, int pos, int n)
{
    static const QString roads = QStringLiteral("路街巷弄道");
    for (int i = pos; i < s.size() && i < pos + n; ++i)
        if (roads.contains(s[i]))
            return true;
    return false;
}

} // namespace

struct RegionIndex::Data {
    std::vector<Place> provinces, cities, districts;
    QHash<QChar, std::vector<Key>> keys;
    QList<RegionRow> rows;

    std::vector<Place>& level(Kind k) { return k == Province ? provinces : k == City ? cities : districts; }
    const std::vector<Place>& level(Kind k) const
    {
        return k == Province ? provinces : k == City ? cities : districts;
    }
    bool municipality(int p) const { return p >= 0 && vt::text::isMunicipality(provinces[p].name); }
};

RegionIndex::RegionIndex(const QList<RegionRow>& rows) : d_(std::make_unique<Data>())
{
    Data& d = *d_;
    d.rows = rows;
    QHash<QString, int> provinceOf, cityOf, districtOf;
    for (const RegionRow& r : rows) {
        if (r.province.isEmpty())
            continue;
        int p = provinceOf.value(r.province, -1);
        if (p < 0) {
            p = int(d.provinces.size());
            provinceOf.insert(r.province, p);
            d.provinces.push_back({r.province, stemOf(r.province, kProvinceSuffixes), -1, {}});
        }
        if (r.city.isEmpty())
            continue;
        const QString ck = r.province + QLatin1Char('|') + r.city;
        int c = cityOf.value(ck, -1);
        if (c < 0) {
            c = int(d.cities.size());
            cityOf.insert(ck, c);
            d.cities.push_back({r.city, d.municipality(p) ? QString() : stemOf(r.city, kCitySuffixes), p, {}});
            d.provinces[p].children.push_back(c);
        }
        if (r.district.isEmpty())
            continue;
        const QString dk = ck + QLatin1Char('|') + r.district;
        if (!districtOf.contains(dk)) {
            const int x = int(d.districts.size());
            districtOf.insert(dk, x);
            d.districts.push_back({r.district, stemOf(r.district, kDistrictSuffixes), c, {}});
            d.cities[c].children.push_back(x);
        }
    }
    for (Kind k : {Province, City, District}) {
        const auto& places = d.level(k);
        for (int i = 0; i < int(places.size()); ++i) {
            d.keys[places[i].name[0]].push_back({places[i].name, k, i, false});
            if (!places[i].stem.isEmpty())
                d.keys[places[i].stem[0]].push_back({places[i].stem, k, i, true});
            // 内蒙 for 内蒙古, 黑龙 for 黑龙江: provinces are often written on two characters.
            if (k == Province && places[i].stem.size() == 3)
                d.keys[places[i].stem[0]].push_back({places[i].stem.left(2), k, i, true});
            // A name with its area in brackets (嘉模堂区（氹仔）): also with plain brackets, without
            // them, and with the area written first or alone (氹仔嘉模堂区, 氹仔).
            const QString& name = places[i].name;
            if (const qsizetype open = name.indexOf(u'（'); open > 0 && name.endsWith(u'）')) {
                const QString base = name.left(open), area = name.mid(open + 1, name.size() - open - 2);
                for (const QString& alias : {base + u'(' + area + u')', base, area + base, area})
                    if (alias.size() >= 2)
                        d.keys[alias[0]].push_back({alias, k, i, false});
            }
        }
    }
}

RegionIndex::~RegionIndex() = default;

const QList<RegionRow>& RegionIndex::rows() const
{
    return d_->rows;
}
RegionIndex::RegionIndex(RegionIndex&&) noexcept = default;

RegionIndex RegionIndex::fromCsv(const QString& path)
{
    QList<RegionRow> rows;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&f);
        in.setEncoding(QStringConverter::Utf8);
        in.readLine();
        while (!in.atEnd()) {
            const QStringList v = in.readLine().split(QLatin1Char(','));
            if (v.size() >= 3)
                rows.append({v[0], v[1], v[2]});
        }
    }
    return RegionIndex(rows);
}

namespace {

struct Match {
    Kind kind = Province;
    int index = -1;
    int length = 0;  // characters consumed, suffix included
    bool bare = false;  // a stem written without any suffix
    bool exact = false; // the place's own name, in full
    explicit operator bool() const { return index >= 0; }
};

const QStringList& suffixesOf(Kind k)
{
    return k == Province ? kProvinceSuffixes : k == City ? kCitySuffixes : kDistrictSuffixes;
}

// Is place i of level k inside the scope (a province or city index, -1 for anywhere)?
bool inScope(const RegionIndex::Data& d, Kind k, int i, int province, int city)
{
    if (k == Province)
        return province < 0 || i == province;
    if (k == City)
        return province < 0 || d.cities[i].parent == province;
    const int c = d.districts[i].parent;
    if (city >= 0)
        return c == city;
    return province < 0 || d.cities[c].parent == province;
}

// How a stem written without its suffix is taken before a word that also continues street names.
enum class StemRule {
    Strict, // a part of the street name unless a district of its own follows
    Loose,  // a place unless a road word (路, 街, 巷, 弄, 道) comes within three characters, or a
            // school or building named after the city follows (南京大学, 中山中学)
};

Match matchAt(const RegionIndex::Data& d, const QString& s, int pos, Kind k, int province, int city,
              StemRule rule = StemRule::Strict);

// The longest place of level k written at pos in s, within the scope.
Match matchAt(const RegionIndex::Data& d, const QString& s, int pos, Kind k, int province, int city, StemRule rule)
{
    Match best;
    if (pos >= s.size())
        return best;
    const auto it = d.keys.constFind(s[pos]);
    if (it == d.keys.constEnd())
        return best;
    int candidates = 0; // distinct places of the best length, for names that several places share
    for (const Key& key : *it) {
        if (key.kind != k || !inScope(d, k, key.index, province, city))
            continue;
        if (QStringView(s).mid(pos, key.text.size()) != key.text)
            continue;
        int len = key.text.size();
        bool bare = false, exact = !key.stem;
        if (key.stem) {
            const Place& p = d.level(k)[key.index];
            const QString rest = p.name.mid(key.text.size());
            int extra = 0;
            if (QStringView(s).mid(pos + len).startsWith(rest)) {
                extra = rest.size();
                exact = true;
            }
            else
                for (const QString& x : suffixesOf(k))
                    if (QStringView(s).mid(pos + len).startsWith(x)) {
                        extra = x.size();
                        break;
                    }
            if (extra == 0) {
                bare = true;
                // A stem followed by a street word is part of a street name, unless one of the
                // place's own districts follows (杭州西湖区) or it is a city of the province
                // just written (湖南长沙中山路, 新疆和田北京路).
                if (k != Province && pos + len < s.size() && continuesStreet(s[pos + len])
                    && !(k == City && (province >= 0 || matchAt(d, s, pos + len, District, -1, key.index)))
                    && !(rule == StemRule::Loose && !roadWordWithin(s, pos + len, 3)
                         && !namedAfterCity(QStringView(s).mid(pos + len))))
                    continue;
            }
            len += extra;
        }
        if (len > best.length || (len == best.length && exact && !best.exact)) {
            best = {k, key.index, len, bare, exact};
            candidates = 1;
        } else if (len == best.length && key.index != best.index && exact == best.exact) {
            ++candidates;
        }
    }
    // A name that several places share is left alone unless the scope settles it.
    if (best && candidates > 1 && province < 0 && city < 0 && k != Province)
        return Match();
    return best;
}

int skipSeparators(const QString& s, int pos)
{
    while (pos < s.size() && (isSeparator(s[pos]) || s[pos] == u'-' || s[pos] == u'_'))
        ++pos;
    return pos;
}

int skipWord(const QString& s, int pos, const QStringList& words)
{
    for (const QString& w : words)
        if (QStringView(s).mid(pos).startsWith(w))
            return pos + w.size();
    return pos;
}

QString cleanDetail(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\n' || c == u',' || c == u';' || c == u'、' || c == u'，' || c == u'；')
            continue;
        if (c.isSpace()) {
            if (!out.isEmpty() && !out.endsWith(QLatin1Char(' ')))
                out += QLatin1Char(' ');
            continue;
        }
        out += c;
    }
    out = out.trimmed();
    while (!out.isEmpty() && isSeparator(out[0]))
        out.remove(0, 1);
    return out;
}

// The town part at pos: up to and including 镇, 乡, 街道 (and its 办事处) or 苏木, a short run of
// name characters without digits or street words; its length, 0 when there is none.
int townAt(const QString& s, int pos)
{
    static const QString refused = QStringLiteral("路街巷弄号栋楼室区县市村");
    for (int i = pos + 1; i < s.size() && i < pos + 10; ++i) {
        const QChar c = s[i];
        if (c.isDigit() || c.unicode() < 0x80 || isSeparator(c))
            return 0;
        int end = 0;
        if (QStringView(s).mid(i).startsWith(QStringLiteral("街道办事处")))
            end = i + 5;
        else if (QStringView(s).mid(i).startsWith(QStringLiteral("街道")))
            end = i + 2;
        else if (c == u'镇' || c == u'乡')
            end = i + 1;
        else if (QStringView(s).mid(i).startsWith(QStringLiteral("苏木")))
            end = i + 2;
        if (end) {
            // 镇 or 乡 followed by 街 or 道 names a street (乡道, 镇街).
            if (end < s.size() && (s[end] == u'路' || s[end] == u'道'))
                return 0;
            return end - pos;
        }
        if (refused.contains(c))
            return 0;
    }
    return 0;
}

} // namespace

namespace {

// A county, district or prefecture written in full (or with its suffix) at pos that is longer
// than the province's short name found there (河南蒙古族自治县, 海南藏族自治州, 河北区).
bool longerPlaceAt(const RegionIndex::Data& d, const QString& s, int pos, const Match& province)
{
    if (!province.bare)
        return false;
    for (Kind k : {City, District})
        if (Match x = matchAt(d, s, pos, k, -1, -1); x && !x.bare && x.length > province.length)
            return true;
    return false;
}

} // namespace

AddressParts completeAddress(const QString& text, const RegionIndex& regions)
{
    const RegionIndex::Data& d = regions.data();
    AddressParts out;
    const QString s = text;
    int pos = skipSeparators(s, 0);
    pos = skipWord(s, pos, {QStringLiteral("中国大陆"), QStringLiteral("中华人民共和国"), QStringLiteral("中国")});
    pos = skipSeparators(s, pos);

    int province = -1, city = -1, district = -1;
    if (Match m = matchAt(d, s, pos, Province, -1, -1); m && !longerPlaceAt(d, s, pos, m)) {
        province = m.index;
        pos = skipSeparators(s, pos + m.length);
    }
    const QStringList directWords = {QStringLiteral("省直辖县级行政区划"), QStringLiteral("自治区直辖县级行政区划"),
                                     QStringLiteral("省直辖县级行政单位"), QStringLiteral("省直辖行政单位"),
                                     QStringLiteral("直辖县级行政区划"), QStringLiteral("直辖县级行政单位"),
                                     QStringLiteral("直辖县级"), QStringLiteral("省直辖县"), QStringLiteral("省直辖")};
    pos = skipSeparators(s, skipWord(s, pos, directWords));
    // The province written again, with or without the grouping words (海南省海南省白沙...).
    for (int before = -1; province >= 0 && before != pos;) {
        before = pos;
        if (Match m = matchAt(d, s, pos, Province, province, -1); m && !m.bare)
            pos = skipSeparators(s, skipWord(s, skipSeparators(s, pos + m.length), directWords));
    }

    if (d.municipality(province)) {
        city = d.provinces[province].children.empty() ? -1 : d.provinces[province].children.front();
        // The municipality repeated as its city (北京市北京市, 上海 上海市, 市辖区).
        const Place& p = d.provinces[province];
        pos = skipSeparators(s, skipWord(s, pos, {p.name, p.stem + QStringLiteral("市"), QStringLiteral("市辖区"), p.stem}));
        pos = skipSeparators(s, skipWord(s, pos, {QStringLiteral("市辖区")}));
        // The grouping word of a municipality's counties (重庆市县垫江县).
        if (pos < s.size() && s[pos] == u'县' && matchAt(d, s, skipSeparators(s, pos + 1), District, province, city))
            pos = skipSeparators(s, pos + 1);
    } else {
        Match c = matchAt(d, s, pos, City, province, -1);
        Match x = matchAt(d, s, pos, District, province, -1);
        // A county named like its city (朝阳县 of 朝阳市) or a district written before its city is
        // taken as the district when its name is longer than the city's.
        if (x && (!c || x.length > c.length || (!c.exact && x.exact && x.length >= c.length))) {
            district = x.index;
            city = d.districts[x.index].parent;
            pos = skipSeparators(s, pos + x.length);
        } else if (c) {
            city = c.index;
            pos = skipSeparators(s, pos + c.length);
        }
        // Without a province, a municipality district with no city (浦东新区...) still counts.
        if (province < 0 && city >= 0)
            province = d.cities[city].parent;
    }
    if (city >= 0 && district < 0) {
        pos = skipSeparators(s, skipWord(s, pos, {QStringLiteral("市辖区")}));
        // A city that is its own district (东莞市, 嘉峪关市) may be written twice.
        if (Match x = matchAt(d, s, pos, District, province, city)) {
            district = x.index;
            pos = skipSeparators(s, pos + x.length);
        } else if (Match y = matchAt(d, s, pos, District, province, -1); y && !y.bare) {
            // A district of another city of the province, written with its suffix: taken as
            // written; the region checks correct the city and say so.
            district = y.index;
            pos = skipSeparators(s, pos + y.length);
        }
    }
    // No place at all: a city written without its suffix before a word that also continues
    // street names (湘潭城塘社区), unless a road word follows it closely (南京东路).
    if (province < 0 && city < 0 && district < 0)
        if (Match c = matchAt(d, s, pos, City, -1, -1, StemRule::Loose)) {
            city = c.index;
            province = d.cities[city].parent;
            pos = skipSeparators(s, pos + c.length);
            if (Match x = matchAt(d, s, pos, District, province, city)) {
                district = x.index;
                pos = skipSeparators(s, pos + x.length);
            }
        }

    // The region written once more (所在地区 and 详细地址 of a shop page both holding it): each
    // part found again, written with its suffix, is skipped.
    const auto skipRepeat = [&](int at) {
        for (int before = -1; before != at;) {
            before = at;
            if (province >= 0) {
                if (Match m = matchAt(d, s, at, Province, province, -1); m && !m.bare)
                    at = skipSeparators(s, at + m.length);
                at = skipSeparators(s, skipWord(s, at, directWords));
            }
            if (city >= 0)
                if (Match m = matchAt(d, s, at, City, province, -1); m && !m.bare && m.index == city)
                    at = skipSeparators(s, at + m.length);
            if (d.municipality(province))
                at = skipSeparators(s, skipWord(s, at, {d.provinces[province].name, QStringLiteral("市辖区")}));
            if (district >= 0)
                if (Match m = matchAt(d, s, at, District, province, city); m && !m.bare && m.index == district)
                    at = skipSeparators(s, at + m.length);
        }
        return at;
    };
    pos = skipRepeat(pos);

    if (province >= 0)
        out.province = d.provinces[province].name;
    if (city >= 0)
        out.city = d.cities[city].name;
    if (district >= 0)
        out.district = d.districts[district].name;
    if (const int t = townAt(s, pos)) {
        out.town = s.mid(pos, t);
        pos = skipSeparators(s, pos + t);
        // Behind the town the region counts as written again only when the town follows it once
        // more (所在地区 and 详细地址 both holding the town); else it begins a name of the detail
        // (塘厦镇东莞市印中电子厂).
        if (const int again = skipRepeat(pos); again > pos && QStringView(s).mid(again).startsWith(out.town))
            pos = skipSeparators(s, again + t);
    }
    out.detail = cleanDetail(s.mid(pos));
    return out;
}

// ---------------------------------------------------------------------------------------------

QString plainPastedText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0xFF01 && c <= 0xFF5E) {
            out += QChar(char16_t(c - 0xFEE0));
        } else if (c == u'\r') {
            out += QLatin1Char('\n');
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n' || c == 0x2028 || c == 0x2029 || c == 0x85) {
            out += QLatin1Char('\n');
        } else if (c == u'\t' || c == 0x3000 || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F
                   || c == 0x205F) {
            out += QLatin1Char(' ');
        } else if ((c >= 0x200B && c <= 0x200F) || c == 0xFEFF || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F)
                   || (c >= 0x202A && c <= 0x202E)) {
            // invisible marks
        } else if (QChar::isHighSurrogate(c) || QChar::isLowSurrogate(c)) {
            // emoji and other characters beyond GBK act as blanks
            if (QChar::isHighSurrogate(c))
                out += QLatin1Char(' ');
        } else if (c < 0x20) {
            out += QLatin1Char(' ');
        } else if (c == u'【' || c == u'】' || c == u'「' || c == u'」' || c == u'『' || c == u'』' || c == u'〔'
                   || c == u'〕' || c == u'[' || c == u']' || c == u'<' || c == u'>' || c == u'《' || c == u'》') {
            out += QLatin1Char(' ');
        } else if (QChar::category(c) == QChar::Symbol_Other || c == u'★' || c == u'☆') {
            out += QLatin1Char(' ');
        } else {
            out += QChar(c);
        }
    }
    return out;
}

namespace {

struct Span {
    int start, end;
};

bool overlaps(const std::vector<Span>& spans, int a, int b)
{
    for (const Span& s : spans)
        if (a < s.end && s.start < b)
            return true;
    return false;
}

bool isCjk(QChar c)
{
    return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF;
}

// The traditional forms of the characters of label words, one for one (電話, 收貨人, 手機, 地區,
// 詳細地址, 聯繫電話, 郵編, 身份證, 發件人), so that label searches run on one text whose
// positions are those of the paste.
// Without any of them the result shares the paste's text.
QString foldLabels(const QString& s)
{
    static const QString from = QStringLiteral("電話貨機區詳細聯繫係絡碼號郵編證發買");
    static const QString to = QStringLiteral("电话货机区详细联系系络码号邮编证发买");
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(0x10000, 0);
        for (qsizetype i = 0; i < from.size(); ++i)
            t[from[i].unicode()] = to[i].unicode();
        return t;
    }();
    QString f = s;
    for (qsizetype k = 0; k < s.size(); ++k)
        if (const char16_t c = table[s[k].unicode()])
            f[k] = QChar(c);
    return f;
}

// Replaces every match of re in the folded text f, in f and in s alike, by what rep gives for
// the match (rep reads s for the pasted characters).
template <typename Rep>
void replaceFolded(QString& s, QString& f, const QRegularExpression& re, Rep rep)
{
    auto it = re.globalMatch(f);
    if (!it.hasNext())
        return;
    if (f.isSharedWith(s)) {
        // No traditional form: one text.
        QString ns;
        qsizetype last = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            ns += QStringView(s).mid(last, m.capturedStart() - last);
            ns += rep(m);
            last = m.capturedEnd();
        }
        ns += QStringView(s).mid(last);
        s = ns;
        f = s;
        return;
    }
    QString ns, nf;
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString r = rep(m);
        ns += QStringView(s).mid(last, m.capturedStart() - last);
        ns += r;
        nf += QStringView(f).mid(last, m.capturedStart() - last);
        nf += r;
        last = m.capturedEnd();
    }
    ns += QStringView(s).mid(last);
    nf += QStringView(f).mid(last);
    s = ns;
    f = nf;
}

const QString kAddressChars = QStringLiteral("省市区县镇乡村路街道巷弄号楼栋幢单元室层院园苑厦场寓舍站店部组队屯庄里湾岛州旗盟");

// Label words go only where they stand as labels: before a colon, where a line or a part of the
// text begins, or, for the words of a number, right before the number; the long words of a name
// or an address block (收货人, 所在地区, 详细地址) also where they are glued to the text before
// them. The same short words inside an address (仓库收货后送, 电话亭旁) stay. Traditional forms
// count as the simplified ones.
void removeLabels(QString& s)
{
    QString f = foldLabels(s);
    auto blank = [](const QRegularExpressionMatch&) { return QStringLiteral(" "); };
    auto keepFirst = [&s](const QRegularExpressionMatch& m) {
        return s.mid(m.capturedStart(1), m.capturedLength(1)) + QLatin1Char(' ');
    };
    static const QRegularExpression labelled(QStringLiteral(
        "(收货人姓名|收件人姓名|收货人|收件人|联系人|收货地址|收件地址|详细地址|所在地区|所在地|地区|省市区|联系地址|"
        "联系方式|联系电话|联系手机|联系号码|电话号码|手机号码|手机号|固定电话|座机号码|座机号|座机|虚拟号码|虚拟号|号码|"
        "手机|电话|固话|姓名|名字|地址|邮寄地址|"
        "收货|收件|邮寄|我的地址|地址是|我|是|Tel|TEL|tel|Phone|phone|Mobile|mobile)\\s*:"));
    replaceFolded(s, f, labelled, blank);
    // Without a colon where a line or a part of the text begins, as shop pages copy their blocks
    // (收货人 赵*明, 所在地区浙江省...) and chats write them (我的地址是浙江省...).
    static const QRegularExpression leading(QStringLiteral(
        "(^|[\\n,;，；、 ])(我的地址是|我的地址|地址是|收货人姓名|收件人姓名|收货人|收件人|联系人|收货地址|收件地址|"
        "详细地址|所在地区|所在地|地区|联系地址|联系方式|联系电话|联系手机|联系号码|电话号码|手机号码|手机号|固定电话|"
        "座机号码|座机号|座机|手机|电话|固话|姓名|地址|收货|收件|邮寄)(?![省市县区])"));
    replaceFolded(s, f, leading, keepFirst);
    // The words of a number right before it (张三电话13800138000).
    static const QRegularExpression number(QStringLiteral(
        "(联系方式|联系电话|联系手机|联系号码|电话号码|手机号码|手机号|固定电话|座机号码|座机号|座机|"
        "(?:阿里|淘宝|天猫|拼多多|京东|抖音)?虚拟号码?|号码|手机|电话|固话)(?=\\s*(\\+|\\(|（)?[0-9][0-9 -]{6})"));
    replaceFolded(s, f, number, blank);
    // A note that a number is a privacy number, standing on its own or in brackets behind it
    // (18412345678-1234（虚拟号）, 此号码为虚拟号): no part of the address.
    static const QRegularExpression privacy(QStringLiteral(
        "[(（]?\\s*(?:此号码为|此号码是|此号为|该号码为|为)?(?:阿里|淘宝|天猫|拼多多|京东|抖音)?虚拟号码?\\s*[)）]?"
        "(?=\\s|[,;，；、。]|$)"));
    if (f.contains(QStringLiteral("虚拟号")))
        replaceFolded(s, f, privacy, blank);
    const bool one = f.isSharedWith(s);
    for (const char* w : {"'", "\"", "?"}) {
        s.remove(QString::fromUtf8(w));
        f.remove(QString::fromUtf8(w));
    }
    s.replace(QLatin1Char(':'), QLatin1Char(' '));
    f.replace(QLatin1Char(':'), QLatin1Char(' '));
    if (one)
        f = s;
    // 收 or (收) behind a name: before a separator, a phone number (seven digits or more, spaces
    // and dashes between) or the end (张三收 138..., 张三(收)).
    static const QRegularExpression receive(QStringLiteral(
        "(\\(收\\)|收)(?=\\s*[,，;；、\\n]|\\s*(\\+|\\(|（)?[0-9](?:[ -]*[0-9]){6}|\\s|$)"));
    replaceFolded(s, f, receive, blank);
    // After that, so that no blank it leaves makes a 收 a receiver's mark: the long words glued to
    // the text before them (西湖区收货人周明远, 文三路详细地址黄龙...):
    // a name label leaves a blank; an address label between an address word and a Chinese
    // character leaves nothing, so that the two parts of the address stay one.
    static const QRegularExpression glued(QStringLiteral(
        "(收货人姓名|收件人姓名|收货人|收件人|联系人)|(所在地区|详细地址|收货地址|收件地址|联系地址|邮寄地址)"
        "(?=\\s*[^\\s,;，；、。])"));
    if (f.contains(u'人') || f.contains(u'址') || f.contains(QStringLiteral("地区")))
        replaceFolded(s, f, glued, [&f](const QRegularExpressionMatch& m) {
            const qsizetype at = m.capturedStart(), end = m.capturedEnd();
            if (m.capturedLength(2) && at > 0 && (kAddressChars.contains(f[at - 1]) || f[at - 1].isDigit())
                && end < f.size() && isCjk(f[end]))
                return QString();
            return QStringLiteral(" ");
        });
}

// Other data pasted with the recipient, with the words that name it (订单号 3456..., 微信号 abc123,
// QQ 12345): taken out of s wherever it stands, and named in what fits no field. Only a value of
// Latin letters, digits and _ - is taken with its word.
QStringList takeOtherData(QString& s)
{
    static const QRegularExpression data(QStringLiteral(
        "(订单编号|订单号|微信号|微信|QQ号|QQ|qq|旺旺号|旺旺)\\s*([0-9A-Za-z][0-9A-Za-z_-]*)(?![0-9A-Za-z_-])"));
    QStringList taken;
    if (!s.contains(QStringLiteral("订单")) && !s.contains(QStringLiteral("微信")) && !s.contains(QStringLiteral("旺旺"))
        && !s.contains(QLatin1String("QQ"), Qt::CaseInsensitive))
        return taken;
    QString f = foldLabels(s);
    replaceFolded(s, f, data, [&](const QRegularExpressionMatch& m) {
        taken << m.captured(1) + QLatin1Char(' ') + m.captured(2);
        return QStringLiteral("\n");
    });
    return taken;
}

void takeSender(QString& s, Recognition& out)
{
    static const QRegularExpression keyword(QStringLiteral("(发件人|发货人|寄件人)"));
    const QRegularExpressionMatch m = keyword.match(foldLabels(s));
    if (!m.hasMatch())
        return;
    out.hasSender = true;
    const int from = m.capturedEnd();
    int digit = from;
    while (digit < s.size() && !(s[digit] >= u'0' && s[digit] <= u'9'))
        ++digit;
    int end = digit;
    while (end < s.size() && (s[end].isDigit() || s[end] == u'-' || s[end] == u' ' || s[end] == u'(' || s[end] == u')'))
        ++end;
    QString name = s.mid(from, digit - from);
    for (QChar c : QStringLiteral(",;、。\n"))
        name.replace(c, QLatin1Char(' '));
    out.senderName = name.simplified();
    out.senderPhone = s.mid(digit, end - digit).trimmed();
    s.replace(m.capturedStart(), end - m.capturedStart(), QStringLiteral("\n"));
}

// An ID-card number (18 characters: a region, a birth date, a sequence and a check character)
// and a postcode (6 digits) standing alone, taken out of s with the words that name them. Never
// part of a longer number, a house, room or phone number: neither is glued to a digit, a letter
// or a dash, and a postcode stands between blanks or words, not before a unit word (号, 室, 楼).
// The shop pages' 000000 (no postcode) goes without being kept.
void takeNumbers(QString& s, Recognition& out)
{
    static const QRegularExpression id(QStringLiteral(
        "(?:(?:身份证号码|身份证号|身份证|证件号码|证件号)\\s*)?(?<![0-9A-Za-z*#-])([1-9][0-9]{5}(?:19|20)[0-9]{2}"
        "(?:0[1-9]|1[0-2])(?:0[1-9]|[12][0-9]|3[01])[0-9]{3}[0-9Xx])(?![0-9A-Za-z*#-])"));
    static const QRegularExpression postcode(QStringLiteral(
        "(?:(?:邮政编码|邮编)\\s*)?(?<![0-9A-Za-z*#./-]|[区栋楼幢元室村组层座单])([0-8][0-9]{5})"
        "(?![0-9A-Za-z*#./-]|\\s*[号室楼栋幢单层弄户座房米元块期排组村区])"));
    // Only a run of 6 or 18 characters can be one.
    bool candidate = false;
    for (qsizetype i = 0, n = 0; i <= s.size() && !candidate; ++i) {
        if (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            ++n;
            continue;
        }
        candidate = n == 6 || n == 18 || (n == 17 && i < s.size() && (s[i] == u'X' || s[i] == u'x'));
        n = 0;
    }
    if (!candidate)
        return;
    QString f = foldLabels(s);
    if (const QRegularExpressionMatch m = id.match(f); m.hasMatch()) {
        out.idNumber = s.mid(m.capturedStart(1), m.capturedLength(1));
        s.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("\n"));
        f.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("\n"));
    }
    for (auto it = postcode.globalMatch(f); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString code = m.captured(1);
        // Glued to a road (高新四路710061) only where the road's text ends with it; else a house number.
        static const QString roads = QStringLiteral("路街巷弄道");
        if (const qsizetype at = m.capturedStart(1), end = m.capturedEnd(1);
            at > 0 && roads.contains(f[at - 1]) && end < f.size() && !isSeparator(f[end]) && f[end] != u'\n')
            continue;
        if (code == QStringLiteral("000000") || out.postcode.isEmpty()) {
            if (code != QStringLiteral("000000"))
                out.postcode = code;
            s.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), QLatin1Char('\n')));
        }
    }
}

// Mobile and fixed-line numbers in order of appearance, taken out of s; the start of the first.
int takePhones(QString& s, Recognition& out)
{
    // The extension of a privacy number: up to six digits after "-", "#", "转", "分机" or ",", the
    // last when no address word follows them (12号楼 is a house).
    static const QRegularExpression mobile(QStringLiteral(
        "(?<![0-9])(?:\\(?(?:\\+|00)?86\\)?[- ]?)?(1[3-9][0-9](?:[- ]?[0-9*]{4}){2})"
        "(?:(-|#| ?转 ?| ?分机 ?|,(?=[0-9]{1,6}(?![0-9号室楼栋幢单元层弄巷户座])))([0-9]{1,6}))?(?![0-9])"));
    static const QRegularExpression fixed(QStringLiteral(
        "(?<![0-9])(?:(?:\\+|00)?86[- ]?)?((?:\\(0[0-9]{2,3}\\)|0[0-9]{2,3})[- ]?[0-9]{7,8}(?:(?:-|#| ?转 ?| ?分机 ?)[0-9]{1,6})?|"
        "[48]00[- ]?[0-9]{3}[- ]?[0-9]{4})(?![0-9])"));
    static const QRegularExpression local(QStringLiteral("(?<![0-9a-zA-Z#-])([2-9][0-9]{6,7})(?![0-9a-zA-Z号室楼栋幢单层弄巷户座])"));
    std::vector<Span> spans;
    QStringList mobiles, fixeds;
    struct Found {
        int start, end;
        QString text;
        bool mobile;
    };
    std::vector<Found> found;
    // Numbers of Hong Kong, Macau (8 digits) and Taiwan (a mobile 9xx xxx xxx, a landline of an area
    // and 7 or 8 digits) with their country code, written +852, 00852, (853) or 886- before them:
    // kept as written, in the fixed-line field, whose text has no format rule.
    static const QRegularExpression abroad(QStringLiteral(
        "(?<![0-9])(?:(?:\\+|00)(?:852|853)[- ]?|\\((?:\\+|00)?(?:852|853)\\)[- ]?|(?:852|853)[- ])[2-9][0-9]{3}[- ]?[0-9]{4}"
        "(?![0-9])|"
        "(?<![0-9])(?:(?:\\+|00)886[- ]?|\\((?:\\+|00)?886\\)[- ]?|886[- ])(?:0?9[0-9]{2}(?:[- ]?[0-9]{3}){2}|"
        "0?[2-8][- ]?[0-9]{3,4}[- ]?[0-9]{4})(?![0-9])"));
    if (s.contains(QLatin1String("85")) || s.contains(QLatin1String("886")))
        for (auto it = abroad.globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            found.push_back({int(m.capturedStart()), int(m.capturedEnd()), m.captured().trimmed(), false});
            spans.push_back({int(m.capturedStart()), int(m.capturedEnd())});
        }
    for (auto it = mobile.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        if (overlaps(spans, m.capturedStart(), m.capturedEnd()))
            continue;
        QString t = m.captured(1).remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
        // An extension (a privacy number's 18612345678-1234) is kept as written, blanks left out.
        if (m.capturedLength(3))
            t += m.captured(2).trimmed() + m.captured(3);
        found.push_back({int(m.capturedStart()), int(m.capturedEnd()), t, true});
        spans.push_back({int(m.capturedStart()), int(m.capturedEnd())});
    }
    // A mobile glued to a room number (3单元50213912345678): the last 11 digits of a longer run;
    // the digits before it stay in the address.
    static const QRegularExpression glued(QStringLiteral("(?<![0-9])[0-9]{1,6}(1[3-9][0-9]{9})(?![0-9A-Za-z])"));
    bool longRun = false;
    for (qsizetype i = 0, n = 0; i <= s.size() && !longRun; ++i) {
        const bool digit = i < s.size() && s[i] >= u'0' && s[i] <= u'9';
        longRun = !digit && n >= 12 && n <= 17;
        n = digit ? n + 1 : 0;
    }
    if (longRun)
        for (auto it = glued.globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            if (overlaps(spans, m.capturedStart(), m.capturedEnd()))
                continue;
            found.push_back({int(m.capturedStart(1)), int(m.capturedEnd(1)), m.captured(1), true});
            spans.push_back({int(m.capturedStart()), int(m.capturedEnd())});
        }
    for (const auto* re : {&fixed, &local})
        for (auto it = re->globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            if (overlaps(spans, m.capturedStart(), m.capturedEnd()))
                continue;
            static const QRegularExpression extension(QStringLiteral(" ?(转|分机) ?"));
            found.push_back({int(m.capturedStart()), int(m.capturedEnd()),
                             m.captured(1).replace(extension, QStringLiteral("\\1")), false});
            spans.push_back({int(m.capturedStart()), int(m.capturedEnd())});
        }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });
    // One number pasted several times is kept once; a paste of many numbers keeps the first few.
    constexpr int kMaxNumbers = 3;
    QStringList beyond;
    for (const Found& f : found) {
        QStringList& list = f.mobile ? mobiles : fixeds;
        if (list.contains(f.text) || beyond.contains(f.text))
            continue;
        (list.size() < kMaxNumbers ? list : beyond) << f.text;
    }
    out.leftOut = beyond.join(QLatin1Char(' '));
    out.mobile = mobiles.join(QLatin1Char(','));
    out.phone = fixeds.join(QLatin1Char(','));
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        s.replace(it->start, it->end - it->start, QStringLiteral("\n"));
    return found.empty() ? -1 : found.front().start;
}

bool hasAddressWord(const QString& seg)
{
    for (QChar c : seg)
        if (kAddressChars.contains(c) || c.isDigit())
            return true;
    return false;
}

// Where an address starts in seg: a province, or a city or district written with its suffix,
// within the first few characters; -1 when none.
int regionStart(const RegionIndex::Data& d, const QString& seg, int within)
{
    for (int i = 0; i <= within && i < seg.size(); ++i) {
        if (Match m = matchAt(d, seg, i, Province, -1, -1); m && (!m.bare || m.length < seg.size() - i))
            return i;
        for (Kind k : {City, District})
            if (Match m = matchAt(d, seg, i, k, -1, -1); m && !m.bare)
                return i;
    }
    return -1;
}

// The words of a number or an address glued before the region they label (张三电话浙江省...,
// 张三地址广东省...): a label with the address behind it, not a part of the name before it.
void removeLabelsBeforeRegion(const RegionIndex::Data& d, QString& s)
{
    static const QRegularExpression words(QStringLiteral(
        "(联系方式|联系电话|联系手机|电话号码|手机号码|手机号|固定电话|手机|电话|固话|地址|地区|姓名)\\s*"));
    static const QString keys = QStringLiteral("话話机機址名式");
    bool any = s.contains(QStringLiteral("地区")) || s.contains(QStringLiteral("地區"));
    for (qsizetype i = 0; i < s.size() && !any; ++i)
        any = s[i].unicode() >= 0x4E00 && keys.contains(s[i]);
    if (!any)
        return;
    QString f = foldLabels(s);
    for (auto it = words.globalMatch(f); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > 0 && !isSeparator(f[m.capturedStart() - 1])
            && regionStart(d, f.mid(m.capturedEnd(), 12), 0) == 0) {
            s.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), QLatin1Char(' ')));
            f.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), QLatin1Char(' ')));
        }
    }
}

// A place of a lower level right behind pos (blanks skipped), within the province or city.
bool placeFollows(const RegionIndex::Data& d, const QString& s, int pos, int province, int city)
{
    pos = skipSeparators(s, pos);
    if (city >= 0)
        return bool(matchAt(d, s, pos, District, province, city));
    return matchAt(d, s, pos, City, province, -1) || matchAt(d, s, pos, District, province, -1);
}

// Where the address starts in s, -1 when nowhere: the first province (written with its suffix,
// or without it and followed by one of its cities or districts), or the first city or district
// when it stands earlier. A city standing before a province of its own that is followed by a
// city is a shop or company name (东莞市某某公司 广东省东莞市...): the province starts the address;
// not so when the city is followed by one of its own districts, so that a province and county
// named again inside the detail (杭州西湖区文三路1号(浙江西湖科技园)) leave the address whole.
int addressStart(const RegionIndex::Data& d, const QString& s)
{
    int province = -1, provinceIndex = -1, place = -1, placeProvince = -1, placeCity = -1, placeLength = 0;
    for (int i = 0; i < s.size() && (province < 0 || place < 0); ++i) {
        if (province < 0) {
            if (Match m = matchAt(d, s, i, Province, -1, -1); m && (!m.bare || placeFollows(d, s, i + m.length, m.index, -1))) {
                province = i;
                provinceIndex = m.index;
            }
        }
        if (place < 0) {
            if (Match c = matchAt(d, s, i, City, -1, -1); c && (!c.bare || placeFollows(d, s, i + c.length, -1, c.index))) {
                place = i;
                placeProvince = d.cities[c.index].parent;
                placeCity = c.index;
                placeLength = c.length;
            } else if (Match x = matchAt(d, s, i, District, -1, -1); x && !x.bare) {
                place = i;
                placeProvince = d.cities[d.districts[x.index].parent].parent;
            }
        }
    }
    // The province written twice, the first time without its suffix (北京北京朝阳区): the address
    // starts at the first.
    if (province >= 0) {
        const Place& p = d.provinces[provinceIndex];
        int at = province;
        while (at > 0 && isSeparator(s[at - 1]))
            --at;
        for (const QString& w : {p.name, p.stem, p.stem.size() == 3 ? p.stem.left(2) : QString()})
            if (!w.isEmpty() && QStringView(s).left(at).endsWith(w)) {
                province = at - int(w.size());
                break;
            }
    }
    if (province < 0)
        return place;
    if (place < 0 || province <= place)
        return province;
    const Match m = matchAt(d, s, province, Province, -1, -1);
    if (placeProvince == provinceIndex && placeFollows(d, s, province + m.length, provinceIndex, -1)
        && !(placeCity >= 0 && placeFollows(d, s, place + placeLength, placeProvince, placeCity)))
        return province;
    return place;
}

// A name of two or more Chinese parts joined by a middle dot, as Uyghur, Kazakh or Mongolian and
// foreign names are written (热依拉·买买提, 艾力•买买提, 阿卜杜热合曼・阿卜杜拉): longer than
// other names, and their parts may hold characters that address words use (阿里木江), but
// never a digit or a word that only an address has.
bool dottedName(const QString& seg)
{
    static const QString dots = QStringLiteral("·•・‧∙.");
    static const QString placeMarks = QStringLiteral("省市区县镇乡路街巷弄号楼栋幢室层");
    if (seg.size() < 3 || seg.size() > 20)
        return false;
    int parts = 0, run = 0;
    for (QChar c : seg) {
        if (dots.contains(c)) {
            if (run == 0)
                return false;
            ++parts;
            run = 0;
        } else if (isCjk(c) && !placeMarks.contains(c)) {
            ++run;
        } else {
            return false;
        }
    }
    return parts >= 1 && run > 0;
}

bool nameLike(const QString& seg)
{
    static const QRegularExpression latin(QStringLiteral("^[A-Za-z][A-Za-z .]{0,19}$"));
    if (latin.match(seg).hasMatch())
        return true;
    // A masked or mixed name of a shop page: a Chinese first character, then Chinese, Latin
    // letters or * (王**, 赵*明, 刘xx, 孙k).
    static const QRegularExpression masked(QStringLiteral("^\\p{Han}(?=.*[A-Za-z*])[\\p{Han}A-Za-z*]{1,5}$"));
    if (masked.match(seg).hasMatch())
        return !hasAddressWord(seg);
    if (dottedName(seg))
        return true;
    if (seg.size() > 6)
        return false;
    for (QChar c : seg)
        if (!isCjk(c) && c != u'·' && c != u'.')
            return false;
    return !hasAddressWord(seg) || seg.endsWith(QStringLiteral("先生")) || seg.endsWith(QStringLiteral("女士"));
}

// The words that end the name of a place rather than of a person.
const QStringList& placeWords()
{
    static const QStringList words = QStringLiteral(
        "社区 小区 花园 大厦 公寓 广场 中心 大楼 家园 山庄 新村 新城 园区 校区 厂区 宿舍 公司 大学 学院 医院 "
        "市场 超市 商城 商场 酒店 宾馆 银行 驿站 村委 居委 花苑 公馆 大院 别墅 工业园 科技园 苑小区")
                                         .split(QLatin1Char(' '));
    return words;
}

// A word that ends in a place's own word is the name of a place, not of a person (荷塘社区,
// 翠湖花园, 南湖新村).
bool endsInPlaceWord(const QString& t)
{
    for (const QString& w : placeWords())
        if (t.endsWith(w))
            return true;
    return false;
}

// Text written before the region that belongs to the address: a street, house, room, building,
// shop or company (天河路385号, 太古汇一座1208室, 兴旺五金有限公司, B1208), not a chat line.
bool writtenBeforeRegion(const QString& t)
{
    // The words of a number or of other data left without their value (座机, 号码, 订单号).
    static const QStringList data = QStringLiteral("座机 号码 订单 单号 微信 虚拟号 QQ 旺旺").split(QLatin1Char(' '));
    for (const QString& w : data)
        if (t.contains(w, Qt::CaseInsensitive))
            return false;
    static const QString words = QStringLiteral("座厂司馆校所");
    bool digit = false, chinese = false;
    for (QChar c : t) {
        if (kAddressChars.contains(c) || words.contains(c))
            return true;
        digit = digit || c.isDigit();
        chinese = chinese || isCjk(c);
    }
    for (const QString& w : placeWords())
        if (t.contains(w))
            return true;
    return digit && !chinese;
}

// A shop or place word: what ends an address before a name written behind it (超市张元, 驿站王路,
// 阿福小店，李子元).
bool endsInShopWord(QStringView t)
{
    static const QString place = QStringLiteral("店部场厦站馆厅行司所铺吧社库");
    return !t.isEmpty() && (place.contains(t.back()) || t.endsWith(QStringLiteral("超市")));
}

// A name that ends in a character the address words use (李子元, 王小山, 张园): two or three
// Chinese characters from a surname, the address character only at the end, and no place word.
bool surnameWithAddressEnd(const QString& t, const SurnameDictionary* dictionary, bool afterShop)
{
    static const QString ends = QStringLiteral("元村山园城苑院庄里湾岛州屯队组部店场厦寓舍旗盟");
    if (!dictionary || t.size() < 2 || t.size() > 3 || !dictionary->startsSurname(t, 0) || endsInPlaceWord(t))
        return false;
    for (int i = 0; i < t.size(); ++i)
        if (!isCjk(t[i]) || (i + 1 < t.size() && kAddressChars.contains(t[i])))
            return false;
    // 村 ends a village's name unless a shop stands before it.
    return ends.contains(t.back()) && (t.back() != u'村' || afterShop);
}

QString cleanName(QString m)
{
    for (const char* w : {" ", ",", "，", "\n", "、", "；", ";", "/", "\\", "。"})
        m.remove(QString::fromUtf8(w));
    // A dot between the parts of a name stays (热依拉.买买提); one at either end goes.
    while (m.startsWith(u'.'))
        m.remove(0, 1);
    while (m.endsWith(u'.'))
        m.chop(1);
    return m;
}

} // namespace

void splitGoodsLine(const QString& line, Recognition& out)
{
    const QString g = line.trimmed();
    out.hasGoods = true;
    const int blank = g.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        out.goodsName = g;
        return;
    }
    out.goodsName = g.left(blank).trimmed();
    const QString rest = g.mid(blank + 1).trimmed();
    const int second = rest.indexOf(QLatin1Char(' '));
    if (second >= 0) {
        out.hasProps = true;
        out.goodsProps = rest.left(second).trimmed();
        out.goodsQuantity = rest.mid(second + 1).trimmed();
    }
}

Recognition recognizeRecipient(const QString& pasted, int format, const RegionIndex& regions,
                               const SurnameDictionary* dictionary)
{
    return RecipientRecognizer(regions, dictionary).recognize(pasted, format);
}

namespace {

// The name written behind a name label and a colon or a blank (收件人：许昌, 收货人 常德): the
// seller's own word that this text is the name, whatever place it is also named like.
QString labelledName(const QString& s)
{
    static const QRegularExpression label(QStringLiteral(
        "(?:^|[\\n,;，；、 ])(?:收货人姓名|收件人姓名|收货人|收件人|联系人|姓名)\\s*(?::\\s*|\\s+)([^\\s,;，；、:0-9]{1,20})"));
    if (!s.contains(u'人') && !s.contains(u'名') && !s.contains(u'貨'))
        return QString();
    const QRegularExpressionMatch m = label.match(foldLabels(s));
    return m.hasMatch() ? s.mid(m.capturedStart(1), m.capturedLength(1)) : QString();
}

// Does the province's name, with or without its suffix, end t?
bool endsWithPlace(const QString& t, const Place& p)
{
    return t.endsWith(p.name) || (!p.stem.isEmpty() && t.endsWith(p.stem))
        || (p.stem.size() == 3 && t.endsWith(p.stem.left(2)));
}

// How many of province, city and district an address has.
int placedLevels(const AddressParts& a)
{
    return int(!a.province.isEmpty()) + int(!a.city.isEmpty()) + int(!a.district.isEmpty());
}

Recognition recognizeText(const QString& pasted, int format, const RegionIndex& regions,
                          const SurnameDictionary* dictionary);

} // namespace

Recognition RecipientRecognizer::recognize(const QString& pasted, int format) const
{
    Recognition out = recognizeText(pasted, format, regions_, dictionary_);
    // An address in traditional characters (廣東省廣州市越秀區): recognised once more in simplified
    // ones, taken when that places more of the region. Simplified text is left as pasted, so that a
    // character that has both forms (乾县) stays as written.
    if (placedLevels(out.address) < 3)
        if (const QString simple = vt::text::simplifiedChinese(pasted); simple != pasted) {
            Recognition again = recognizeText(simple, format, regions_, dictionary_);
            if (placedLevels(again.address) > placedLevels(out.address))
                out = std::move(again);
        }
    return out;
}

namespace {

Recognition recognizeText(const QString& pasted, int format, const RegionIndex& regions,
                          const SurnameDictionary* dictionary)
{
    const RegionIndex::Data& d = regions.data();
    Recognition out;
    QString s = plainPastedText(pasted).trimmed();

    if (format == GoodsFirst || format == GoodsLast) {
        const bool first = format == GoodsFirst;
        int cut = first ? s.indexOf(QLatin1Char('\n')) : s.lastIndexOf(QLatin1Char('\n'));
        if (cut < 0)
            cut = first ? s.indexOf(QLatin1Char(',')) : s.lastIndexOf(QLatin1Char(','));
        if (cut >= 0) {
            splitGoodsLine(first ? s.left(cut) : s.mid(cut + 1), out);
            s = (first ? s.mid(cut + 1) : s.left(cut)).trimmed();
        }
    }

    const QString labelled = labelledName(s);
    removeLabels(s);
    removeLabelsBeforeRegion(d, s);
    takeSender(s, out);
    // Before the numbers: an order number is no ID-card number or phone.
    const QStringList otherData = takeOtherData(s);
    takeNumbers(s, out);
    // Where the first telephone number stood in s (-1: none); the name rules look beside it.
    const int PhonePos = takePhones(s, out);
    if (!otherData.isEmpty())
        out.leftOut = QStringList{otherData.join(QLatin1Char(' ')), out.leftOut}.join(QLatin1Char(' ')).trimmed();

    // Segments between separators, in order.
    struct Segment {
        int start;
        QString text;
    };
    std::vector<Segment> segments;
    for (int i = 0; i < s.size();) {
        while (i < s.size() && isSeparator(s[i]))
            ++i;
        const int start = i;
        while (i < s.size() && !isSeparator(s[i]))
            ++i;
        if (i > start)
            segments.push_back({start, s.mid(start, i - start)});
    }

    // The name: a short segment that is no address, best one starting with a surname and
    // standing next to the phone number.
    int nameIndex = -1, bestScore = -1;
    for (int i = 0; i < int(segments.size()); ++i) {
        const QString& t = segments[i].text;
        // The seller's labelled name: two to four Chinese characters without a region's suffix at
        // the end are the name, whatever place or address word they also are (桃园, 枣庄, 吉林).
        static const QString regionEnds = QStringLiteral("省市区县镇乡路街道巷弄号楼栋室村");
        if (!labelled.isEmpty() && t == labelled && t.size() >= 2 && t.size() <= 4
            && std::all_of(t.begin(), t.end(), isCjk) && !regionEnds.contains(t.back())) {
            nameIndex = i;
            break;
        }
        const bool plain = nameLike(t) && !endsInPlaceWord(t);
        if (!plain && !surnameWithAddressEnd(t, dictionary, i > 0 && endsInShopWord(segments[i - 1].text)))
            continue;
        // (A city and a district without suffixes take four characters at least.)
        if (regionStart(d, t, 0) == 0 || (t.size() >= 4 && addressStart(d, t) == 0))
            continue;
        // A district written without its suffix after its city (株洲 荷塘 社区).
        if (i > 0)
            if (Match x = matchAt(d, t, 0, District, -1, -1); x && x.length == t.size()) {
                const Place& c = d.cities[d.districts[x.index].parent];
                const QString& previous = segments[i - 1].text;
                if (previous.endsWith(c.name) || (!c.stem.isEmpty() && previous.endsWith(c.stem)))
                    continue;
            }
        if (Match m = matchAt(d, t, 0, Province, -1, -1); m && m.length == t.size())
            continue;
        // A city written without its suffix is the name only where it stands apart from the
        // address: not behind its province nor before one of its districts, and another place
        // written elsewhere (许昌 138... 河南省郑州市...).
        if (Match m = matchAt(d, t, 0, City, -1, -1); m && m.length == t.size()) {
            const auto apart = [&] {
                const Place& c = d.cities[m.index];
                if (i > 0 && endsWithPlace(segments[i - 1].text, d.provinces[c.parent]))
                    return false;
                if (i + 1 < int(segments.size())
                    && (matchAt(d, segments[i + 1].text, 0, District, -1, m.index)
                        || segments[i + 1].text.startsWith(QStringLiteral("市"))))
                    return false;
                QString others;
                for (int j = 0; j < int(segments.size()); ++j)
                    if (j != i)
                        others += segments[j].text + QLatin1Char(' ');
                return addressStart(d, others) >= 0;
            };
            if (!(m.bare && apart()))
                continue;
        }
        int score = 0;
        if (dictionary && dictionary->startsSurname(t, 0))
            score += 4;
        if (t.endsWith(QStringLiteral("先生")) || t.endsWith(QStringLiteral("女士")) || t.endsWith(QStringLiteral("小姐")))
            score += 4;
        if (t.size() >= 2 && t.size() <= 3)
            score += 1;
        if (PhonePos >= 0) {
            const int end = segments[i].start + t.size();
            const QStringView between = segments[i].start > PhonePos
                ? QStringView(s).mid(PhonePos, segments[i].start - PhonePos)
                : QStringView(s).mid(end, std::max(0, PhonePos - end));
            bool adjacent = true;
            for (QChar c : between)
                if (!isSeparator(c))
                    adjacent = false;
            if (adjacent)
                score += 2;
        }
        if (i == 0 || i == int(segments.size()) - 1)
            score += 1;
        // A name with an address character at its end only beside the phone, after the others.
        if (!plain && score < 6)
            continue;
        if (!plain)
            score -= 1;
        if (score > bestScore) {
            bestScore = score;
            nameIndex = i;
        }
    }

    if (nameIndex >= 0) {
        out.name = cleanName(segments[nameIndex].text);
        segments.erase(segments.begin() + nameIndex);
    }
    // Words before the address: a name when the name is still missing and they stand right
    // before the province; a street, building or company written first goes behind the detail;
    // anything else (a chat line) is left out and named in leftOut.
    QStringList before;
    {
        QString joined;
        std::vector<int> from;
        for (const Segment& g : segments) {
            from.push_back(int(joined.size()));
            joined += g.text + QLatin1Char(' ');
        }
        if (const int start = addressStart(d, joined); start > 0) {
            int k = 0;
            while (k + 1 < int(from.size()) && from[k + 1] <= start)
                ++k;
            for (int i = 0; i < k; ++i)
                before << segments[i].text;
            Segment& head = segments[k];
            const int at = start - from[k];
            const QString glued = head.text.left(at);
            if (out.name.isEmpty() && at >= 1 && at <= 5 && nameIndex < 0 && !hasAddressWord(glued))
                out.name = cleanName(glued);
            else if (at > 0)
                before << glued;
            head.start += at;
            head.text = head.text.mid(at);
            segments.erase(segments.begin(), segments.begin() + k);
        }
    }
    // Without a phone and a name-shaped segment there is no name.
    if (out.name.isEmpty() && nameIndex < 0 && !segments.empty() && dictionary && PhonePos >= 0) {
        // A name written behind the house number: the segment that ends at the phone number,
        // or the last one.
        {
            int k = int(segments.size()) - 1;
            if (PhonePos >= 0)
                for (int i = 0; i < int(segments.size()); ++i)
                    if (segments[i].start < PhonePos)
                        k = i;
            Segment& tail = segments[k];
            // The last 18 GBK bytes, whole characters only.
            int n = tail.text.size();
            while (n > 0 && vt::text::gbkLength(tail.text.mid(n - 1)) <= 18)
                --n;
            QString r = cleanName(pickName(tail.text.mid(n), *dictionary));
            static const QString before = QStringLiteral("号室楼栋层户院座幢元区村苑园厦场寓舍店部)");
            // A shop or place word ends the address before a name that ends in an address
            // word itself (超市张元, 驿站王路).
            const QString& t = tail.text;
            if (!(r.size() >= 2 && r.size() <= 4 && t.endsWith(r))) {
                r = t.right(2);
            }
            const int at = t.size() - r.size();
            const bool afterPlace = at > 0 && endsInShopWord(QStringView(t).left(at)) && r.size() == 2 && isCjk(r[1])
                && !kAddressChars.contains(r[0]);
            if (r.size() >= 2 && r.size() <= 4 && t.endsWith(r) && at > 0 && dictionary->startsSurname(r, 0)
                && ((!hasAddressWord(r)
                     && (t[at - 1].isDigit() || (t[at - 1].isLetter() && t[at - 1].unicode() < 0x80)
                         || before.contains(t[at - 1])))
                    || afterPlace)) {
                out.name = r;
                tail.text.chop(r.size());
            }
        }
    }

    QStringList rest;
    for (const Segment& g : segments)
        rest << g.text;
    out.address = completeAddress(rest.join(QLatin1Char(' ')), regions);
    QStringList kept, left;
    for (const QString& b : before)
        if (const QString t = cleanDetail(b); !t.isEmpty())
            (writtenBeforeRegion(t) ? kept : left) << t;
    if (!kept.isEmpty())
        out.address.detail = cleanDetail(out.address.detail + QLatin1Char(' ') + kept.join(QLatin1Char(' ')));
    if (!left.isEmpty())
        out.leftOut = QStringList{out.leftOut, left.join(QLatin1Char(' '))}.join(QLatin1Char(' ')).trimmed();
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QStringList checkRegions(AddressParts& f, const RegionIndex& regions)
{
    const QList<RegionRow>& rows = regions.rows();
    QStringList messages;
    auto stem = [](const QString& s) { return s.left(2); };
    int state = 0;
    if (!f.district.isEmpty()) {
        QList<const RegionRow*> hits;
        for (const RegionRow& r : rows)
            if (r.province == f.province && r.district.startsWith(stem(f.district)))
                hits << &r;
        if (hits.isEmpty()) {
            state = 1;
        } else if (stem(hits.front()->city) != stem(f.city)) {
            if (hits.size() == 1) {
                if (!f.city.isEmpty())
                    messages << QStringLiteral("城市录入有误，将自动纠错，请核实！");
                f.city = hits.front()->city;
            } else {
                bool any = false;
                for (const RegionRow* r : hits)
                    any = any || (!f.city.isEmpty() && r->city.startsWith(stem(f.city)));
                if (!any)
                    messages << QStringLiteral("城市录入有误，请核实！");
            }
        }
    } else {
        state = 2;
    }
    if (f.city.isEmpty() && f.district.isEmpty()) {
        messages << QStringLiteral("地址录入有误，请核实是否有错别字！");
        return messages;
    }
    if (f.district.isEmpty()) {
        const QString c = f.city.left(f.city.startsWith(QStringLiteral("张家")) || f.city.startsWith(QStringLiteral("阿拉")) ? 3 : 2);
        QString& field = f.town.size() > 1 ? f.town : f.detail;
        for (const RegionRow& r : rows)
            if (!r.district.isEmpty() && r.city.startsWith(c) && r.district != r.city && field.startsWith(stem(r.district))) {
                f.district = r.district;
                field.remove(0, field.startsWith(r.district) ? r.district.size() : 2);
                break;
            }
    }
    if (f.city.isEmpty()) {
        for (const RegionRow& r : rows)
            if (r.district == f.district && (f.province.isEmpty() || r.province == f.province)) {
                f.city = r.city;
                if (f.province.isEmpty())
                    f.province = r.province;
                break;
            }
    }
    if (state == 1 && !f.city.isEmpty()) {
        const RegionRow* hit = nullptr;
        for (const RegionRow& r : rows)
            if (r.city.startsWith(stem(f.city)) && r.district.startsWith(stem(f.district))) {
                hit = &r;
                break;
            }
        if (!hit)
            messages << QStringLiteral("省份、城市或区县录入有误！");
        else if (hit->province != f.province)
            f.province = hit->province;
    }
    if (state != 2 || f.city.isEmpty())
        return messages;
    const RegionRow* hit = nullptr;
    for (const RegionRow& r : rows)
        if (r.city.startsWith(f.city.left(f.city.startsWith(QStringLiteral("张家")) || f.city.startsWith(QStringLiteral("阿拉")) ? 3 : 2))) {
            hit = &r;
            break;
        }
    if (!hit) {
        messages << QStringLiteral("城市录入有误！");
        return messages;
    }
    if (hit->province == f.province)
        return messages;
    if (vt::text::isMunicipality(f.province)) {
        if (f.district.contains(u'县') || f.district.contains(u'区'))
            return messages;
        QString& field = f.town.size() > 1 ? f.town : f.detail;
        int q = field.indexOf(u'区');
        if (q < 0 && f.province == QStringLiteral("重庆市"))
            q = field.indexOf(u'县');
        if (q >= 0) {
            f.district += field.left(q + 1);
            field.remove(0, q + 1);
        }
        return messages;
    }
    messages << QStringLiteral("省份或城市录入有误！");
    return messages;
}

} // namespace vt::editing

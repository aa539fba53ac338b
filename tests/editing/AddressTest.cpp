// Pasted recipient texts as sellers get them from chats and shop pages, taken apart over the real
// region table and the shipped surname dictionary.
#include "editing/Address.h"
#include "editing/Surname.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vt::editing;

namespace {

const RegionIndex& regions()
{
    static const RegionIndex r = RegionIndex::fromCsv(QStringLiteral(VT_SOURCE_DIR "/data/region/code.csv"));
    return r;
}

const SurnameDictionary& surnames()
{
    static const SurnameDictionary* d = SurnameDictionary::load(QStringLiteral(VT_SOURCE_DIR "/data/nav.dc"));
    return *d;
}

struct Case {
    const char* text;
    const char* name;
    const char* mobile;
    const char* phone;
    const char* province;
    const char* city;
    const char* district;
    const char* town;
    const char* detail;
};

std::string show(const Recognition& r)
{
    const AddressParts& a = r.address;
    return QStringList{r.name, r.mobile, r.phone, a.province, a.city, a.district, a.town, a.detail}
        .join(QLatin1Char('|'))
        .toStdString();
}

std::string expected(const Case& c)
{
    return QStringList{QString::fromUtf8(c.name), QString::fromUtf8(c.mobile), QString::fromUtf8(c.phone),
                       QString::fromUtf8(c.province), QString::fromUtf8(c.city), QString::fromUtf8(c.district),
                       QString::fromUtf8(c.town), QString::fromUtf8(c.detail)}
        .join(QLatin1Char('|'))
        .toStdString();
}

// Each paste of a table recognised as format 1 gives the fields of its row.
template <size_t N>
void expectRecognised(const Case (&cases)[N])
{
    for (const Case& c : cases) {
        const Recognition r = recognizeRecipient(QString::fromUtf8(c.text), RecipientOnly, regions(), &surnames());
        EXPECT_EQ(show(r), expected(c)) << c.text;
    }
}

const Case kRecipientTexts[] = {
    // name, phone, address with every suffix
    {"张三 13800138000 广东省深圳市南山区粤海街道科技园路1号", "张三", "13800138000", "", "广东省", "深圳市", "南山区", "粤海街道", "科技园路1号"},
    // address first, name last
    {"广东省深圳市南山区科技园路1号 13800138000 张三", "张三", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    // name written against the house number, phone at the end
    {"广东省深圳市南山区科技园路1号张三13800138000", "张三", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    // name written against the province
    {"李四广东省广州市天河区天河路385号 13912345678", "李四", "13912345678", "", "广东省", "广州市", "天河区", "", "天河路385号"},
    // shop page copy with labels on lines, municipality repeated, dashed mobile
    {"收货人: 李四\n手机号码: 139-1234-5678\n所在地区: 北京市 北京市 朝阳区 建外街道\n详细地址: 建国路88号SOHO现代城5号楼1201",
     "李四", "13912345678", "", "北京市", "北京市", "朝阳区", "建外街道", "建国路88号SOHO现代城5号楼1201"},
    // municipality without 市, fixed line with area code
    {"上海 浦东新区 张江镇 祖冲之路899号 王五 021-12345678", "王五", "", "021-12345678", "上海市", "上海市", "浦东新区", "张江镇", "祖冲之路899号"},
    {"天津市天津市和平区南京路100号 赵六,13700000000", "赵六", "13700000000", "", "天津市", "天津市", "和平区", "", "南京路100号"},
    {"重庆市城口县葛城街道北大街5号 孙七 15800000000", "孙七", "15800000000", "", "重庆市", "重庆市", "城口县", "葛城街道", "北大街5号"},
    {"重庆万州区高笋塘 钱二 13300000000", "钱二", "13300000000", "", "重庆市", "重庆市", "万州区", "", "高笋塘"},
    // autonomous regions written short and in full
    {"新疆乌鲁木齐市天山区解放南路1号 周八 18900000000", "周八", "18900000000", "", "新疆维吾尔自治区", "乌鲁木齐市", "天山区", "", "解放南路1号"},
    {"吴九 13600000000 广西壮族自治区南宁市青秀区民族大道100号", "吴九", "13600000000", "", "广西壮族自治区", "南宁市", "青秀区", "", "民族大道100号"},
    {"西藏拉萨城关区北京中路1号 郑一 13500000001", "郑一", "13500000001", "", "西藏自治区", "拉萨市", "城关区", "", "北京中路1号"},
    // 盟 and 旗
    {"内蒙古阿拉善盟阿拉善左旗巴彦浩特镇王府街3号 冯二 13400000000", "冯二", "13400000000", "", "内蒙古自治区", "阿拉善盟", "阿拉善左旗", "巴彦浩特镇", "王府街3号"},
    {"内蒙古自治区锡林郭勒盟锡林浩特市额尔敦路9号，陈三，13100000000", "陈三", "13100000000", "", "内蒙古自治区", "锡林郭勒盟", "锡林浩特市", "", "额尔敦路9号"},
    // 自治州 in full and as 州
    {"湖北省恩施土家族苗族自治州恩施市舞阳坝街道施州大道2号 褚四 13200000000", "褚四", "13200000000", "", "湖北省", "恩施土家族苗族自治州", "恩施市", "舞阳坝街道", "施州大道2号"},
    {"湖北恩施州利川市东城街道1号 卫五 13200000001", "卫五", "13200000001", "", "湖北省", "恩施土家族苗族自治州", "利川市", "东城街道", "1号"},
    {"云南省德宏州芒市勐焕街道团结大街8号 蒋六 13200000002", "蒋六", "13200000002", "", "云南省", "德宏傣族景颇族自治州", "芒市", "勐焕街道", "团结大街8号"},
    // county-level cities: under a prefecture, directly under the province, cities without districts
    {"江苏省苏州市昆山市玉山镇前进路1号 沈七 13000000000", "沈七", "13000000000", "", "江苏省", "苏州市", "昆山市", "玉山镇", "前进路1号"},
    {"湖北省仙桃市沙嘴街道仙桃大道1号 韩八 13000000001", "韩八", "13000000001", "", "湖北省", "仙桃市", "", "沙嘴街道", "仙桃大道1号"},
    {"新疆阿拉尔市幸福路2号 杨九 13000000002", "杨九", "13000000002", "", "新疆维吾尔自治区", "阿拉尔市", "", "", "幸福路2号"},
    {"河南省济源市 朱十 13000000003 济源大道3号", "朱十", "13000000003", "", "河南省", "济源市", "", "", "济源大道3号"},
    {"广东省东莞市长安镇长青路5号 秦一 13000000004", "秦一", "13000000004", "", "广东省", "东莞市", "", "长安镇", "长青路5号"},
    {"河北省张家口市宣化区东大街1号 尤二 13000000005", "尤二", "13000000005", "", "河北省", "张家口市", "宣化区", "", "东大街1号"},
    {"张家口桥西区明德北街1号 许三 13000000006", "许三", "13000000006", "", "河北省", "张家口市", "桥西区", "", "明德北街1号"},
    {"山西省阳泉市矿区桃北西街1号 何四 13000000007", "何四", "13000000007", "", "山西省", "阳泉市", "矿区", "", "桃北西街1号"},
    // no province; city written without 市; county named like its city
    {"深圳市福田区华强北路1号 吕五 13000000008", "吕五", "13000000008", "", "广东省", "深圳市", "福田区", "", "华强北路1号"},
    {"浙江杭州西湖区文三路100号 施六 13000000009", "施六", "13000000009", "", "浙江省", "杭州市", "西湖区", "", "文三路100号"},
    {"杭州西湖区文三路100号 施六 13000000009", "施六", "13000000009", "", "浙江省", "杭州市", "西湖区", "", "文三路100号"},
    {"辽宁省朝阳县柳城镇1号 孔七 13000000010", "孔七", "13000000010", "", "辽宁省", "朝阳市", "朝阳县", "柳城镇", "1号"},
    // phones: +86, spaces inside, two mobiles, bracketed area code, extension of a privacy number
    {"+86 138 0013 8000 曹八 江苏省南京市鼓楼区中山路1号", "曹八", "13800138000", "", "江苏省", "南京市", "鼓楼区", "", "中山路1号"},
    {"严九 13800138000, 13900139000 江苏省南京市鼓楼区中山路1号", "严九", "13800138000,13900139000", "", "江苏省", "南京市", "鼓楼区", "", "中山路1号"},
    {"华十 (0755)12345678 13800138000 广东省深圳市南山区科技园路1号", "华十", "13800138000", "(0755)12345678", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    {"金一 13800138000-1234 广东省深圳市南山区科技园路1号", "金一", "13800138000-1234", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    {"金一，13800138000转1234，广东省深圳市南山区科技园路1号", "金一", "13800138000转1234", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    // full-width digits, commas and blanks, emoji, tabs, 0086, 先生, a postcode
    {"魏二，１３８００１３８０００，广东省深圳市南山区科技园路１号", "魏二", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    {"🎁陶三\t0086 13800138000\t📍广东省　深圳市　南山区　科技园路1号", "陶三", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    {"王先生 13800138000 广东省深圳市南山区科技园路1号 邮编:518000", "王先生", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    {"张三，广东 深圳市 南山区 科技园路1号 3栋 2单元，13800138000", "张三", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号 3栋 2单元"},
    {"收件人：欧阳娜娜\r\n联系电话：13800138000\r\n收货地址：四川省成都市武侯区人民南路四段1号", "欧阳娜娜", "13800138000", "", "四川省", "成都市", "武侯区", "", "人民南路四段1号"},
    // masked number of a shop page, (+86), labels without colons, 收 behind the name, Latin and Uyghur names
    {"收货人：刘洋\n手机号码：186****1234\n所在地区：浙江省杭州市余杭区五常街道\n详细地址：文一西路969号", "刘洋", "186****1234", "", "浙江省", "杭州市", "余杭区", "五常街道", "文一西路969号"},
    {"吴敏 (+86)13800138000 福建省厦门市思明区鹭江道8号", "吴敏", "13800138000", "", "福建省", "厦门市", "思明区", "", "鹭江道8号"},
    {"收件人张三 电话13800138000 地址广东省深圳市南山区科技园路1号", "张三", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    {"广东省深圳市南山区科技园路1号，张三收，13800138000", "张三", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    {"Tom 13800138000 广东省深圳市南山区科技园路1号", "Tom", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    {"买买提·艾力 13800138000 新疆喀什地区喀什市人民东路1号", "买买提·艾力", "13800138000", "", "新疆维吾尔自治区", "喀什地区", "喀什市", "", "人民东路1号"},
    {"张三 电话：0755-26543210 手机：13800138000 广东省深圳市南山区科技园路1号", "张三", "13800138000", "0755-26543210", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    // every level without its suffix; a street named after another city stays in the detail
    {"张三 13800138000 深圳南山科技园路1号", "张三", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号"},
    {"张三 13800138000 江苏省南京市南京路1号", "张三", "13800138000", "", "江苏省", "南京市", "", "", "南京路1号"},
    {"王五 13800138000 吉林省吉林市船营区1号", "王五", "13800138000", "", "吉林省", "吉林市", "船营区", "", "1号"},
    // province-direct counties of Hainan, 林区, Hong Kong, Taiwan
    {"郭敏 13800138000 海南省陵水县英州镇1号", "郭敏", "13800138000", "", "海南省", "陵水黎族自治县", "", "英州镇", "1号"},
    {"郑爽 13800138000 湖北省神农架林区松柏镇1号", "郑爽", "13800138000", "", "湖北省", "神农架林区", "", "松柏镇", "1号"},
    {"程潇 13800138000 香港特别行政区九龙油尖旺区弥敦道1号", "程潇", "13800138000", "", "香港特别行政区", "九龙", "油尖旺区", "", "弥敦道1号"},
    {"萧敬腾 13800138000 台湾省台北市信义区信义路五段7号", "萧敬腾", "13800138000", "", "台湾省", "台北市", "信义区", "", "信义路五段7号"},
    {"收货人:姜四 手机:13800138000 地址:广东省深圳市南山区南京路1号", "姜四", "13800138000", "", "广东省", "深圳市", "南山区", "", "南京路1号"},
};

TEST(RecipientText, PastedTextsFillTheFields)
{
    expectRecognised(kRecipientTexts);
}

// Pastes as sellers meet them daily: masked names of shop pages, chat words before the address,
// labelled blocks without colons, a number pasted twice, a region written twice.
const Case kSellerPastes[] = {
    // masked or mixed names
    {"王** 13812345678 江苏省南京市鼓楼区中山北路30号", "王**", "13812345678", "", "江苏省", "南京市", "鼓楼区", "", "中山北路30号"},
    {"赵*明，139****5678，浙江省宁波市鄞州区首南街道天童南路588号", "赵*明", "139****5678", "", "浙江省", "宁波市", "鄞州区", "首南街道", "天童南路588号"},
    {"刘xx 15012345678 广东省广州市天河区体育西路1号", "刘xx", "15012345678", "", "广东省", "广州市", "天河区", "", "体育西路1号"},
    {"孙k 18612345678 四川省成都市锦江区春熙路8号", "孙k", "18612345678", "", "四川省", "成都市", "锦江区", "", "春熙路8号"},
    {"四川省成都市锦江区春熙路8号 孙k 18612345678", "孙k", "18612345678", "", "四川省", "成都市", "锦江区", "", "春熙路8号"},
    {"湖南省长沙市岳麓区麓山南路2号，18612345678，钱**", "钱**", "18612345678", "", "湖南省", "长沙市", "岳麓区", "", "麓山南路2号"},
    {"周** 183****0021 山东省青岛市市南区香港中路10号", "周**", "183****0021", "", "山东省", "青岛市", "市南区", "", "香港中路10号"},
    // words before the address; a name behind the street glued to the phone
    {"麻烦发到 江苏省苏州市姑苏区人民路100号 陈晨 13912345678", "陈晨", "13912345678", "", "江苏省", "苏州市", "姑苏区", "", "人民路100号"},
    {"你好，地址是浙江省杭州市西湖区文三路100号，收件人周文，电话13900001111", "周文", "13900001111", "", "浙江省", "杭州市", "西湖区", "", "文三路100号"},
    {"东莞市兴旺五金有限公司 广东省东莞市长安镇振安路8号 李经理 13800001111", "李经理", "13800001111", "", "广东省", "东莞市", "", "长安镇", "振安路8号"},
    {"老板帮我发顺丰哈 湖北省武汉市洪山区珞喻路1037号 吴磊 15900002222", "吴磊", "15900002222", "", "湖北省", "武汉市", "洪山区", "", "珞喻路1037号"},
    {"浙江省杭州市西湖区文三路88号，周文13900001111", "周文", "13900001111", "", "浙江省", "杭州市", "西湖区", "", "文三路88号"},
    {"浙江省杭州市西湖区文三路88号周文13900001111", "周文", "13900001111", "", "浙江省", "杭州市", "西湖区", "", "文三路88号"},
    {"亲 发这个地址：福建省福州市鼓楼区五四路158号 林芳 13705910000", "林芳", "13705910000", "", "福建省", "福州市", "鼓楼区", "", "五四路158号"},
    // a city or county-level area given by its first two characters
    {"浙江义乌稠城街道工人北路1号 江雪 13800001234", "江雪", "13800001234", "", "浙江省", "金华市", "义乌市", "稠城街道", "工人北路1号"},
    {"江苏省昆山花桥镇徐公桥路1号 顾青 13800005678", "顾青", "13800005678", "", "江苏省", "苏州市", "昆山市", "花桥镇", "徐公桥路1号"},
    {"浙江省宁波鄞州区天童南路588号 蔡军 13800009999", "蔡军", "13800009999", "", "浙江省", "宁波市", "鄞州区", "", "天童南路588号"},
    // labelled blocks as shop pages copy them, with and without colons
    {"收货人：赵*明\n手机号码：139****5678\n所在地区：浙江省宁波市鄞州区首南街道\n详细地址：天童南路588号", "赵*明", "139****5678", "", "浙江省", "宁波市", "鄞州区", "首南街道", "天童南路588号"},
    {"收货人 赵*明\n手机号码 139****5678\n所在地区 浙江省宁波市鄞州区首南街道\n详细地址 天童南路588号", "赵*明", "139****5678", "", "浙江省", "宁波市", "鄞州区", "首南街道", "天童南路588号"},
    {"收货人赵*明\r\n手机号码13912345678\r\n所在地区浙江省宁波市鄞州区\r\n详细地址天童南路588号", "赵*明", "13912345678", "", "浙江省", "宁波市", "鄞州区", "", "天童南路588号"},
    {"收件人: 郑** 手机号码: 15888880000 所在地区: 上海上海市浦东新区 详细地址: 世纪大道100号", "郑**", "15888880000", "", "上海市", "上海市", "浦东新区", "", "世纪大道100号"},
    // the same number twice, and a long paste of one number
    {"周文 13900001111 浙江省杭州市西湖区文三路88号 电话13900001111", "周文", "13900001111", "", "浙江省", "杭州市", "西湖区", "", "文三路88号"},
    {"周文 139-0000-1111 浙江省杭州市西湖区文三路88号 13900001111", "周文", "13900001111", "", "浙江省", "杭州市", "西湖区", "", "文三路88号"},
    {"周文 0571-88886666 浙江省杭州市西湖区文三路88号 0571-88886666", "周文", "", "0571-88886666", "浙江省", "杭州市", "西湖区", "", "文三路88号"},
    // shop-page copy with a country code and a zero postcode, and a bracketed label block
    {"王**，86-13812345678，江苏省 南京市 鼓楼区 中山北路30号 ，000000", "王**", "13812345678", "", "江苏省", "南京市", "鼓楼区", "", "中山北路30号"},
    {"【收货人】孙k【电话】18612345678【地址】四川省成都市锦江区春熙路8号", "孙k", "18612345678", "", "四川省", "成都市", "锦江区", "", "春熙路8号"},
    // a region written twice (所在地区 and 详细地址 both holding it)
    {"蔡军 13800009999 浙江省宁波市鄞州区浙江省宁波市鄞州区天童南路588号", "蔡军", "13800009999", "", "浙江省", "宁波市", "鄞州区", "", "天童南路588号"},
    {"蔡军 13800009999 浙江省 宁波市 鄞州区 浙江省宁波市鄞州区首南街道天童南路588号", "蔡军", "13800009999", "", "浙江省", "宁波市", "鄞州区", "首南街道", "天童南路588号"},
    {"蔡军 13800009999 浙江省宁波市鄞州区 宁波市鄞州区天童南路588号", "蔡军", "13800009999", "", "浙江省", "宁波市", "鄞州区", "", "天童南路588号"},
    {"蔡军 13800009999 北京市北京市朝阳区北京市朝阳区建国路88号", "蔡军", "13800009999", "", "北京市", "北京市", "朝阳区", "", "建国路88号"},
};

TEST(RecipientText, SellerPastesFillTheFields)
{
    expectRecognised(kSellerPastes);
}

// Pastes that lost a place or the seller's text: places of the rarer suffixes written without
// them, names ending in an address word behind a shop, cities written like one of their counties,
// label words inside the detail, a province and county named again inside the detail.
const Case kHardPastes[] = {
    // every suffix of the region table: 林区, 盟, 地区, 自治州, 自治县, 县 of Taiwan, 特区, 矿区
    {"湖北神农架松柏镇1号 郑爽 13800138000", "郑爽", "13800138000", "", "湖北省", "神农架林区", "", "松柏镇", "1号"},
    {"郑爽 13800138000 湖北省神农架木鱼镇神农大道1号", "郑爽", "13800138000", "", "湖北省", "神农架林区", "", "木鱼镇", "神农大道1号"},
    {"内蒙古锡林郭勒锡林浩特市额尔敦路9号 陈三 13100000000", "陈三", "13100000000", "", "内蒙古自治区", "锡林郭勒盟", "锡林浩特市", "", "额尔敦路9号"},
    {"黑龙江大兴安岭漠河市西林吉镇1号 陈三 13100000000", "陈三", "13100000000", "", "黑龙江省", "大兴安岭地区", "漠河市", "西林吉镇", "1号"},
    {"吉林延边延吉市光明街1号 郭敏 13800138000", "郭敏", "13800138000", "", "吉林省", "延边朝鲜族自治州", "延吉市", "", "光明街1号"},
    {"海南陵水英州镇1号 郭敏 13800138000", "郭敏", "13800138000", "", "海南省", "陵水黎族自治县", "", "英州镇", "1号"},
    {"台湾花莲中正路1号 钱二 13300000000", "钱二", "13300000000", "", "台湾省", "花莲县", "", "", "中正路1号"},
    {"贵州省六盘水市六枝平寨镇1号 钱二 13300000000", "钱二", "13300000000", "", "贵州省", "六盘水市", "六枝特区", "平寨镇", "1号"},
    {"河北省石家庄市井陉矿区贾庄镇1号 钱二 13300000000", "钱二", "13300000000", "", "河北省", "石家庄市", "井陉矿区", "贾庄镇", "1号"},
    {"山西省太原市万柏林区1号 钱二 13300000000", "钱二", "13300000000", "", "山西省", "太原市", "万柏林区", "", "1号"},
    // a two-character name ending in an address word, behind a shop or place word, before the phone
    {"浙江省杭州市西湖区文三路100号华联超市张元13900001111", "张元", "13900001111", "", "浙江省", "杭州市", "西湖区", "", "文三路100号华联超市"},
    {"浙江省杭州市西湖区文三路100号便利店李村13900001111", "李村", "13900001111", "", "浙江省", "杭州市", "西湖区", "", "文三路100号便利店"},
    {"浙江省杭州市西湖区文三路100号菜鸟驿站王路13900001111", "王路", "13900001111", "", "浙江省", "杭州市", "西湖区", "", "文三路100号菜鸟驿站"},
    {"广东省深圳市南山区科技园路1号小卖部陈元 13800138000", "陈元", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号小卖部"},
    {"上海浦东新区世纪大道100号(上海浦东软件园)孙丽 13900001111", "孙丽", "13900001111", "", "上海市", "上海市", "浦东新区", "", "世纪大道100号(上海浦东软件园)"},
    // a city written without 市 that one of its counties is named like: the city, or the county
    // when its own suffix is written; a city stem before a street word
    {"新疆和田北京路1号 钱二 13300000000", "钱二", "13300000000", "", "新疆维吾尔自治区", "和田地区", "", "", "北京路1号"},
    {"新疆和田县北京路1号 钱二 13300000000", "钱二", "13300000000", "", "新疆维吾尔自治区", "和田地区", "和田县", "", "北京路1号"},
    {"台湾宜兰中正路1号 钱二 13300000000", "钱二", "13300000000", "", "台湾省", "宜兰县", "", "", "中正路1号"},
    {"湖南长沙中山路1号 钱二 13300000000", "钱二", "13300000000", "", "湖南省", "长沙市", "", "", "中山路1号"},
    {"湖南长沙县星沙街道1号 钱二 13300000000", "钱二", "13300000000", "", "湖南省", "长沙市", "长沙县", "星沙街道", "1号"},
    {"辽宁朝阳北大街1号 钱二 13300000000", "钱二", "13300000000", "", "辽宁省", "朝阳市", "", "", "北大街1号"},
    // label words inside the detail stay; labels before a number or a colon go
    {"张三 13800138000 浙江省杭州市西湖区文三路100号仓库收货后送三楼", "张三", "13800138000", "", "浙江省", "杭州市", "西湖区", "", "文三路100号仓库收货后送三楼"},
    {"张三 13800138000 浙江省杭州市西湖区文三路100号电话亭旁", "张三", "13800138000", "", "浙江省", "杭州市", "西湖区", "", "文三路100号电话亭旁"},
    {"张三 13800138000 浙江省杭州市西湖区文三路100号地址楼电话间手机店", "张三", "13800138000", "", "浙江省", "杭州市", "西湖区", "", "文三路100号地址楼电话间手机店"},
    {"张三收 13800138000 浙江省杭州市西湖区文三路100号代收点", "张三", "13800138000", "", "浙江省", "杭州市", "西湖区", "", "文三路100号代收点"},
    {"张三电话13800138000 浙江省杭州市西湖区文三路100号", "张三", "13800138000", "", "浙江省", "杭州市", "西湖区", "", "文三路100号"},
    {"北京北京朝阳区建国路88号 蔡军 13800009999", "蔡军", "13800009999", "", "北京市", "北京市", "朝阳区", "", "建国路88号"},
    // a province and county named again inside the detail
    {"杭州西湖区文三路100号(浙江西湖科技园) 张三 13800138000", "张三", "13800138000", "", "浙江省", "杭州市", "西湖区", "", "文三路100号(浙江西湖科技园)"},
    {"张三 13800138000 浙江杭州西湖区文三路100号（浙江义乌商贸城）3楼", "张三", "13800138000", "", "浙江省", "杭州市", "西湖区", "", "文三路100号(浙江义乌商贸城)3楼"},
    {"深圳南山区科技园路1号（广东南山软件园）B座 张三 13800138000", "张三", "13800138000", "", "广东省", "深圳市", "南山区", "", "科技园路1号(广东南山软件园)B座"},
    // 收 before a house number with dashes is the address's, not a label before a phone number
    {"张三 13800138000 浙江省杭州市西湖区文三路驿站代收1-2-3-4号", "张三", "13800138000", "", "浙江省", "杭州市", "西湖区", "", "文三路驿站代收1-2-3-4号"},
};

TEST(RecipientText, HardPastesKeepPlacesNamesAndText)
{
    expectRecognised(kHardPastes);
}

TEST(RecipientText, OneNumberPastedManyTimesIsKeptOnce)
{
    QString text = QStringLiteral("周文 浙江省杭州市西湖区文三路88号");
    for (int i = 0; i < 200; ++i)
        text += i % 2 ? QStringLiteral(" 13900001111") : QStringLiteral("\n电话：139 0000 1111");
    const Recognition r = recognizeRecipient(text, RecipientOnly, regions(), &surnames());
    EXPECT_EQ(r.mobile, QStringLiteral("13900001111"));
    EXPECT_EQ(r.name, QStringLiteral("周文"));
    EXPECT_EQ(r.address.district, QStringLiteral("西湖区"));
    EXPECT_EQ(r.address.detail, QStringLiteral("文三路88号"));

    // two different numbers stay two
    const Recognition two = recognizeRecipient(
        QStringLiteral("周文 13900001111 13900002222 浙江省杭州市西湖区文三路88号 13900001111"), RecipientOnly, regions(),
        &surnames());
    EXPECT_EQ(two.mobile, QStringLiteral("13900001111,13900002222"));
}

TEST(RecipientText, SenderBlockIsTakenOutFirst)
{
    const Recognition r = recognizeRecipient(
        QStringLiteral("发件人：李老板 13500000000 收件人：张三 13800138000 广东省深圳市南山区科技园路1号"),
        RecipientOnly, regions(), &surnames());
    EXPECT_TRUE(r.hasSender);
    EXPECT_EQ(r.senderName, QStringLiteral("李老板"));
    EXPECT_EQ(r.senderPhone, QStringLiteral("13500000000"));
    EXPECT_EQ(r.name, QStringLiteral("张三"));
    EXPECT_EQ(r.mobile, QStringLiteral("13800138000"));
    EXPECT_EQ(r.address.district, QStringLiteral("南山区"));

    const Recognition bare = recognizeRecipient(QStringLiteral("张三 13800138000 广东省深圳市南山区科技园路1号 寄件人 小店"),
                                                RecipientOnly, regions(), &surnames());
    EXPECT_EQ(bare.senderName, QStringLiteral("小店"));
    EXPECT_EQ(bare.address.detail, QStringLiteral("科技园路1号"));
}

TEST(RecipientText, GoodsLineOfFormatsTwoAndThree)
{
    struct G {
        int format;
        const char* text;
        const char* goods, *props, *quantity;
    } cases[] = {
        {GoodsFirst, "T恤 白色 2\n张三 13800138000 广东省深圳市南山区科技园路1号", "T恤", "白色", "2"},
        {GoodsFirst, "保温杯，张三 13800138000 广东省深圳市南山区科技园路1号", "保温杯", "", ""},
        {GoodsLast, "张三 13800138000 广东省深圳市南山区科技园路1号\n保温杯 500ml 1", "保温杯", "500ml", "1"},
        {GoodsLast, "张三 13800138000 广东省深圳市南山区科技园路1号,保温杯", "保温杯", "", ""},
    };
    for (const G& g : cases) {
        const Recognition r = recognizeRecipient(QString::fromUtf8(g.text), g.format, regions(), &surnames());
        EXPECT_TRUE(r.hasGoods) << g.text;
        EXPECT_EQ(r.goodsName.toStdString(), g.goods) << g.text;
        EXPECT_EQ(r.goodsProps.toStdString(), g.props) << g.text;
        EXPECT_EQ(r.goodsQuantity.toStdString(), g.quantity) << g.text;
        EXPECT_EQ(r.name, QStringLiteral("张三")) << g.text;
        EXPECT_EQ(r.address.detail, QStringLiteral("科技园路1号")) << g.text;
    }
}

TEST(RecipientText, TextWithoutAnyRegionStaysInTheDetail)
{
    const Recognition r = recognizeRecipient(QStringLiteral("张三 13800138000 科技园路1号"), RecipientOnly, regions(), &surnames());
    EXPECT_EQ(r.address.detail, QStringLiteral("科技园路1号"));
    EXPECT_TRUE(r.address.province.isEmpty());
    AddressParts a = r.address;
    EXPECT_EQ(checkRegions(a, regions()), QStringList{QStringLiteral("地址录入有误，请核实是否有错别字！")});
    EXPECT_EQ(a.detail, QStringLiteral("科技园路1号")); // the typed text is kept
}

TEST(RegionChecks, CorrectWhatTheTableSettles)
{
    struct C {
        AddressParts in, out;
        const char* message;
    } cases[] = {
        // the district belongs to one city: a wrong city is corrected with a message, an empty one silently
        {{"广东省", "广州市", "宝安区", "", "x"}, {"广东省", "深圳市", "宝安区", "", "x"}, "城市录入有误，将自动纠错，请核实！"},
        {{"广东省", "", "宝安区", "", "x"}, {"广东省", "深圳市", "宝安区", "", "x"}, ""},
        // the district is not in the province: the province follows city and district
        {{"广西壮族自治区", "深圳市", "宝安区", "", "x"}, {"广东省", "深圳市", "宝安区", "", "x"}, ""},
        {{"广东省", "深圳市", "不存在区", "", "x"}, {"广东省", "深圳市", "不存在区", "", "x"}, "省份、城市或区县录入有误！"},
        // no district: found at the start of the town or detail field
        {{"广东省", "深圳市", "", "", "南山区科技园"}, {"广东省", "深圳市", "南山区", "", "科技园"}, ""},
        {{"广东省", "无此市", "", "", "x"}, {"广东省", "无此市", "", "", "x"}, "城市录入有误！"},
        {{"湖南省", "深圳市", "", "", "x"}, {"湖南省", "深圳市", "", "", "x"}, "省份或城市录入有误！"},
        {{"湖北省", "仙桃市", "", "沙嘴街道", "x"}, {"湖北省", "仙桃市", "", "沙嘴街道", "x"}, ""},
    };
    for (C& c : cases) {
        const QStringList m = checkRegions(c.in, regions());
        EXPECT_EQ(c.in, c.out) << c.in.city.toStdString() << c.in.district.toStdString();
        EXPECT_EQ(m.join(QLatin1Char('/')).toStdString(), c.message);
    }
}

TEST(NamePicker, PicksTheNameNearTheEnd)
{
    struct P {
        const char* window;
        const char* name;
    } cases[] = {
        {"科技园路1号张三", "张三"},          // behind a house number
        {"建国路88号欧阳娜娜", "欧阳娜娜"},    // compound surname
        {"楼1，李四", "，李四"},                // a separator at 2..8: the text from it
        {"五号楼1201，李四", "李四"},
        {"长安街1号楼黄小明", "黄小明"},
        {"中山路代收点王五", "王五"},
    };
    for (const P& p : cases)
        EXPECT_EQ(pickName(QString::fromUtf8(p.window), surnames()).toStdString(), p.name) << p.window;
}

TEST(NamePicker, DictionaryLeavesOutAddressWords)
{
    const SurnameDictionary& d = surnames();
    for (const char* w : {"路", "区", "庄", "元", "单"})
        EXPECT_FALSE(d.startsSurname(QString::fromUtf8(w), 0)) << w;
    for (const char* w : {"张", "欧阳", "司马", "王"})
        EXPECT_TRUE(d.startsSurname(QString::fromUtf8(w), 0)) << w;
    EXPECT_EQ(SurnameDictionary::load(QStringLiteral("/nonexistent/nav.dc")), nullptr);
}

TEST(RecipientText, OddInputNeverCrashesAndKeepsTheText)
{
    for (const char* t : {"", " ", "\r\n\r\n", "收", "：：：", "1", "发件人", "发件人13", "省", "自治区", "北京北京北京",
                          "(((((((", "86-86-86-", "🎁🎁🎁", "ＡＢＣ１２３", "?\"'"}) {
        const Recognition r = recognizeRecipient(QString::fromUtf8(t), RecipientOnly, regions(), &surnames());
        (void)r;
    }
    const Recognition r = recognizeRecipient(QStringLiteral("一些没有地址的文字 还有更多"), RecipientOnly, regions(), nullptr);
    EXPECT_TRUE((r.name + r.address.detail).contains(QStringLiteral("还有更多")));
}

} // namespace

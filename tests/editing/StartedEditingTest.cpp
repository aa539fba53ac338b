// The editing windows in the program as it starts, driven through their windows: the
// order-details window saving an archived order, the order-entry window over a working
// database whose region table is empty, and pastes of every hard class recognised in the
// order-entry window and stored with 增单.
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "platform/text/Clock.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

using vt::test::press;
using vt::test::waitUntil;

namespace {

class StartedEditing : public vt::test::ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        press(Form1->SpeedButton1); // 订单处理
    }

    // The grid row of the order's first line; -1 when the list does not show it.
    static int gridRow(const QString& tid)
    {
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            if (Form1->GridValue(r + 1, "tid").toString() == tid)
                return r;
        return -1;
    }
};

// Each button of the province panel, pressed, writes its province and closes the panel; a
// municipality writes its city too.
TEST_F(StartedEditing, EachProvinceButtonWritesItsProvince)
{
    press(Form1->SpeedButton58); // 新增订单
    ASSERT_TRUE(Form10 && Form10->isVisible());
    const struct {
        const char* label;
        const char* province;
    } labels[] = {
        {"Label44", "安徽省"}, {"Label45", "北京市"}, {"Label46", "重庆市"}, {"Label49", "福建省"},
        {"Label37", "广东省"}, {"Label38", "广西壮族自治区"}, {"Label39", "贵州省"}, {"Label65", "甘肃省"},
        {"Label22", "黑龙江省"}, {"Label25", "河北省"}, {"Label26", "河南省"}, {"Label27", "湖北省"},
        {"Label28", "湖南省"}, {"Label29", "海南省"}, {"Label41", "吉林省"}, {"Label51", "江苏省"},
        {"Label42", "江西省"}, {"Label58", "辽宁省"}, {"Label47", "内蒙古自治区"}, {"Label48", "宁夏回族自治区"},
        {"Label31", "上海市"}, {"Label34", "山东省"}, {"Label32", "山西省"}, {"Label33", "陕西省"},
        {"Label35", "四川省"}, {"Label53", "青海省"}, {"Label50", "天津市"}, {"Label54", "新疆维吾尔自治区"},
        {"Label55", "西藏自治区"}, {"Label57", "云南省"}, {"Label56", "浙江省"}, {"Label66", "香港"},
        {"Label67", "澳门"}, {"Label68", "台湾"},
    };
    EXPECT_EQ(Form10->Panel8->findChildren<QToolButton*>(QRegularExpression("^Label")).size(), std::size(labels));
    for (const auto& l : labels) {
        SCOPED_TRACE(l.label);
        const QString province = QString::fromUtf8(l.province);
        const bool municipality = province.endsWith(QStringLiteral("市"));
        vt::test::openList(Form10->ComboBox1);
        ASSERT_TRUE(Form10->Panel8->isVisible());
        QToolButton* b = Form10->ProvinceLabel(QString::fromLatin1(l.label));
        ASSERT_NE(b, nullptr);
        press(b);
        EXPECT_FALSE(Form10->Panel8->isVisible());
        EXPECT_EQ(Form10->ComboBox1->currentText(), province);
        EXPECT_EQ(Form10->ComboBox2->currentText(), municipality ? province : QString());
    }
    press(Form10->SpeedButton10); // 取消
}

// An archived order (outb 2) whose history copy is refreshed by 确认修改: the history row keeps
// the working row's id, as the archiving copy made it.
class ArchivedOrder : public StartedEditing {
protected:
    qint64 id = 0;

    void prepareFolder() override
    {
        const QString now = vt::text::dateTimeText(vt::text::Clock::now());
        const char* insert =
            "insert into shou (%1tid,订单号,orderno,ordercount,gid,statu,姓名,name,省,城市,区,详细地址,地址,手机,品名,数量,"
            "outb,printime,creatime,pay_time,paytime,内件信息) values (%2'T44','T44',1,1,0,'等待发货','王五','王五','北京市',"
            "'北京市','朝阳区','长安街1号','北京市朝阳区长安街1号','13800138000','品1',1,2,:t,:t,:t,:t,'品1*1')";
        vt::db::Connection work;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        work.exec(QString::fromUtf8(insert).arg("", ""), {{":t", now}});
        id = work.scalar("select id from shou where tid='T44'").toLongLong();
        vt::db::Connection history;
        ASSERT_TRUE(history.open(pf.file("backup.dba")));
        history.exec(QString::fromUtf8(insert).arg("id,", ":id,"), {{":t", now}, {":id", id}});
    }
};

TEST_F(ArchivedOrder, DetailsWindowSaveKeepsTheHistoryRowsId)
{
    const int row = gridRow("T44");
    ASSERT_GE(row, 0);
    vt::test::pressRow(Form1->DBGridEh1, row, 1);
    press(Form1->SpeedButton17); // 详单
    TForm7* d = Form7;
    ASSERT_TRUE(d && d->isVisible());
    ASSERT_EQ(d->Edit5->text(), QStringLiteral("王五"));
    vt::test::enter(d->Edit5, QStringLiteral("赵六"));
    press(d->SpeedButton1); // 确认修改

    vt::db::Connection history;
    ASSERT_TRUE(history.open(pf.file("backup.dba")));
    vt::db::Dataset q(&history);
    q.setSql("select id,姓名 from shou where tid='T44'");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.asString("姓名"), QStringLiteral("赵六"));
    EXPECT_FALSE(q.value("id").isNull());
    EXPECT_EQ(q.asInteger("id"), id);
}

// A working database made before the region table was filled.
class EmptyRegionTable : public StartedEditing {
protected:
    void prepareFolder() override
    {
        vt::db::Connection work;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        work.exec("delete from code");
    }
};

TEST_F(EmptyRegionTable, OrderEntryFillsTheTableAsTheAuthorisationWindowDoes)
{
    ASSERT_NE(Form1->SpeedButton58, nullptr);
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_TRUE(Form10 && Form10->isVisible());
    QApplication::clipboard()->setText(QStringLiteral("张三 13800138000 浙江省杭州市西湖区文三路100号"));
    press(Form10->SpeedButton5); // 粘贴, which recognises
    EXPECT_FALSE(script.texts().join('|').contains(QStringLiteral("地址录入有误"))) << script.texts().join('|').toStdString();
    EXPECT_EQ(Form10->ComboBox1->currentText(), QStringLiteral("浙江省"));
    EXPECT_EQ(Form10->ComboBox2->currentText(), QStringLiteral("杭州市"));
    EXPECT_EQ(Form10->ComboBox3->currentText(), QStringLiteral("西湖区"));
    EXPECT_EQ(Form10->Edit9->text(), QStringLiteral("文三路100号"));

    // The city list of the province: opened with the box's arrow.
    QComboBox* cities = Form10->ComboBox2;
    ASSERT_NO_FATAL_FAILURE(vt::test::openList(cities));
    EXPECT_TRUE(waitUntil([&] { return cities->count() > 0; }));
    EXPECT_GE(cities->findText(QStringLiteral("宁波市")), 0);
    cities->hidePopup();

    vt::db::Connection work;
    ASSERT_TRUE(work.open(pf.file("order.dba")));
    EXPECT_GT(work.scalar("select count(*) from code").toInt(), 3000);
}

// Pastes of every hard class: pasted into 订单信息 with the keyboard, recognised with 识别, the
// boxes read; a postcode and an ID-card number stored with the order by 增单.
class PastedRecipients : public StartedEditing {
protected:
    static std::string boxes()
    {
        TForm10* w = Form10;
        return QStringList{w->Edit5->text(), w->Edit13->text(), w->Edit14->text(), w->ComboBox1->currentText(),
                           w->ComboBox2->currentText(), w->ComboBox3->currentText(), w->Edit11->text(),
                           w->Edit9->text(), w->Edit19->text()}
            .join('|')
            .toStdString();
    }

    // The text pasted into the box with Ctrl+V over a selection of all, then 识别 pressed.
    static void pasteAndRecognise(const QString& text)
    {
        vt::test::enter(Form10->Memo1, text);
        ASSERT_EQ(Form10->Memo1->toPlainText(), text);
        press(Form10->SpeedButton4); // 识别
    }

    // 品名 typed and 增单 pressed; the stored head row of the recipient.
    std::pair<QString, QString> storeAndRead(const QString& recipient)
    {
        vt::test::enter(Form10->ComboBox5, QStringLiteral("保温杯"));
        press(Form10->SpeedButton6); // 增单
        vt::db::Connection work;
        EXPECT_TRUE(work.open(pf.file("order.dba")));
        vt::db::Dataset q(&work);
        q.setSql(QStringLiteral("select 邮编,卖家备注 from shou where 姓名='%1' and orderno=1").arg(recipient));
        q.open();
        EXPECT_EQ(q.recordCount(), 1) << recipient.toStdString() << script.texts().join('|').toStdString();
        return {q.asString("邮编"), q.asString("卖家备注")};
    }
};

TEST_F(PastedRecipients, EveryHardClassFillsTheBoxes)
{
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_TRUE(Form10 && Form10->isVisible());
    press(Form10->RadioButton1);
    script.clear(); // what the start showed
    const struct {
        const char* text;
        const char* boxes; // 收件人|手机|固话|省份|城市|区县|街道乡镇|具体地址|备注
    } cases[] = {
        {"浙江省杭州市西湖区收货人周明远手机号码13912345678所在地区浙江省杭州市西湖区文三路详细地址黄龙国际中心A座",
         "周明远|13912345678||浙江省|杭州市|西湖区||文三路黄龙国际中心A座|"},
        {"江苏省苏州市吴中区木渎镇金山路翠湖城市花园", "|||江苏省|苏州市|吴中区|木渎镇|金山路翠湖城市花园|"},
        {"湖南省长沙市开福区阿福小店，李子元13300001111", "李子元|13300001111||湖南省|长沙市|开福区||阿福小店|"},
        {"河南蒙古族自治县优干宁镇1号 王芳 13800001111", "王芳|13800001111||青海省|黄南藏族自治州|河南蒙古族自治县|优干宁镇|1号|"},
        {"收貨人：陈小明\n手機：13800001111\n地區：广东省深圳市南山区\n詳細地址：科技园路1号",
         "陈小明|13800001111||广东省|深圳市|南山区||科技园路1号|"},
        {"重庆市县垫江县太平镇1号 王晓光 13311111111", "王晓光|13311111111||重庆市|重庆市|垫江县|太平镇|1号|"},
        {"浙江省杭州市西湖区文三路100号3单元50213912345678 张三", "张三|13912345678||浙江省|杭州市|西湖区||文三路100号3单元502|"},
        {"湖南省长沙市岳麓区桃花岭社区 13800001111", "|13800001111||湖南省|长沙市|岳麓区||桃花岭社区|"},
    };
    for (const auto& c : cases) {
        press(Form10->SpeedButton7); // 清空
        ASSERT_NO_FATAL_FAILURE(pasteAndRecognise(QString::fromUtf8(c.text)));
        EXPECT_EQ(boxes(), c.boxes) << c.text;
        EXPECT_TRUE(script.texts().isEmpty()) << c.text << script.texts().join('|').toStdString();
        script.clear();
    }
}

// A street written before the region, a privacy number with its extension and a landline's
// extension, recognised and stored by 增单 as pasted; words that fit no field are shown.
TEST_F(PastedRecipients, PastedStreetsAndExtensionsAreStoredWithTheOrder)
{
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_TRUE(Form10 && Form10->isVisible());
    press(Form10->RadioButton1);
    script.clear(); // what the start showed
    const struct {
        const char* text;
        const char* name;
        const char* stored; // 手机|固话|详细地址 of the stored order
        const char* shown;
    } cases[] = {
        {"详细地址：天河路385号太古汇一座1208\n所在地区：广东省广州市天河区\n联系电话：13600001111\n收货人：陈小红", "陈小红",
         "13600001111||天河路385号太古汇一座1208", ""},
        {"太古汇一座1208室，广东省广州市天河区天河路385号，陈小明，13600002222", "陈小明",
         "13600002222||天河路385号 太古汇一座1208室", ""},
        {"手机号: 18612345678-1234 收货人: 王芳 广东省广州市天河区天河路385号", "王芳", "18612345678-1234||天河路385号", ""},
        {"李娜 13800138000转1234 广东省广州市天河区天河路385号", "李娜", "13800138000转1234||天河路385号", ""},
        {"收货人: 周敏 手机号: 18612345678,1234 广东省广州市天河区天河路385号", "周敏", "18612345678,1234||天河路385号", ""},
        {"周经理 0755-26712345 分机8021 深圳市南山区科技园路1号", "周经理", "|0755-26712345分机8021|科技园路1号", ""},
        {"老板帮我发顺丰哈 湖北省武汉市洪山区珞喻路1037号 吴磊 15900002222", "吴磊", "15900002222||珞喻路1037号",
         "以下内容未填入，请核实：老板帮我发顺丰哈"},
    };
    for (const auto& c : cases) {
        press(Form10->SpeedButton7); // 清空
        ASSERT_NO_FATAL_FAILURE(pasteAndRecognise(QString::fromUtf8(c.text)));
        EXPECT_EQ(script.texts().join('|').toStdString(), c.shown) << c.text;
        script.clear();
        vt::test::enter(Form10->ComboBox5, QStringLiteral("保温杯"));
        press(Form10->SpeedButton6); // 增单
        EXPECT_TRUE(script.texts().isEmpty()) << c.text << script.texts().join('|').toStdString();
        script.clear();
        vt::db::Connection work;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        vt::db::Dataset q(&work);
        q.setSql(QStringLiteral("select 手机,固话,详细地址 from shou where 姓名=:n and orderno=1"));
        q.setParam(QStringLiteral(":n"), QString::fromUtf8(c.name));
        q.open();
        EXPECT_EQ((q.asString("手机") + '|' + q.asString("固话") + '|' + q.asString("详细地址")).toStdString(), c.stored)
            << c.text;
    }
}

// Held-out pastes: a district of another city corrects the city with a message, a recipient named
// like a city, a Hong Kong number with its country code, Macau's island parish and an address in
// traditional characters, recognised with 识别 and stored by 增单 as the boxes show them.
TEST_F(PastedRecipients, HeldOutPastesAreStoredWithTheOrder)
{
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_TRUE(Form10 && Form10->isVisible());
    press(Form10->RadioButton1);
    script.clear(); // what the start showed
    const struct {
        const char* text;
        const char* name;
        const char* stored; // 手机|固话|省|城市|区|详细地址 of the stored order
        const char* shown;
    } cases[] = {
        {"广东省广州市南山区科技园1号 张三 13800000000", "张三", "13800000000||广东省|深圳市|南山区|科技园1号",
         "城市录入有误，将自动纠错，请核实！"},
        {"收件人：许昌\n手机：13800001111\n地址：河南省郑州市金水区花园路1号", "许昌", "13800001111||河南省|郑州市|金水区|花园路1号", ""},
        {"陈大文 +85291234567 香港特别行政区九龙油尖旺区弥敦道1号", "陈大文", "|+85291234567|香港特别行政区|九龙|油尖旺区|弥敦道1号", ""},
        {"何鸿 (853) 66123456 澳门氹仔嘉模堂区孙逸仙大马路1号", "何鸿", "|(853) 66123456|澳门特别行政区|澳门外岛|嘉模堂区（氹仔）|孙逸仙大马路1号", ""},
        {"陳小明 13800001111 廣東省廣州市越秀區中山五路219號", "陈小明", "13800001111||广东省|广州市|越秀区|中山五路219号", ""},
    };
    for (const auto& c : cases) {
        press(Form10->SpeedButton7); // 清空
        ASSERT_NO_FATAL_FAILURE(pasteAndRecognise(QString::fromUtf8(c.text)));
        EXPECT_EQ(script.texts().join('|').toStdString(), c.shown) << c.text;
        script.clear();
        vt::test::enter(Form10->ComboBox5, QStringLiteral("保温杯"));
        press(Form10->SpeedButton6); // 增单
        EXPECT_TRUE(script.texts().isEmpty()) << c.text << script.texts().join('|').toStdString();
        script.clear();
        vt::db::Connection work;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        vt::db::Dataset q(&work);
        q.setSql(QStringLiteral("select 手机,固话,省,城市,区,详细地址 from shou where 姓名=:n and orderno=1"));
        q.setParam(QStringLiteral(":n"), QString::fromUtf8(c.name));
        q.open();
        ASSERT_EQ(q.recordCount(), 1) << c.text;
        EXPECT_EQ(QStringList({q.asString("手机"), q.asString("固话"), q.asString("省"), q.asString("城市"), q.asString("区"),
                               q.asString("详细地址")})
                      .join('|')
                      .toStdString(),
                  c.stored)
            << c.text;
    }
}

TEST_F(PastedRecipients, PostcodeAndIdNumberAreStoredWithTheOrder)
{
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_TRUE(Form10 && Form10->isVisible());
    press(Form10->RadioButton1);
    ASSERT_NO_FATAL_FAILURE(pasteAndRecognise(
        QStringLiteral("陕西省西安市雁塔区科技路48号 710065 王小明 13800001111 身份证号：11010119900307123X")));
    EXPECT_EQ(boxes(), "王小明|13800001111||陕西省|西安市|雁塔区||科技路48号|11010119900307123X");
    const auto [postcode, remark] = storeAndRead(QStringLiteral("王小明"));
    EXPECT_EQ(postcode, QStringLiteral("710065"));
    EXPECT_EQ(remark, QStringLiteral("11010119900307123X"));

    // The next order, typed by hand, has no postcode.
    vt::test::enter(Form10->Edit5, QStringLiteral("李四"));
    vt::test::enter(Form10->Edit13, QStringLiteral("13912345678"));
    vt::test::enter(Form10->ComboBox1, QStringLiteral("北京市"));
    vt::test::enter(Form10->ComboBox2, QStringLiteral("北京市"));
    vt::test::enter(Form10->ComboBox3, QStringLiteral("朝阳区"));
    vt::test::enter(Form10->Edit9, QStringLiteral("建国路88号"));
    EXPECT_EQ(boxes(), "李四|13912345678||北京市|北京市|朝阳区||建国路88号|");
    const auto [none, noRemark] = storeAndRead(QStringLiteral("李四"));
    EXPECT_EQ(none, QString());
    EXPECT_EQ(noRemark, QString());
}

} // namespace

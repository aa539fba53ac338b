// What the library writes into a template before each print, checked on the printed display list.
#include "Fixture.h"
#include "printlib/PrintSettings.h"
#include "printlib/ReportModule.h"
#include "platform/report/PreviewWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/report/ReportTemplate.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "tests/support/Hand.h"
#include <stdexcept>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using vt::test::PrintFixture;
using vt::test::press;

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

TEST(Fill, RecipientLineMasksPhones)
{
    // In these rows the last four digits stay, the four before them become stars and whatever
    // precedes those is kept: 13812345678 gives 138, ****, 5678. The six digits of 123456 leave
    // nothing in front, so it becomes ****3456. The name takes two spaces, then the landline, then
    // a space and the mobile; without a landline three spaces remain before the mobile.
    const struct { const char* mobile; const char* phone; const char* line; } cases[] = {
        {"13812345678", "", "张三   138****5678"},
        {"", "021-55556666", "张三  021-****6666"},
        {"13812345678", "123456", "张三  ****3456 138****5678"},
        {"", "", "张三  "},
    };
    PrintFixture f;
    const int pos = f.addWaybillTemplate("zt0", "热敏", "ZTO", 4);
    for (const auto& c : cases) {
        const qint64 id = f.addOrder({{"手机", S(c.mobile)}, {"固话", S(c.phone)}, {"快递单号", "ZT1"}});
        // The fixture keeps collecting prints, so the list is emptied for index 0 to be this
        // case's label.
        f.printed.clear();
        f.call(23, pos, QString::number(id));
        ASSERT_EQ(f.printed.size(), 1) << c.mobile;
        EXPECT_EQ(f.printed[0].text("memo47"), S(c.line)) << c.mobile << "/" << c.phone;
    }
}

TEST(Fill, WatermarkTextAndDepth)
{
    // ZTO takes the part of the route code before the dash, YTO the second group (456 of "123
    // 456-7"), and a code without separators is used whole. POSTB ignores the route code and takes
    // the number at the end of the hub's name.
    const struct { const char* code; const char* route; const char* hub; const char* mark; } cases[] = {
        {"ZTO", "123-ABC", "", "123"},
        {"YTO", "123 456-7", "", "456"},
        {"ZTO", "ABCD", "", "ABCD"},
        {"YTO", "ABCD", "", "ABCD"},
        {"POSTB", "99 x", "上海中转123456", "123456"},
    };
    PrintFixture f;
    int sort = 10;
    for (const auto& c : cases) {
        // The "0" in the id is what makes this a watermark template; without one the watermark
        // step would not run.
        const QString id = QString("w%1_0").arg(sort);
        const int pos = f.addWaybillTemplate(id, "热敏", c.code, sort++);
        vt::printlib::writeWatermark(id + ".rmf", 3, 2); // inverted: the text goes into memo12
        const qint64 order = f.addOrder({{"目的地", "杭州"}, {"目的地编码", S(c.route)}, {"集包地", S(c.hub)}, {"快递单号", "X1"}});
        f.printed.clear();
        f.call(23, pos, QString::number(order));
        ASSERT_EQ(f.printed.size(), 1) << c.route;
        EXPECT_EQ(f.printed[0].text("memo12"), S(c.mark)) << c.code << " " << c.route;
        // The grey falls by 25 for each step of depth: 250 - 3 * 25 = 175.
        EXPECT_EQ(f.printed[0].item("memo12")->FillColor, QColor(175, 175, 175));
        // 目的地 variable: YTO shows the route code alone
        EXPECT_EQ(f.printed[0].text("memo54"), QString(c.code) == "YTO" ? S(c.route) : S("杭州 ") + S(c.route));
    }
}

// The picture holds the whole mark even where the stand-in font is wider than 黑体.
TEST(Fill, WatermarkPictureKeepsItsLastCharacter)
{
    for (const char* mark : {"100", "8", "ABCD", "上海"}) {
        const QImage img = vt::printlib::watermarkPicture(S(mark), vt::printlib::watermarkPointSize(0), QColor(Qt::black));
        // Looks for ink in the rightmost pixel column. Any pixel there that is not pure white, a
        // smoothed edge included, means the last character touches the border and may be cut off.
        bool lastColumnInked = false;
        for (int y = 0; y < img.height(); ++y)
            lastColumnInked = lastColumnInked || img.pixelColor(img.width() - 1, y) != QColor(Qt::white);
        EXPECT_FALSE(lastColumnInked) << mark;
        // The width counts GBK bytes, not characters: "100" gives 150 pixels, while the two
        // characters of "上海" take four bytes and give 200.
        EXPECT_EQ(img.width(), 50 * int(vt::text::gbkLength(S(mark)))) << mark;
    }
}

TEST(Fill, UndecidedWatermarkIsResolvedFromThePictureAndStored)
{
    PrintFixture f;
    const int pos = f.addWaybillTemplate("zt0", "热敏", "ZTO", 4);
    // Style -1 stands for undecided. As Picture9 is visible in this template, the print settles on
    // style 1 and writes it back.
    vt::printlib::writeWatermark("zt0.rmf", 0, -1);
    const qint64 id = f.addOrder({{"目的地编码", "300-1"}, {"快递单号", "N1"}});
    f.call(23, pos, QString::number(id));
    // The fallback 9 differs from every style used here, so a key that was never written cannot
    // pass as 1.
    EXPECT_EQ(vt::text::IniFile(f.folder.file("rm.dba")).readInteger("zt0.rmf", "clrbz", 9), 1);
    ASSERT_EQ(f.printed.size(), 1);
    const auto* pic = f.printed[0].item("Picture9");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->image.width(), 150); // 50 px per byte of "300"
    EXPECT_FALSE(f.printed[0].item("memo12")->FillColor.isValid()); // depth 0: no fill
}

TEST(Fill, PaymentLineAndCodViews)
{
    struct Case {
        const char* tpl; const char* type; double freight;
        QMap<QString, QString> expect;
    };
    // The order type picks the wording and the freight adds the amount, which is left out when it
    // is 0. Templates differ in the view holding the payment line: memo11 on zt0, memo55 on the
    // other two. On ztd a cash-on-delivery order turns memo55 into the caption of the amount.
    const QList<Case> cases = {
        {"zt0", "d2", 8, {{"memo11", "付款方式：到付8元"}, {"memo3", "<none>"}, {"memo36", ""}}},
        {"zt0", "fixed", 0, {{"memo11", "付款方式：寄付"}}},
        {"2", "fixed", 12.5, {{"memo55", "付款方式：寄付12.5元"}, {"memo3", ""}, {"memo35", ""}}},
        {"2", "cod", 0, {{"memo3", "代收货款"}, {"memo35", "代收金额："}, {"memo36", "99元"}}},
        {"ztd", "cod", 0, {{"memo55", "代收金额："}, {"memo22", "可拆包验货"}, {"memo3", "代收货款"}}},
        {"ztd", "fixed", 0, {{"memo3", "<none>"}, {"memo56", ""}, {"memo22", ""}, {"memo55", "付款方式：寄付"}}},
    };
    PrintFixture f;
    QMap<QString, int> pos;
    pos["2"] = f.addWaybillTemplate("2", "热敏", "ZTO", 3); // no watermark: its id has no 0
    pos["zt0"] = f.addWaybillTemplate("zt0", "热敏", "ZTO", 4);
    pos["ztd"] = f.addWaybillTemplate("ztd", "热敏", "ZTO", 5);
    // The fill requires memo56 on ztd and the shipped label has none, so the view is added to the
    // file before the first print; without it nothing would be printed.
    vt::report::ReportTemplate t;
    QString err;
    ASSERT_TRUE(t.load(f.folder.file("rept/ztd.rmf"), &err));
    vt::report::ReportObject memo56;
    memo56.name = "memo56";
    memo56.text = "[代收金额]";
    t.objects << memo56;
    ASSERT_TRUE(t.save(f.folder.file("rept/ztd.rmf"), &err));
    for (const Case& c : cases) {
        // Every order carries an amount of 99, also those not paid on delivery. The blank amount
        // views therefore show that the type decides, not the amount.
        const qint64 id = f.addOrder({{"type", c.type}, {"运费", c.freight}, {"代收金额", 99}, {"快递单号", "Z1"}});
        f.printed.clear();
        f.call(23, pos[c.tpl], QString::number(id));
        ASSERT_EQ(f.printed.size(), 1) << c.tpl << c.type;
        for (auto it = c.expect.begin(); it != c.expect.end(); ++it)
            EXPECT_EQ(f.printed[0].text(it.key()), it.value()) << c.tpl << " " << c.type << " " << it.key().toStdString();
        // The fill also sets the geometry of memo3 in this one combination, which the comparison
        // of texts above would not notice.
        if (QString(c.tpl) == "ztd" && QString(c.type) == "cod")
            EXPECT_DOUBLE_EQ(f.printed[0].item("memo3")->rect.width(), 12.965);
    }
}

// The recipient line and the watermark are one step: a watermark template lacking one of their
// views skips the rest of that step only, and the label still prints with its number.
TEST(Fill, TemplateLackingAWatermarkViewStillPrints)
{
    // The style is chosen so that the removed view is really needed: the inverted style 2 writes
    // the mark into memo12, the normal style 1 draws it into Picture9. Without memo47 there is no
    // recipient line to print, but with one of the other two missing the line is already written
    // when the step stops.
    const struct { const char* missing; int style; const char* recipient; } cases[] = {
        {"memo47", 2, "<none>"},
        {"memo12", 2, "张三   138****5678"},
        {"Picture9", 1, "张三   138****5678"},
    };
    for (const auto& c : cases) {
        // Each case needs its own folder because it rewrites the file wm0.rmf.
        PrintFixture f;
        const int pos = f.addWaybillTemplate("wm0", "热敏", "ZTO", 4);
        vt::report::ReportTemplate t;
        ASSERT_TRUE(t.load(f.folder.file("rept/wm0.rmf"), nullptr));
        t.objects.removeIf([&](const vt::report::ReportObject& o) { return o.name == S(c.missing); });
        // Makes sure that the view was in the template under no second name entry, so the print
        // below really runs without it.
        ASSERT_EQ(t.find(S(c.missing)), nullptr);
        ASSERT_TRUE(t.save(f.folder.file("rept/wm0.rmf"), nullptr));
        vt::printlib::writeWatermark("wm0.rmf", 3, c.style);
        const qint64 id = f.addOrder({{"手机", "13812345678"}, {"目的地编码", "300-1"}, {"快递单号", "WM1"}});
        vt::ui::Script script;
        f.call(23, pos, QString::number(id));
        ASSERT_EQ(f.printed.size(), 1) << c.missing << " " << script.texts().join('|').toStdString();
        EXPECT_TRUE(script.texts().isEmpty()) << c.missing;
        EXPECT_EQ(f.printed[0].text("memo47"), S(c.recipient)) << c.missing;
        // The number and the payment line are filled outside the skipped step, so both must be
        // there whichever view is missing.
        EXPECT_EQ(f.printed[0].text("memo24"), "WM1") << c.missing;
        EXPECT_EQ(f.printed[0].text("memo11"), "付款方式：寄付") << c.missing;
    }
}

// Unlike a missing watermark view, a missing view of this template's payment step stops the whole
// print, and the message names it.
TEST(Fill, TemplateLackingARequiredViewPrintsNothing)
{
    PrintFixture f;
    const int pos = f.addWaybillTemplate("ztd", "热敏", "ZTO", 5); // the shipped label has no memo56
    const qint64 id = f.addOrder({{"type", "fixed"}, {"快递单号", "Z1"}});
    vt::ui::Script script;
    f.call(23, pos, QString::number(id));
    EXPECT_TRUE(f.printed.isEmpty());
    EXPECT_TRUE(script.texts().join('|').contains("memo56"));
}

TEST(Fill, SenderVariablesPreferTheOrdersOwnSender)
{
    PrintFixture f;
    f.setShop({{"姓名", "店主"}, {"电话", "0571-1"}, {"地址", "店址"}, {"网点", "网点A"}, {"网址", ""}});
    const qint64 own = f.addOrder({{"sendname", "代发人"}, {"sendphone", "139"}, {"saddr", "代发址"}, {"收件网点编码", "1"},
                                   {"收件网点", "网点B"}, {"快递单号", "Y1"}});
    // This order has a sender address but no sender name or phone. The shop's data then replaces
    // the sender as a whole, so that a shop name is never printed with another sender's address.
    const qint64 plain = f.addOrder({{"saddr", "代发址"}, {"快递单号", "Y2"}});
    f.call(23, 1, QString::number(own));
    f.call(23, 1, QString::number(plain));
    ASSERT_EQ(f.printed.size(), 2);
    EXPECT_EQ(f.printed[0].text("s_name"), "代发人");
    EXPECT_EQ(f.printed[0].text("s_phone"), "139");
    EXPECT_EQ(f.printed[0].text("s_addr"), "代发址");
    EXPECT_EQ(f.printed[1].text("s_name"), "店主");
    EXPECT_EQ(f.printed[1].text("s_addr"), "店址");
    // Read from the module after the second call. It is the shop's own branch, not the recipient's
    // branch that the first order carried.
    EXPECT_EQ(f.module()->context.variable("发件网点"), "网点A");
}

TEST(SinglePrint, OnePrintPerParcelNumber)
{
    // The second text argument selects parcels: empty or "nall" prints all of them, a parcel
    // number only that one.
    const struct { const char* text2; QStringList numbers; } cases[] = {
        {"", {"A1", "A2", "A3"}}, {"A2", {"A2"}}, {"nall", {"A1", "A2", "A3"}},
    };
    PrintFixture f;
    const int pos = f.addWaybillTemplate("zt0", "热敏", "ZTO", 4);
    // The spaces at both ends must not count as parcels: three labels are expected, not five.
    const qint64 id = f.addOrder({{"重量", 3}, {"快递单号", " A1 A2 A3 "}});
    for (const auto& c : cases) {
        f.printed.clear();
        EXPECT_EQ(f.call(23, pos, QString::number(id), c.text2), 1); // handed to the printer: the caller marks it
        QStringList got, counters, qr, bars;
        for (const auto& p : f.printed) {
            got << p.text("memo24");
            // memo18 holds the position among the printed parcels, such as 2/3. It is compared
            // below only for the empty selection.
            counters << p.text("memo18");
            // each label's codes hold its own parcel's number
            for (const auto& [name, codes] : {std::pair{"qr1", &qr}, std::pair{"bar1", &bars}}) {
                const vt::report::DisplayItem* code = p.item(name);
                *codes << (code && code->barcode ? code->barcode->text : QStringLiteral("<none>"));
            }
        }
        EXPECT_EQ(got, c.numbers) << c.text2;
        EXPECT_EQ(qr, c.numbers) << c.text2;
        EXPECT_EQ(bars, c.numbers) << c.text2;
        if (QString(c.text2).isEmpty())
            EXPECT_EQ(counters, QStringList({"1/3", "2/3", "3/3"}));
    }
    // The library leaves the order's printed flag alone even after success; the result 1 is its
    // only signal to the caller.
    EXPECT_EQ(f.field(id, "快单打印").toBool(), false);
}

TEST(Preview, FirstParcelOnlyAndPlaceholderNumber)
{
    PrintFixture f;
    QStringList shown;
    vt::ui::Script script;
    // One handler is registered for each of the two previews below.
    for (int i = 0; i < 2; ++i)
        script.onModal("PreviewWindow", [&](QDialog* d) {
            // The document belongs to the window, so it is read while the window is open. Wrapping
            // it in a Printed makes the fixture's text lookup usable on a preview.
            shown << vt::test::Printed{QString(), static_cast<vt::report::PreviewWindow*>(d)->document(), {}}.text("memo24");
            return int(QDialog::Rejected);
        });
    const qint64 several = f.addOrder({{"重量", 3}, {"快递单号", "A1 A2 A3"}});
    const qint64 none = f.addOrder({{"快递单号", ""}});
    f.call(22, 2, QString::number(several));
    f.call(22, 2, QString::number(none));
    // Of three parcels only the first is shown, and an order without a number gets twelve zeros in
    // its place.
    EXPECT_EQ(shown, QStringList({"A1", "000000000000"}));
    EXPECT_TRUE(f.printed.isEmpty());
}

TEST(SinglePrint, RefundedThermalOrderWithoutNumberIsRefused)
{
    PrintFixture f;
    // Position 2 is the thermal label 20.rmf. The refund is combined with an empty parcel number,
    // and the refusal shows both as a message and as the result 0.
    const qint64 id = f.addOrder({{"退款", "已申请"}, {"内件信息", ""}, {"快递单号", ""}});
    vt::ui::Script script;
    EXPECT_EQ(f.call(23, 2, QString::number(id)), 0);
    EXPECT_TRUE(script.wasShown("已申请退款订单！"));
    EXPECT_TRUE(f.printed.isEmpty());
}

TEST(Templates, MissingOrDamagedFileIsReportedNeverReplaced)
{
    PrintFixture f;
    const qint64 id = f.addOrder({{"快递单号", "Y1"}});
    // This print leaves a good layout in the module. A later load that fails must not fall back on
    // it, which is why the count has to stay at 1 below.
    f.call(23, 1, QString::number(id)); // loads 1.rmf and prints
    ASSERT_EQ(f.printed.size(), 1);
    QFile::remove(f.folder.file("rept/20.rmf"));
    // The file is well-formed JSON, but the page width is a text. It covers damaged content, while
    // the removed 20.rmf covers a missing file.
    f.folder.writeFile("rept/3.rmf", "{\"format\":\"vantrel-report\",\"version\":1,\"page\":{\"width\":\"x\"}}");
    vt::ui::Script script;
    f.call(23, 2, QString::number(id));
    f.call(26, 1, QString::number(id));
    EXPECT_EQ(f.printed.size(), 1); // nothing printed with the earlier layout
    ASSERT_EQ(script.texts().size(), 2);
    EXPECT_TRUE(script.texts()[0].contains("20.rmf"));
    EXPECT_TRUE(script.texts()[1].contains("3.rmf"));
}

TEST(Templates, ShippedTemplatesLoad)
{
    PrintFixture f;
    for (const char* name : {"1.rmf", "20.rmf", "3.rmf", "A4b.rmf", "1.rmo", "20.rmo", "3.rmo"}) {
        vt::report::ReportTemplate t;
        QString err;
        EXPECT_TRUE(t.load(f.folder.file(QString("rept/") + name), &err)) << name << err.toStdString();
    }
}

TEST(DeliveryNote, ItemsOfTheOrderInLineOrder)
{
    PrintFixture f;
    // The lines of one order share their tid, and the call names only the first line's id. The
    // order with tid OTHER must stay out: with it the total would be 14 instead of 2 + 3 = 5.
    const qint64 head = f.addOrder({{"tid", "M1"}, {"orderno", 1}, {"ordercount", 2}, {"品名", "袜子"}, {"数量", 2}});
    f.addOrder({{"tid", "M1"}, {"orderno", 2}, {"ordercount", 2}, {"品名", "帽子"}, {"数量", 3}, {"姓名", "已合并"}});
    f.addOrder({{"tid", "OTHER"}, {"品名", "别的"}, {"数量", 9}});
    f.call(26, 1, QString::number(head));
    ASSERT_EQ(f.printed.size(), 1);
    QStringList items;
    for (const auto* it : f.printed[0].doc.pages[0].findAll("item0")) items << it->text;
    EXPECT_EQ(items, QStringList({"袜子", "帽子"}));
    EXPECT_EQ(f.printed[0].text("total"), "合计数量：5");
}

TEST(PickingList, SumsPerArticleAndRefusesForeignStatements)
{
    PrintFixture f;
    // The first two orders agree in article, code and specification, so they merge into one row of
    // 2 + 2 = 4. The third differs only in its specification and keeps a row of its own.
    f.addOrder({{"品名", "袜子"}, {"商家编码", "007"}, {"规格", "红"}, {"数量", 2}});
    f.addOrder({{"品名", "袜子"}, {"商家编码", "007"}, {"规格", "红"}, {"数量", 2}});
    f.addOrder({{"品名", "袜子"}, {"商家编码", "007"}, {"规格", "蓝"}, {"数量", 1}});
    // For the picking list the first text is a condition on the orders, not an order id.
    f.call(29, 1, "gid<2");
    ASSERT_EQ(f.printed.size(), 1);
    QStringList rows;
    const auto& page = f.printed[0].doc.pages[0];
    const auto names = page.findAll("item0"), props = page.findAll("item2"), counts = page.findAll("item3");
    // The three lists run in parallel: entry i of each comes from the same printed row.
    for (int i = 0; i < names.size(); ++i) rows << names[i]->text + "/" + props[i]->text + "/" + counts[i]->text;
    // Sorted because the order of the rows is not what this test fixes.
    rows.sort();
    EXPECT_EQ(rows, QStringList({"袜子/红/4", "袜子/蓝/1"}));
    vt::ui::Script script;
    // A text that goes beyond a single condition, by a second statement or a comment mark, is
    // refused with a message. The three orders must still be there and the number of prints
    // unchanged.
    f.call(29, 1, "1=1; delete from shou");
    f.call(29, 1, "1=1 -- x");
    EXPECT_EQ(f.printed.size(), 1);
    EXPECT_EQ(f.db.scalar("select count(*) from shou").toInt(), 3);
    EXPECT_EQ(script.texts().size(), 2);
}

// The picking list's print renders and hands its page over on a thread of its own, so the call
// returns at once; releasing the library, as the program does when it ends, waits for the page.
TEST(PickingList, PrintsOnAThreadOfItsOwnAndAReleaseWaitsForThePage)
{
    PrintFixture f;
    f.addOrder({{"品名", "袜子"}, {"商家编码", "007"}, {"规格", "红"}, {"数量", 2}});
    // Calls the library directly, so that the only wait in this test is the release on the next
    // line.
    EXPECT_EQ(vt::printlib::taskKeys(29, 1, "gid<2", "", 1, 0), 0);
    // Must come before f.printed is read: the page is delivered on another thread, and only the
    // finished release guarantees that it has arrived.
    vt::printlib::taskKeys(0, 0, "", "", 0, 0);
    ASSERT_EQ(f.printed.size(), 1);
    EXPECT_FALSE(f.printed[0].fromGuiThread);
    EXPECT_EQ(f.printed[0].text("item0"), QStringLiteral("袜子"));
}

TEST(Dispatch, KindsReachTheirHandlers)
{
    PrintFixture f;
    const qint64 id = f.addOrder({{"快递单号", "Y1"}});
    QStringList seen;
    // The preview and the designer show modally over the module's task.
    vt::ui::Script script;
    auto expectWindows = [&] {
        script.onModal("PreviewWindow", [&](QDialog*) {
            const vt::printlib::ReportModule* m = f.module();
            // Taken while the window is open, to show that the task's kind and template section
            // are already set in the module at that point.
            seen << QString("preview %1 %2").arg(m->taskKind).arg(m->templateSection);
            return int(QDialog::Rejected);
        });
        script.onModal("TRMDesignerForm", [&](QDialog*) {
            const vt::printlib::ReportModule* m = f.module();
            seen << QString("design %1 %2").arg(m->taskKind).arg(m->templateSection);
            return int(QDialog::Rejected);
        });
    };
    // The kinds come in threes of design, preview and print: 21 to 23 for waybills, 24 to 26 for
    // delivery notes, 27 to 29 for picking lists. "ID" is replaced below by the order's real id,
    // while the list kinds take a condition. Kind 5 opens nothing and prints nothing.
    const struct { int kind; int pos; const char* text1; const char* expect; } cases[] = {
        {21, 1, "ID", "design 21 1.rmf"}, {22, 2, "ID", "preview 22 20.rmf"}, {23, 1, "ID", "print"},
        {24, 1, "ID", "design 24 3.rmf"}, {25, 1, "ID", "preview 25 3.rmf"}, {26, 1, "ID", "print"},
        {27, 1, "gid<2", "design 27 A4b.rmf"}, {28, 1, "gid<2", "preview 28 A4b.rmf"}, {29, 1, "gid<2", "print"},
        {35, 1, "gid<2", "print"}, {5, 1, "ID", ""},
    };
    for (const auto& c : cases) {
        seen.clear();
        f.printed.clear();
        // Handlers for both windows are registered because the case's kind decides which one
        // opens, if any.
        expectWindows();
        const QString t1 = QString(c.text1) == "ID" ? QString::number(id) : QString(c.text1);
        const int result = f.call(c.kind, c.pos, t1);
        const QString got = !f.printed.isEmpty() ? QString("print") : seen.join(',');
        // A single print reports 1 once it reached the printer; everything else reports 0.
        EXPECT_EQ(result, (c.kind == 23 || c.kind == 26) && got == "print" ? 1 : 0) << c.kind;
        EXPECT_EQ(got, QString(c.expect)) << c.kind;
    }
    // kind 0 then a preview: the module connects again
    f.call(0, 0, "");
    seen.clear();
    expectWindows();
    f.call(22, 2, QString::number(id));
    EXPECT_EQ(seen, QStringList({"preview 22 20.rmf"}));
}

// Whatever a print task raises ends the call with a message naming what failed and the result
// 0; nothing escapes to the caller.
TEST(Dispatch, NoErrorEscapesATask)
{
    // One row for each sort of failure. A FillError's own text reaches the user, whereas database
    // and settings errors are expected under a heading that says what failed. The thrown int does
    // not derive from std::exception, so only a catch-all can stop it.
    const struct { const char* what; std::function<void()> raise; const char* shown; } cases[] = {
        {"missing view", [] { throw vt::printlib::FillError{S("模板缺少对象：memo9")}; }, "模板缺少对象：memo9"},
        {"database", [] { throw vt::db::DbError(S("disk I/O error")); }, "订单数据读取失败"},
        {"settings file", [] { throw vt::text::IniFileError(S("Unable to write to rm.dba")); }, "rm.dba 无法写入"},
        {"standard", [] { throw std::length_error("vector"); }, "打印任务出错"},
        {"foreign", [] { throw 5; }, "打印任务出错"},
    };
    PrintFixture f;
    const qint64 id = f.addOrder({{"快递单号", "Y1"}});
    for (const auto& c : cases) {
        vt::ui::Script script;
        // The failure is raised while the preview shows.
        script.onModal("PreviewWindow", [&](QDialog*) -> int { c.raise(); return 0; });
        // Starts at -1 so that a call that throws before returning is not mistaken for the
        // expected 0.
        int result = -1;
        EXPECT_NO_THROW(result = f.call(22, 2, QString::number(id))) << c.what;
        EXPECT_EQ(result, 0) << c.what;
        // The preview window, then the one message.
        ASSERT_EQ(script.texts().size(), 2) << c.what;
        EXPECT_EQ(script.shown()[0].kind, vt::ui::Shown::Modal) << c.what;
        EXPECT_TRUE(script.texts()[1].contains(S(c.shown))) << script.texts()[1].toStdString();
    }
}

// With no printer named and no system default, the user is told so in words, and the batch
// dialog lists the machine's printers though the main program stored no list.
TEST(PrintSettings, NoPrinterChosen)
{
    // The first column is the system's default printer, the second what the batch dialog's box
    // should then show.
    const struct { const char* systemDefault; const char* box; } cases[] = {{"", ""}, {"Office A4", "Office A4"}};
    for (const auto& c : cases) {
        PrintFixture f;
        f.queue->systemDefault = S(c.systemDefault);
        const qint64 id = f.addOrder({{"gid", 1}, {"快递单号", "Y1"}});
        vt::ui::Script script;
        // The template has no printer stored, so the print depends on the system default alone.
        f.call(23, 1, QString::number(id));
        if (f.queue->systemDefault.isEmpty()) {
            EXPECT_TRUE(f.printed.isEmpty());
            EXPECT_EQ(script.texts(), QStringList{S("未选择打印机，请先选择打印机再打印！")});
        } else {
            ASSERT_EQ(f.printed.size(), 1);
            EXPECT_EQ(f.printed[0].printer, "Office A4");
        }
        QStringList listed;
        QString box;
        script.onModal("BatchPrintDialog", [&](QDialog* d) {
            auto* b = static_cast<vt::printlib::BatchPrintDialog*>(d);
            // The presses that follow need a window that is really on screen.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(b));
            for (int i = 0; i < b->ComboBox1->count(); ++i) listed << b->ComboBox1->itemText(i);
            box = b->ComboBox1->currentText();
            press(b->BitBtn3);
            return int(QDialog::Accepted);
        });
        // An id of "0" with a condition as the second text asks for a batch, which opens the
        // dialog.
        f.call(23, 1, "0", "gid<2");
        EXPECT_EQ(listed, QStringList({"Thermal 1", "Office A4"}));
        EXPECT_EQ(box, S(c.box));
    }
}

// A machine without any printer: one order and the batch's 全部 say there is none to print on;
// nothing is printed.
TEST(PrintSettings, NoPrinterInstalled)
{
    PrintFixture f;
    // Both must be emptied: with printers installed and just no default, the user gets the other
    // message, the one asking to choose a printer.
    f.queue->installed.clear();
    f.queue->systemDefault.clear();
    const qint64 id = f.addOrder({{"gid", 1}, {"快递单号", "Y1"}});
    const QString none = S("本机没有安装打印机，请先在系统中添加打印机再打印！");
    vt::ui::Script script;
    f.call(23, 1, QString::number(id));
    EXPECT_EQ(script.texts(), QStringList{none});
    // Drops the first message, so that finding the same text further down proves that the batch
    // gave it too.
    script.clear();
    script.onModal("BatchPrintDialog", [&](QDialog* d) {
        auto* b = static_cast<vt::printlib::BatchPrintDialog*>(d);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(b));
        press(b->BitBtn2); // 全部
        press(b->BitBtn3);
        return int(QDialog::Accepted);
    });
    f.call(23, 1, "0", "gid<2");
    EXPECT_TRUE(script.wasShown(none)) << script.texts().join('|').toStdString();
    EXPECT_TRUE(f.printed.isEmpty());
    EXPECT_TRUE(f.queue->sent.isEmpty());
}

TEST(PrintSettings, RmDbaRoundTrip)
{
    vt::test::TempProgramFolder folder;
    using namespace vt::printlib;
    // The section does not exist yet, so these are the built-in defaults.
    TemplateSettings d = readTemplateSettings("9.rmf");
    EXPECT_EQ(d.printerName, S("默认打印机"));
    EXPECT_EQ(d.watermarkDepth, 3);
    EXPECT_EQ(d.watermarkStyle, 0);
    writePrinterAndOffsets("9.rmf", "HP LaserJet 1020", offsetTextToStored("0.57"), offsetTextToStored("-0.25"));
    // Goes into the same section as the printer and offsets; the checks below show that neither
    // write drops the keys of the other.
    writeWatermark("9.rmf", 5, 2);
    vt::text::IniFile(folder.file("rm.dba")).writeString("printer", "item", "HP LaserJet 1020,Thermal 1");
    const TemplateSettings s = readTemplateSettings("9.rmf");
    EXPECT_EQ(s.printerName, "HP LaserJet 1020");
    EXPECT_EQ(s.offsetTop, 5700);
    EXPECT_EQ(s.offsetLeft, -2500);
    EXPECT_EQ(s.watermarkDepth, 5);
    EXPECT_EQ(s.watermarkStyle, 2);
    EXPECT_EQ(printerList(), QStringList({"HP LaserJet 1020", "Thermal 1"}));
    // A depth that is not a number reads as the default 3, neither as 0 nor as the 5 stored
    // before.
    vt::text::IniFile(folder.file("rm.dba")).writeString("9.rmf", "clrno", "x");
    EXPECT_EQ(readTemplateSettings("9.rmf").watermarkDepth, 3);
}

TEST(PrintSettings, OffsetsOfTheTemplateApplyToPrints)
{
    PrintFixture f;
    // The stored offsets reach the print options divided by 1000: 5700 becomes 5.7 and -2500
    // becomes -2.5.
    vt::printlib::writePrinterAndOffsets("1.rmf", "Thermal 1", 5700, -2500);
    const qint64 id = f.addOrder({{"快递单号", "Y1"}});
    f.call(23, 1, QString::number(id));
    ASSERT_EQ(f.printed.size(), 1);
    EXPECT_EQ(f.printed[0].printer, "Thermal 1");
    EXPECT_DOUBLE_EQ(f.printed[0].options.offsetTop, 5.7);
    EXPECT_DOUBLE_EQ(f.printed[0].options.offsetLeft, -2.5);
    // This name is not a printer but stands for the system default, which is looked up when
    // printing.
    vt::printlib::writePrinterAndOffsets("1.rmf", "默认打印机", 0, 0);
    f.call(23, 1, QString::number(id));
    EXPECT_EQ(f.printed[1].printer, "Office A4"); // the system default printer
}

} // namespace

namespace {

// Fonts of a watermark template on dense screens: the table stops at the first missing view
// (the shipped label has no memo2); density 0 keeps the template's fonts.
TEST(Fill, FontTableForDenseScreens)
{
    // The values of -1 in the first row are never compared, because density 0 is checked against
    // the file. Among the densities used here only memo22's line spacing varies; the font sizes
    // stay the same.
    const struct { int dpi; double size35, scale35, spacing22, size54; } cases[] = {
        {0, -1, -1, -1, -1}, {1, 11, 7, -5, 36}, {2, 11, 7, -8, 36}, {4, 11, 7, -20, 36},
    };
    PrintFixture f;
    const int pos = f.addWaybillTemplate("d0", "热敏", "ZTO", 4);
    vt::report::ReportTemplate file;
    // A separate copy from disk serves as the reference, since the fill changes the module's
    // template in memory.
    ASSERT_TRUE(file.load(f.folder.file("rept/d0.rmf"), nullptr));
    const qint64 id = f.addOrder({{"快递单号", "D1"}});
    for (const auto& c : cases) {
        f.call(23, pos, QString::number(id), QString(), c.dpi);
        auto& t = f.module()->RMReport1;
        const auto* m35 = t.find("memo35");
        const auto* m22 = t.find("memo22");
        const auto* m54 = t.find("memo54");
        const auto* m28 = t.find("memo28"); // after the missing memo2: untouched
        ASSERT_TRUE(m35 && m22 && m54 && m28);
        if (c.dpi == 0) {
            EXPECT_EQ(m35->font.size, file.find("memo35")->font.size);
            EXPECT_EQ(m22->LineSpacing, file.find("memo22")->LineSpacing);
        } else {
            EXPECT_EQ(m35->font.size, c.size35) << c.dpi;
            EXPECT_EQ(m35->font.FontScaleWidth, c.scale35) << c.dpi;
            EXPECT_EQ(m22->LineSpacing, c.spacing22) << c.dpi;
            EXPECT_EQ(m54->font.size, c.size54) << c.dpi;
        }
        EXPECT_EQ(m28->font.size, file.find("memo28")->font.size) << c.dpi;
    }
}

// Such a template has a font list of its own whose views are required. A missing one stops the
// print with a message, unlike the table in the test above, which just ends early.
TEST(Fill, OwnFontListTemplateNeedsItsViews)
{
    PrintFixture f;
    const int pos = f.addWaybillTemplate("sf0", "热敏", "SF", 4); // the shipped label lacks memo40
    const qint64 id = f.addOrder({{"快递单号", "S1"}});
    vt::ui::Script script;
    f.call(23, pos, QString::number(id));
    EXPECT_TRUE(f.printed.isEmpty());
    EXPECT_TRUE(script.texts().join("|").contains("memo40")) << script.texts().join("|").toStdString();
}

// The batch dialog switches the engine's printer only to a printer other than the system default.
TEST(PrintSettings, BatchDialogSwitchesThePrinterOnlyAwayFromTheSystemDefault)
{
    // The columns are the printer stored for the template, the entry "use" in rm.dba, the printer
    // typed into the box (null for none) and the printer expected to receive the job.
    const struct { const char* section; const char* use; const char* chosen; const char* printedOn; } cases[] = {
        // box left at the system default (filled from "默认打印机"): the engine keeps its printer
        {"默认打印机", "Thermal 1", nullptr, "Office A4"},
        // another printer chosen in the box: the engine prints there
        {"默认打印机", "Office A4", "Thermal 1", "Thermal 1"},
    };
    for (const auto& c : cases) {
        PrintFixture f;
        vt::text::IniFile ini(f.folder.file("rm.dba"));
        ini.writeString("printer", "item", "Thermal 1,Office A4");
        ini.writeString("printer", "use", S(c.use));
        vt::printlib::writePrinterAndOffsets("1.rmf", S(c.section), 0, 0);
        f.addOrder({{"gid", 1}, {"快递单号", "P1"}});
        vt::ui::Script script;
        script.onModal("BatchPrintDialog", [&](QDialog* d) {
            auto* b = static_cast<vt::printlib::BatchPrintDialog*>(d);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(b));
            // With the default name in the template's section, the box shows the "use" entry.
            EXPECT_EQ(b->ComboBox1->currentText(), S(c.use));
            // The flag is already set before anything is chosen, so on its own it does not mean
            // that the engine changes printer.
            EXPECT_TRUE(b->printerChanged);
            if (c.chosen) b->ComboBox1->setEditText(S(c.chosen));
            press(b->BitBtn1);
            press(b->BitBtn3);
            return int(QDialog::Accepted);
        });
        f.call(23, 1, "0", "gid<2");
        ASSERT_EQ(f.printed.size(), 1) << c.use;
        EXPECT_EQ(f.printed[0].printer, S(c.printedOn)) << c.use;
        // The name in the box is stored for the template even where the job went elsewhere: the
        // first case prints on Office A4 but stores Thermal 1.
        EXPECT_EQ(vt::printlib::readTemplateSettings("1.rmf").printerName, S(c.chosen ? c.chosen : c.use));
    }
}

} // namespace

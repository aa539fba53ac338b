// Work that a window's events and its lookups do, from the program as it starts at 1024 x 768:
// both template windows follow their list's current row, an edit in the order entry's item grid
// marks the entry changed, an edit in the settings' goods grid is offered for saving, a filter
// word pressed stands in its box, 使用简称 stores the goods' short name from the browser download
// and the report import, and the history's 快递类别 values name the carriers of the courier tabs.
#include "StartedProgram.h"
#include "orderlist/TForm14.h"
#include "download/TForm19.h"
#include "download/TMyThreadb.h"
#include "editing/ItemBuffer.h"
#include "editing/TForm10.h"
#include "orderlist/SettingsPage.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "printing/TemplateList.h"
#include "tests/download/BrowserPageLoads.h"
#include "tests/download/SellerPageFixtures.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "transfer/TForm18.h"
#include "transfer/TMyThread.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QUrlQuery>
#include "tests/support/WaitUntil.h"
#include "tests/download/DownloadFixture.h"

using vt::test::waitUntil;

using vt::test::HttpReply;
using vt::test::HttpRequest;

namespace {

using Program = vt::test::StartedProgram;

// Presses a grid's cell as a user does.
void pressCell(QTableView* grid, int row, int column)
{
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    ASSERT_TRUE(r.isValid()) << row;
    Program::press(grid->viewport(), r.center());
}

// A grid's cell pressed, opened with F2, its text replaced by `text` pasted, left with Enter.
void typeIntoCell(QAbstractItemView* grid, int row, int column, const QString& text)
{
    ASSERT_NO_FATAL_FAILURE(pressCell(qobject_cast<QTableView*>(grid), row, column));
    vt::test::key(grid, Qt::Key_F2);
    QApplication::clipboard()->setText(text);
    vt::test::key(grid, Qt::Key_A, Qt::ControlModifier);
    vt::test::key(grid, Qt::Key_V, Qt::ControlModifier);
    vt::test::key(grid, Qt::Key_Return);
    QApplication::processEvents(); // the grid commits the editor's text queued
}

class WindowEvents : public vt::test::ShownProgram {
protected:
    void TearDown() override
    {
        delete Form19;
        delete Form18;
        delete Form10;
        Form10 = nullptr;
        StartedProgram::TearDown();
    }

    // 基础设置: a goods row with its short name, saved; 使用简称 ticked.
    void addGoods(const QString& title, const QString& shortName)
    {
        script.clear();
        press(Form1->SpeedButton2); // 基础设置
        press(Form1->SpeedButton64); // 添加商品
        const int row = Form1->DBGridEh2->rowCount() - 1;
        ASSERT_NO_FATAL_FAILURE(typeIntoCell(Form1->DBGridEh2, row, 0, title));
        ASSERT_NO_FATAL_FAILURE(typeIntoCell(Form1->DBGridEh2, row, 1, shortName));
        ASSERT_EQ(Form1->DBGridEh2->item(row, 1)->text(), shortName);
        press(Form1->SpeedButton18); // 保存
        ASSERT_TRUE(script.texts().isEmpty()) << script.texts().join(" | ").toStdString();
        if (!Form1->CheckBox84->isChecked())
            press(Form1->CheckBox84, QPoint(6, Form1->CheckBox84->height() / 2)); // 使用简称
        ASSERT_TRUE(Form1->CheckBox84->isChecked());
    }

    // The download's list window: 2024-03-01 00:00 to tomorrow 23:59, 等待发货.
    void downloadWindow()
    {
        press(Form1->SpeedButton1); // 订单处理
        vt::test::setDownloadWindow(Form1);
    }

    QString orders(const QString& column)
    {
        vt::db::Connection db;
        EXPECT_TRUE(db.open(pf.file("order.dba")));
        return db.scalar(QStringLiteral("select group_concat(%1, '|') from shou").arg(column)).toString();
    }
};

// ---- the template windows follow their list ----

class TwoDeliveryNotes : public WindowEvents {
protected:
    // A second delivery-note template, a copy of the shipped one under its own name.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        QStringList columns, values;
        vt::db::Statement info(c, QStringLiteral("pragma table_info(report)"));
        while (info.next()) {
            if (info.asInteger(5) != 0)
                continue; // the key
            const QString column = '"' + info.asString(1) + '"';
            columns << column;
            values << (info.asString(1) == QStringLiteral("name") ? QStringLiteral(":n") : column);
        }
        c.exec(QStringLiteral("insert into report (%1) select %2 from report where \"group\"='发货单' limit 1")
                   .arg(columns.join(','), values.join(',')),
               {{":n", QStringLiteral("发货单二")}});
    }
};

TEST_F(TwoDeliveryNotes, DeliveryNoteTemplatesOpenOnTheDefaultRow)
{
    press(Form1->SpeedButton1); // 订单处理
    press(Form1->SpeedButton20); // 发货单设置
    ASSERT_TRUE(Form4 && Form4->isVisible());
    vt::printing::TemplateList& list = *Form4->ADOQuery1;
    ASSERT_GE(list.recordCount(), 2);
    EXPECT_EQ(Form4->DBGridEh2->currentIndex().row(), list.recNo() - 1);

    // The last row becomes the default; the first is chosen; the window is shut.
    const int last = list.recordCount();
    pressCell(Form4->DBGridEh2, last - 1, 0);
    ASSERT_EQ(list.recNo(), last);
    press(Form4->SpeedButton3); // 设为默认
    script.clear();
    pressCell(Form4->DBGridEh2, 0, 0);
    ASSERT_EQ(list.recNo(), 1);
    press(Form4->SpeedButton4); // 确定
    ASSERT_FALSE(Form4->isVisible());

    // Opened again it stands on the default row, and so does its grid.
    press(Form1->SpeedButton20); // 发货单设置
    ASSERT_TRUE(Form4->isVisible());
    EXPECT_EQ(list.recNo(), last);
    EXPECT_EQ(Form4->DBGridEh2->currentIndex().row(), last - 1);
}

TEST_F(WindowEvents, ExpressTemplatesOpenOnTheChosenCourierTab)
{
    press(Form1->SpeedButton1); // 订单处理
    QTabBar* couriers = Form1->TabControl1;
    ASSERT_GE(couriers->count(), 2);
    vt::printing::TemplateList& list = *Form2->MemTableEh1;
    for (const int tab : {couriers->count() - 1, 0}) {
        Program::pressTab(couriers, tab);
        ASSERT_EQ(couriers->currentIndex(), tab);
        press(Form1->SpeedButton6); // 快递单设置
        ASSERT_TRUE(Form2->isVisible());
        const QString caption = couriers->tabText(tab);
        EXPECT_EQ(list.asString("name"), caption);
        EXPECT_EQ(Form2->DBGridEh1->currentIndex().row(), list.recNo() - 1) << caption.toStdString();
        Form2->hide();
    }
}

// ---- an edit in the order entry's item grid ----

TEST_F(WindowEvents, AnEditInTheItemGridMarksTheEntryChanged)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton58); // 新增订单
    ASSERT_TRUE(Form10 && Form10->isVisible());
    if (Form10->DBGridEh1->isHidden())
        press(Form10->SpeedButton12); // the item area
    ASSERT_TRUE(Form10->DBGridEh1->isVisible());
    ASSERT_GE(Form10->MemTableEh1->rowCount(), 1);
    Form10->EntryChanged = 0;

    // The 编码 cell typed into and left with Enter.
    ASSERT_NO_FATAL_FAILURE(typeIntoCell(Form10->DBGridEh1, 0, ItemBuffer::Code, QStringLiteral("SKU-9")));
    EXPECT_EQ(Form10->MemTableEh1->rows()[0].code, QStringLiteral("SKU-9"));
    EXPECT_EQ(Form10->EntryChanged, 1);
}

// ---- the settings page's goods grid and filter words ----

class SettingsPresses : public WindowEvents {
protected:
    // One goods row on sale; two filter words.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("backup.dba")));
        c.exec("insert into jxc_citem (zid,品名,简称,type,modi) values ('9001','夏季T恤','T恤',2,1)");
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("secl2", "count", 2);
        ini.writeString("secl2", "item0", QStringLiteral("颜色分类:"));
        ini.writeString("secl2", "item1", QStringLiteral("尺码:"));
    }

    static void openSettings()
    {
        press(Form1->SpeedButton2); // 基础设置
        ASSERT_EQ(Form1->PageControl1->currentWidget(), Form1->TabSheet3);
    }
};

// A goods title typed over in the grid counts as a change: leaving for 订单处理 asks whether to
// save it, and the answer decides what the goods table keeps.
TEST_F(SettingsPresses, AnEditedGoodsTitleIsOfferedForSavingOnLeaving)
{
    const struct Case {
        const char* title;
        int answer;
        const char* stored;
    } cases[] = {
        {"夏装T恤", vt::ui::No, "夏季T恤"},
        {"短袖T恤", vt::ui::Yes, "短袖T恤"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NO_FATAL_FAILURE(openSettings());
        QTableWidget* grid = Form1->DBGridEh2;
        ASSERT_EQ(grid->rowCount(), 1);
        vt::test::pressRow(grid, 0, 0);
        vt::test::key(grid, Qt::Key_F2);
        QApplication::clipboard()->setText(QString::fromUtf8(c.title));
        vt::test::key(grid, Qt::Key_A, Qt::ControlModifier);
        vt::test::key(grid, Qt::Key_V, Qt::ControlModifier);
        vt::test::key(grid, Qt::Key_Return);
        ASSERT_EQ(grid->item(0, 0)->text(), QString::fromUtf8(c.title));
        script.clear();
        script.answer(c.answer);
        press(Form1->SpeedButton1); // 订单处理
        EXPECT_TRUE(script.wasShown(QStringLiteral("库存商品信息已更改，是否保存？"))) << script.texts().join('|').toStdString();
        EXPECT_EQ(Form1->ADOConnection1.scalar("select 品名 from jxc_citem where zid='9001'").toString(),
                  QString::fromUtf8(c.stored));
    }
}

// A filter word pressed in the list stands in the box above it, ready to be changed.
TEST_F(SettingsPresses, APressedFilterWordStandsInItsBox)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_EQ(Form1->ListBox2->count(), 2);
    for (const int row : {1, 0}) {
        vt::test::pressRow(Form1->ListBox2, row);
        EXPECT_EQ(Form1->Edit15->text(), Form1->ListBox2->item(row)->text());
    }
}

// ---- 使用简称 ----

class BrowserDownload : public WindowEvents {
protected:
    void prepareFolder() override
    {
        ASSERT_TRUE(web.start());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, web.baseUrl());
        web.on("GET", "/trade/detail/trade_order_detail.htm", [](const HttpRequest& r) {
            const QString id = QUrlQuery(QString::fromLatin1(r.query)).queryItemValue("biz_order_id");
            vt::test::DetailOrder o;
            o.title = QStringLiteral("夏季T恤");
            // The first order was paid long before the last one, which sets the list's start.
            o.paid = id == "7001" ? QStringLiteral("2024-01-10 08:00:00") : QStringLiteral("2024-03-01 10:05:00");
            o.lines = {{"8" + id, "10.00", "1", "未发货", QString(), "10.00", {"颜色：红"}}};
            return HttpReply::bytes(vt::text::toGbk(vt::test::detailPage(o)));
        });
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
    }
    vt::test::FakeHttpServer web;
};

TEST_F(BrowserDownload, ShortNamesTickedStoreTheGoodsShortName)
{
    ASSERT_NO_FATAL_FAILURE(addGoods(QStringLiteral("夏季T恤"), QStringLiteral("T恤")));
    downloadWindow();
    ASSERT_EQ(Form1->RadioGroup1->itemIndex(), 0); // 普通抓取
    web.queue("/trade/itemlist/list_sold_items.htm",
              HttpReply::bytes(vt::text::toGbk(vt::test::soldListPage({{"7001", 1, {"SKU-1"}}, {"7002", 1, {"SKU-2"}}}, "2"))));
    press(Form1->SpeedButton10); // 下载
    ASSERT_TRUE(Form19);
    // Each page read the moment it finished loading: the list's counter, the orders stored.
    vt::test::PageLoads list(Form19->CppWebBrowser1, [] { return Form19->Label1->isVisible() ? Form19->Label1->text() : QString(); });
    vt::test::PageLoads details(Form19->CppWebBrowser2, [&] { return QString::number(orders("tid").split('|', Qt::SkipEmptyParts).size()); });
    ASSERT_TRUE(list.waitFor(1)) << "the sold list never finished loading";
    ASSERT_EQ(list.reading(1), "1 / 2") << "the list page loaded, but its orders were not counted";
    ASSERT_NO_FATAL_FAILURE(vt::test::expectEachPageStoresItsOrder(details, 2));
    ASSERT_TRUE(waitUntil([] {
        return !Form19->isVisible() && Form1->MergeWorker && Form1->MergeWorker->isFinished();
    })) << script.texts().join(" | ").toStdString();
    // Both orders carry the short name, the one outside the list's new period too.
    EXPECT_EQ(orders("品名"), QStringLiteral("T恤|T恤"));
}

class ReportImport : public WindowEvents {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
    }
};

// An order report of two orders of one item title: the first paid long before the second,
// whose pay time sets the list's start.
QByteArray orderReport(const QString& title)
{
    QStringList head;
    head << "\"订单编号\"" << "\"买家会员名\"";
    for (int p = 3; p <= 40; ++p)
        head << QStringLiteral("\"c%1\"").arg(p);
    QString text = head.join(u',') + u'\n';
    for (const auto& [tid, paid] : {std::pair{"2015090188776655", "2020-01-05 10:00:00"},
                                    std::pair{"2015090188776656", "2020-03-05 10:00:00"}}) {
        QStringList row;
        row << QStringLiteral("=\"%1\"").arg(QLatin1String(tid)) << "\"nick\"";
        for (int p = 3; p <= 40; ++p) {
            QString v;
            switch (p) {
            case 11: v = QStringLiteral("买家已付款，等待卖家发货"); break;
            case 13: v = QStringLiteral("张三"); break;
            case 14: v = QStringLiteral("浙江省 杭州市 西湖区 文三路1号"); break;
            case 18: v = QLatin1String(paid); break;
            case 19: v = QString(); break;
            case 20: v = title; break;
            case 21: v = "1"; break;
            case 25: v = "1"; break;
            default: v = "null";
            }
            row << u'"' + v + u'"';
        }
        text += row.join(u',') + u'\n';
    }
    return vt::text::toGbk(text);
}

TEST_F(ReportImport, ShortNamesTickedStoreTheGoodsShortName)
{
    ASSERT_NO_FATAL_FAILURE(addGoods(QStringLiteral("纯棉短袖"), QStringLiteral("短袖")));
    pf.writeFile("order.csv", orderReport(QStringLiteral("纯棉短袖")));
    press(Form1->SpeedButton1); // 订单处理
    press(Form1->SpeedButton57); // 订单导入
    ASSERT_TRUE(Form18 && Form18->isVisible());
    vt::test::enter(Form18->Edit1, pf.file("order.csv"));
    Form18->Edit2->clear();
    press(Form18->SpeedButton6); // 导入
    ASSERT_TRUE(waitUntil([] {
        return Form18->ImportWorker && Form18->ImportWorker->isFinished() && !Form18->FileReading->running()
            && Form1->MergeWorker && Form1->MergeWorker->isFinished();
    })) << script.texts().join(" | ").toStdString();
    EXPECT_TRUE(Form18->ImportWorker->Succeeded) << (Form14 ? Form14->Label1->text().toStdString() : "");
    // Both orders carry the short name, the one outside the list's new period too.
    EXPECT_EQ(orders("品名"), QStringLiteral("短袖|短袖"));
}

// ---- the history's carriers ----

TEST_F(WindowEvents, HistoryCourierValuesNameTheCarriersOfTheCourierTabs)
{
    // The carrier of each plain courier tab, as its template names it.
    QStringList carriers;
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        for (int i = 0; i < Form1->TabControl1->count(); ++i) {
            const QString cap = Form1->TabControl1->tabText(i);
            if (cap.contains(QStringLiteral("快运")) || cap.contains(QStringLiteral("包裹")))
                continue;
            const QString g = c.scalar("select gname from report where name=:n", {{":n", cap}}).toString();
            if (!g.isEmpty() && !carriers.contains(g))
                carriers << g;
        }
    }
    ASSERT_FALSE(carriers.isEmpty());

    press(Form1->SpeedButton3); // 历史订单
    ASSERT_EQ(Form1->PageControl1->currentWidget(), Form1->TabSheet2);
    ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(Form1->ComboBox17, QStringLiteral("快递类别")));
    ASSERT_EQ(Form1->ComboBox17->currentText(), QStringLiteral("快递类别"));
    ASSERT_NO_FATAL_FAILURE(vt::test::openList(Form1->ComboBox18));
    QStringList values;
    for (int i = 0; i < Form1->ComboBox18->count(); ++i)
        values << Form1->ComboBox18->itemText(i);
    vt::test::key(Form1->ComboBox18->view(), Qt::Key_Escape);
    for (const QString& g : carriers)
        EXPECT_TRUE(values.contains(g)) << g.toStdString() << " in " << values.join(' ').toStdString();
}

} // namespace

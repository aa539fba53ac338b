// 订单导入 in the program as it starts, pressed as a seller presses it: the dialog's layouts at
// 1024 x 768, fixed-format CSV files in every encoding, refused files handed to the desktop seam,
// and a large file that is read while the window keeps turning.
#include "tests/support/CsvText.h"
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "download/TMyThreadb.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/StallProbe.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "transfer/TForm18.h"
#include "transfer/FixedFormat.h"
#include "transfer/ImportText.h"
#include "platform/os/Archive.h"
#include "transfer/FileWork.h"
#include "transfer/Package.h"
#include "transfer/Spreadsheet.h"
#include "transfer/TMyThread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QTimer>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using vt::test::StallProbe;
using vt::test::waitUntil;

namespace {

using vt::test::press;

QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray b = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar ch : text) {
        const char lo = char(ch.unicode() & 0xFF), hi = char(ch.unicode() >> 8);
        b += littleEndian ? lo : hi;
        b += littleEndian ? hi : lo;
    }
    return b;
}

class StartedImport : public vt::test::ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        press(Form1->SpeedButton1); // 订单处理
        press(Form1->SpeedButton57); // 订单导入
        ASSERT_TRUE(Form18 && Form18->isVisible());
        QApplication::processEvents();
    }

    void TearDown() override
    {
        if (Form18)
            waitUntil([] { return !Form18->ImportRunning(); });
        delete Form18;
        StartedProgram::TearDown();
    }

    // Picks the file with the file box's picker and presses 导入.
    void importFile(const QString& path)
    {
        if (!Form18->isVisible()) {
            press(Form1->SpeedButton57);
            ASSERT_TRUE(Form18->isVisible());
        }
        script.fileName(path);
        press(Form18->SpeedButton2);
        ASSERT_EQ(Form18->Edit2->text(), path);
        press(Form18->SpeedButton6); // 导入
    }

    // Waits for the import worker and the merge worker it starts.
    bool importDone()
    {
        return waitUntil([] {
            return !Form18->ImportRunning() && (!Form1->MergeWorker || Form1->MergeWorker->isFinished());
        });
    }

    QString orders(const QString& expr)
    {
        vt::db::Connection db;
        EXPECT_TRUE(db.open(pf.file("order.dba")));
        return db.scalar(QStringLiteral("select group_concat(%1, '|') from (select * from shou order by 姓名)").arg(expr))
            .toString();
    }
};

// In every one-file mode the caption names the file the mode reads and stands on one line with
// its file box; 淘宝订单 shows two.
TEST_F(StartedImport, EachCaptionStandsBesideItsFileBox)
{
    auto sameLine = [](QWidget* label, QWidget* box) {
        const int a = label->mapTo(Form18, label->rect().center()).y();
        const int b = box->mapTo(Form18, box->rect().center()).y();
        return std::abs(a - b) <= 3;
    };
    const struct {
        QRadioButton* mode;
        const char* caption;
    } modes[] = {{Form18->RadioButton2, "Excel/ TXT文件："},
                 {Form18->RadioButton3, "加密订单文件："},
                 {Form18->RadioButton4, "Excel/ TXT文件："}};
    for (const auto& m : modes) {
        QRadioButton* mode = m.mode;
        SCOPED_TRACE(mode->text().toStdString());
        press(mode);
        QApplication::processEvents();
        EXPECT_EQ(Form18->Label2->text().toStdString(), m.caption);
        ASSERT_TRUE(Form18->Edit2->isVisible());
        EXPECT_FALSE(Form18->Edit1->isVisible());
        EXPECT_TRUE(sameLine(Form18->Label2, Form18->Edit2));
        EXPECT_TRUE(sameLine(Form18->Label2, Form18->SpeedButton2));
        EXPECT_TRUE(Form18->rect().contains(Form18->SpeedButton2->geometry()));
    }
    press(Form18->RadioButton1);
    QApplication::processEvents();
    EXPECT_EQ(Form18->Label2->text().toStdString(), "订单报表文件：");
    EXPECT_TRUE(sameLine(Form18->Label2, Form18->Edit1));
    EXPECT_TRUE(sameLine(Form18->Label1, Form18->Edit2));
    EXPECT_GT(Form18->Edit2->y(), Form18->Edit1->y());
}

// A fixed-header CSV file imports in GBK, UTF-8 (with or without its mark) and UTF-16; one
// without the header is refused and handed to the desktop through the seam.
TEST_F(StartedImport, FixedHeaderCsvInEveryEncoding)
{
    press(Form18->RadioButton2);
    const QString one = QStringLiteral("收件人,电话,地址,品名\r\n甲,13800000001,浙江省杭州市西湖区文三路1号,T恤,红,2,\r\n");
    const QString four = QStringLiteral("收件人,电话,省,市,区县,乡镇街道具体地址,品名\r\n"
                                        "乙,13800000002,浙江省,杭州市,西湖区,文三路2号,袜子,白,1,\r\n");
    const struct { const char* name; QByteArray bytes; const char* stored; } files[] = {
        {"gbk.csv", vt::text::toGbk(one), "甲/T恤"},
        {"utf8.csv", one.toUtf8(), "甲/T恤"},
        {"utf8bom.csv", "\xEF\xBB\xBF" + four.toUtf8(), "乙/袜子"},
        {"utf16le.csv", utf16(four, true), "乙/袜子"},
        {"utf16be.CSV", utf16(one, false), "甲/T恤"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        script.clear();
        pf.writeFile(f.name, f.bytes);
        ASSERT_NO_FATAL_FAILURE(importFile(pf.file(f.name)));
        ASSERT_TRUE(importDone());
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_TRUE(script.opened().isEmpty());
        ASSERT_TRUE(Form18->ImportWorker);
        EXPECT_TRUE(Form18->ImportWorker->Succeeded) << Form14->Label1->text().toStdString();
        EXPECT_EQ(orders("姓名||'/'||品名"), QString::fromUtf8(f.stored));
        vt::db::Connection db;
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        db.exec("delete from shou");
    }

    script.clear();
    pf.writeFile("free.csv", QStringLiteral("名字,手机\r\n张三,138\r\n").toUtf8());
    ASSERT_NO_FATAL_FAILURE(importFile(pf.file("free.csv")));
    EXPECT_EQ(messages(), QStringList({QStringLiteral("请先另存为.xls或.xlsx类型后再导入！")}));
    EXPECT_EQ(script.opened(), QStringList({pf.file("free.csv")}));
    EXPECT_EQ(orders("姓名"), QString());
}

// Samples the progress window while an import runs: whether it said the file was checked, how
// often it showed the count, and how often the label was narrower than its text.
struct ProgressWatch {
    bool checking = false;
    int counts = 0, clipped = 0;
    QTimer timer;
    ProgressWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QLabel* l = Form14->Label1;
            if (!Form14->isVisible())
                return;
            checking = checking || l->text() == QStringLiteral("正在检查文件...")
                || l->text() == QStringLiteral("正在检查加密订单文件...");
            if (!l->text().startsWith(QStringLiteral("已导入订单数量：")))
                return;
            ++counts;
            if (l->width() < l->sizeHint().width() || !Form14->rect().contains(l->geometry()))
                ++clipped;
        });
        timer.start(5);
    }
};

// Whether the order database's rollback journal ever existed while watched: it does from the
// first row written in a transaction until its end.
struct JournalWatch {
    bool seen = false;
    QTimer timer;
    explicit JournalWatch(const QString& path)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, path] { seen = seen || QFile::exists(path); });
        timer.start(2);
    }
};

QByteArray fixedFile(int rows, int firstNumber = 0)
{
    QString text = QStringLiteral("收件人,电话,地址,品名\r\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("买家%1,138%2,浙江省杭州市西湖区文三路%1号,T恤,红,1,\r\n")
                    .arg(firstNumber + i)
                    .arg(i % 100000000, 8, 10, QLatin1Char('0'));
    return text.toUtf8();
}

// A large file imports while the window keeps turning; a line or a file past its bound is
// refused, with the bound in the message, and nothing of it is stored.
TEST_F(StartedImport, LargeFilesKeepTheWindowTurningAndBoundsRefuseTheWhole)
{
    press(Form18->RadioButton2);
    pf.writeFile("big.csv", fixedFile(20000));
    {
        // While the file is read and stored; the order list's refresh after it is not the import's.
        StallProbe probe;
        ProgressWatch watch;
        ASSERT_NO_FATAL_FAILURE(importFile(pf.file("big.csv")));
        ASSERT_TRUE(waitUntil([] { return !Form18->ImportRunning(); }));
        EXPECT_LT(probe.worst(), StallProbe::kLimitMs);
        ASSERT_TRUE(importDone());
        EXPECT_TRUE(Form18->ImportWorker->Succeeded) << Form14->Label1->text().toStdString();
        EXPECT_TRUE(watch.checking) << "the file was checked without a word of it";
        EXPECT_GT(watch.counts, 0) << "the count was never shown";
        EXPECT_EQ(watch.clipped, 0) << "the count was shown in a label too narrow for it";
    }
    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 20000);
    db.exec("delete from shou");

    QByteArray longLine = fixedFile(3);
    longLine.insert(longLine.indexOf("文三路1号") , QByteArray(8 * 1024 * 1024, 'x'));
    QByteArray longField = fixedFile(3);
    longField.insert(longField.indexOf("文三路2号"), QByteArray(vt::transfer::kMaxFieldChars + 1, 'y'));
    QByteArray tooMany = fixedFile(vt::transfer::kMaxSheetRows + 1);
    const struct { const char* name; QByteArray bytes; QString message; } refused[] = {
        {"line.csv", longLine, QStringLiteral("line.csv：") + vt::transfer::lineLimitMessage(3)},
        {"field.csv", longField, pf.file("field.csv") + QStringLiteral("：") + vt::transfer::fieldLimitMessage(4)},
        {"rows.csv", tooMany, pf.file("rows.csv") + QStringLiteral("：") + vt::transfer::rowLimitMessage()},
    };
    for (const auto& f : refused) {
        SCOPED_TRACE(f.name);
        pf.writeFile(f.name, f.bytes);
        StallProbe probe;
        JournalWatch journal(pf.file("order.dba-journal"));
        ASSERT_NO_FATAL_FAILURE(importFile(pf.file(f.name)));
        ASSERT_TRUE(importDone());
        EXPECT_FALSE(Form18->ImportWorker->Succeeded);
        EXPECT_EQ(Form14->Label1->text(), f.message);
        EXPECT_LT(probe.worst(), StallProbe::kLimitMs);
        EXPECT_FALSE(journal.seen) << "rows were written before the file was refused";
        EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 0);
        Form14->hide();
    }
}

// A courier package made as another copy of the program makes it: bookmd.det packed with the
// package password.
QString makePackage(const vt::test::TempProgramFolder& pf, const QString& name, int records, const QString& bigValue = {},
                    const QString& password = {})
{
    QTemporaryDir dir;
    QString text;
    for (int i = 0; i < records; ++i) {
        QStringList v = {QStringLiteral("PK%1").arg(i), QStringLiteral("收件人%1").arg(i),
                         QStringLiteral("138%1 0571-8888").arg(i % 100000000, 8, 10, QLatin1Char('0')),
                         QStringLiteral("浙江省 杭州市 西湖区 文三路%1号").arg(i), QStringLiteral("短袖 x1\r\n长裤 x2"),
                         QStringLiteral("中通"), QStringLiteral("7788%1").arg(i)};
        if (i == records - 1 && !bigValue.isEmpty())
            v[3] = bigValue;
        text += vt::transfer::packageRecord(v);
    }
    QFile f(dir.filePath("bookmd.det"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(vt::text::toGbk(text));
    f.close();
    const QString package = pf.file(name);
    EXPECT_TRUE(vt::os::createArchive(package, {"bookmd.det"}, dir.path(),
                                      password.isEmpty() ? vt::transfer::packagePassword(pf.path()) : password, 1)
                    .ok);
    return package;
}

// A large courier package imports while the window keeps turning, its count shown; 停止 stops
// one with nothing stored; one past a bound is refused with the bound named, nothing written.
TEST_F(StartedImport, CourierPackagesAreReadOffTheWindowBoundedAndStoppable)
{
    press(Form18->RadioButton3);
    script.clear();
    const QString big = makePackage(pf, "big.de", 20000);
    {
        StallProbe probe;
        ProgressWatch watch;
        ASSERT_NO_FATAL_FAILURE(importFile(big));
        ASSERT_TRUE(waitUntil([] { return !Form18->ImportRunning() && !Form18->PackageFolder; }, 120000));
        EXPECT_LT(probe.worst(), StallProbe::kLimitMs);
        EXPECT_TRUE(Form18->ImportWorker->Succeeded) << Form14->Label1->text().toStdString();
        EXPECT_TRUE(watch.checking) << "the file was checked without a word of it";
        EXPECT_GT(watch.counts, 0) << "the count was never shown";
        EXPECT_EQ(watch.clipped, 0);
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 20000);
    EXPECT_EQ(db.scalar("select 手机||'/'||固话||'/'||省||'/'||城市||'/'||区 from shou where 订单号='PK7'").toString(),
              QStringLiteral("13800000007/0571-8888/浙江省/杭州市/西湖区"));
    EXPECT_EQ(QDir(pf.path()).entryList({".package-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
    db.exec("delete from shou");

    // 停止 in the progress window, pressed while the import runs.
    ASSERT_NO_FATAL_FAILURE(importFile(big));
    ASSERT_TRUE(waitUntil([] { return Form14->Button1->isVisible() && Form14->Button1->text() == QStringLiteral("停止"); }));
    ASSERT_TRUE(Form18->ImportWorker && Form18->ImportWorker->isRunning());
    press(Form14->Button1);
    ASSERT_TRUE(waitUntil([] { return !Form18->ImportRunning() && !Form18->PackageFolder; }, 120000));
    QApplication::processEvents();
    EXPECT_FALSE(Form18->ImportWorker->Succeeded);
    EXPECT_EQ(Form14->Label1->text(), QStringLiteral("已停止导入，没有订单被导入！"));
    EXPECT_EQ(Form14->Button1->text(), QStringLiteral("OK"));
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 0);
    Form14->hide();

    const struct {
        const char* name;
        int records;
        QString bigValue;
        QString message;
    } refused[] = {
        {"rows.de", vt::transfer::kMaxSheetRows + 1, {}, vt::transfer::packageRecordLimitMessage()},
        {"field.de", 3, QString(vt::transfer::kMaxFieldChars + 1, u'路'), vt::transfer::packageFieldLimitMessage(3)},
    };
    for (const auto& f : refused) {
        SCOPED_TRACE(f.name);
        const QString package = makePackage(pf, f.name, f.records, f.bigValue);
        StallProbe probe;
        JournalWatch journal(pf.file("order.dba-journal"));
        QElapsedTimer took;
        took.start();
        ASSERT_NO_FATAL_FAILURE(importFile(package));
        ASSERT_TRUE(waitUntil([] { return !Form18->ImportRunning() && !Form18->PackageFolder; }, 120000));
        EXPECT_LT(probe.worst(), StallProbe::kLimitMs);
        EXPECT_FALSE(journal.seen) << "rows were written before the package was refused";
        EXPECT_EQ(Form14->Label1->text(), QStringLiteral("加密订单文件无法导入！\n") + f.message);
        EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 0);
        Form14->hide();
    }
}

// A platform order report of `orders` orders; the address of the last one can be given.
QByteArray orderReport(int orders, const QString& lastAddress = {})
{
    static const char* const titles[40] = {
        "订单编号", "买家会员名", "买家支付宝账号", "买家应付货款", "买家应付邮费", "买家支付积分", "总金额", "返点积分",
        "买家实际支付金额", "买家实际支付积分", "订单状态", "买家留言", "收货人姓名", "收货地址", "运送方式", "联系电话",
        "联系手机", "订单创建时间", "订单付款时间", "宝贝标题", "宝贝种类", "物流单号", "物流公司", "订单备注",
        "宝贝总数量", "店铺Id", "店铺名称", "订单关闭原因", "卖家服务费", "买家服务费", "发票抬头", "是否手机订单",
        "分阶段订单信息", "特权订金订单id", "是否上传合同照片", "是否上传小票", "是否代付", "定金排名", "修改后的sku",
        "修改后的收货地址"};
    QStringList h;
    for (const char* t : titles)
        h << vt::test::csvQuoted(QString::fromUtf8(t));
    QString out = h.join(u',') + u'\n';
    for (int i = 0; i < orders; ++i) {
        const QString address = i == orders - 1 && !lastAddress.isEmpty() ? lastAddress
                                                                          : QStringLiteral("浙江省 杭州市 西湖区 文三路%1号").arg(i);
        QStringList f;
        f << u'=' + vt::test::csvQuoted(QString::number(3000000000000000LL + i)) << vt::test::csvQuoted(QStringLiteral("buyer%1").arg(i)) << vt::test::csvQuoted("")
          << vt::test::csvQuoted("100.00") << vt::test::csvQuoted("8.00") << vt::test::csvQuoted("0") << vt::test::csvQuoted("108.00") << vt::test::csvQuoted("0") << vt::test::csvQuoted("108.00")
          << vt::test::csvQuoted("0") << vt::test::csvQuoted(QStringLiteral("买家已付款，等待卖家发货")) << vt::test::csvQuoted("null") << vt::test::csvQuoted(QStringLiteral("张%1").arg(i))
          << vt::test::csvQuoted(address) << vt::test::csvQuoted("") << vt::test::csvQuoted("null") << vt::test::csvQuoted(QStringLiteral("'138%1").arg(i % 100000000, 8, 10, QLatin1Char('0')))
          << vt::test::csvQuoted("2024-03-05 10:00:00") << vt::test::csvQuoted("2024-03-05 10:01:00") << vt::test::csvQuoted(QStringLiteral("短袖")) << vt::test::csvQuoted("1")
          << vt::test::csvQuoted("") << vt::test::csvQuoted("null") << vt::test::csvQuoted("'null") << vt::test::csvQuoted("1") << vt::test::csvQuoted("") << vt::test::csvQuoted(QStringLiteral("小店"));
        for (int k = 27; k < 38; ++k)
            f << vt::test::csvQuoted("");
        f << vt::test::csvQuoted("null") << vt::test::csvQuoted("null");
        out += f.join(u',') + u'\n';
    }
    return vt::text::toGbk(out);
}

// 淘宝订单 reports go through the bounds of the other imports: a report of more orders than a
// file may hold rows, or with a line or a value past its bound, is refused with the bound named
// before anything is written.
TEST_F(StartedImport, PlatformReportsAreBoundedBeforeAnythingIsWritten)
{
    press(Form18->RadioButton1);
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } refused[] = {
        {"rows.csv", orderReport(vt::transfer::kMaxSheetRows + 1), vt::transfer::rowLimitMessage()},
        {"line.csv", orderReport(3, QString(vt::transfer::kMaxLineChars + 1, u'x')), vt::transfer::lineLimitMessage(4)},
        {"field.csv", orderReport(3, QString(vt::transfer::kMaxFieldChars + 1, u'路')), vt::transfer::fieldLimitMessage(4)},
    };
    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    for (const auto& f : refused) {
        SCOPED_TRACE(f.name);
        pf.writeFile(f.name, f.bytes);
        if (!Form18->isVisible())
            press(Form1->SpeedButton57);
        script.fileName(pf.file(f.name));
        press(Form18->SpeedButton1);
        ASSERT_EQ(Form18->Edit1->text(), pf.file(f.name));
        StallProbe probe;
        JournalWatch journal(pf.file("order.dba-journal"));
        press(Form18->SpeedButton6); // 导入
        ASSERT_TRUE(importDone());
        EXPECT_LT(probe.worst(), StallProbe::kLimitMs);
        EXPECT_FALSE(Form18->ImportWorker->Succeeded);
        EXPECT_EQ(Form14->Label1->text(), pf.file(f.name) + QStringLiteral("：") + f.message);
        EXPECT_FALSE(journal.seen) << "rows were written before the report was refused";
        EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 0);
        Form14->hide();
    }

    // Within the bounds the report is stored.
    pf.writeFile("ok.csv", orderReport(50));
    script.fileName(pf.file("ok.csv"));
    press(Form18->SpeedButton1);
    press(Form18->SpeedButton6);
    ASSERT_TRUE(importDone());
    EXPECT_TRUE(Form18->ImportWorker->Succeeded) << Form14->Label1->text().toStdString();
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 50);
}

// A courier package that cannot be opened is refused with its reason in Chinese alone: packed
// with another password, not an archive, cut short.
TEST_F(StartedImport, CourierPackageRefusalsGiveTheReasonInChinese)
{
    press(Form18->RadioButton3);
    const QString good = makePackage(pf, "good.de", 30);
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    pf.writeFile("cut.de", whole.read(whole.size() / 2));
    pf.writeFile("text.de", "not an archive at all");
    const struct {
        const char* name;
        QString path;
        QString reason;
    } cases[] = {
        {"another password", makePackage(pf, "other.de", 3, {}, QStringLiteral("other-password")),
         QStringLiteral("密码错误，文件不是用本软件的密码加密的。")},
        {"not an archive", pf.file("text.de"), QStringLiteral("文件不是压缩文件或已损坏。")},
        {"cut short", pf.file("cut.de"), QStringLiteral("文件不是压缩文件或已损坏。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(importFile(c.path));
        ASSERT_TRUE(waitUntil([] { return !Form18->ImportRunning(); }));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages().last(), QStringLiteral("加密订单文件无法打开！\n") + c.reason) << messages().last().toStdString();
    }
}

// The widgets Tab goes through from `first`, in order, until it comes back to it.
QList<QWidget*> tabCycle(QWidget* first)
{
    first->setFocus();
    QList<QWidget*> cycle{first};
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(first->window()->windowHandle(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        if (!w || w == first)
            break;
        cycle << w;
    }
    return cycle;
}

// 订单导入 under a window manager: one title bar (its own, which drags it); it opens with the
// keyboard on the chosen mode; Tab goes through the body as the seller reads it and then to ×,
// and while the help panel lies over the body, through the panel and ×; Esc closes the help panel
// alone, a second Esc the dialog.
TEST_F(StartedImport, OneTitleReadingOrderTabAndEscClosesTheHelpPanelFirst)
{
    EXPECT_TRUE(Form18->windowFlags().testFlag(Qt::FramelessWindowHint)) << "the window manager adds a second title bar";
    EXPECT_EQ(QApplication::focusWidget(), Form18->RadioButton1) << "the dialog opens with the keyboard elsewhere";
    for (QRadioButton* mode : {Form18->RadioButton1, Form18->RadioButton2}) {
        press(mode);
        SCOPED_TRACE(mode->text().toStdString());
        QList<QWidget*> cycle = tabCycle(Form18->RadioButton2);
        ASSERT_EQ(cycle.last(), Form18->SpeedButton5) << "× is not the last stop";
        cycle.removeLast();
        EXPECT_TRUE(cycle.contains(Form18->Edit2) && cycle.contains(Form18->SpeedButton6));
        for (qsizetype i = 1; i < cycle.size(); ++i) {
            const QRect a(cycle[i - 1]->mapTo(Form18, QPoint()), cycle[i - 1]->size());
            const QRect b(cycle[i]->mapTo(Form18, QPoint()), cycle[i]->size());
            const int slack = qMin(a.height(), b.height()) / 2;
            const bool sameRow = qAbs(a.center().y() - b.center().y()) <= slack;
            EXPECT_TRUE(sameRow ? b.left() > a.left() : b.center().y() > a.center().y())
                << "Tab jumps from " << cycle[i - 1]->metaObject()->className() << " at (" << a.x() << "," << a.y()
                << ") to " << cycle[i]->metaObject()->className() << " at (" << b.x() << "," << b.y() << ")";
        }
    }

    press(Form18->SpeedButton9); // 帮 助
    ASSERT_TRUE(Form18->Panel4->isVisible());
    const QList<QWidget*> inPanel = tabCycle(Form18->Memo1);
    EXPECT_TRUE(inPanel.contains(Form18->Button1) && inPanel.contains(Form18->SpeedButton7));
    for (QWidget* w : inPanel)
        EXPECT_TRUE(Form18->Panel4->isAncestorOf(w) || w == Form18->SpeedButton5)
            << "Tab goes under the help panel to " << w->metaObject()->className();
    Form18->Memo1->setFocus();
    QTest::keyClick(Form18->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(Form18->Panel4->isVisible());
    EXPECT_TRUE(Form18->isVisible()) << "Esc in the help panel closed the dialog";
    QTest::keyClick(Form18->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(Form18->isVisible());
}

// The progress window of an import comes above the import dialog with the keyboard, also when it
// still shows the last import's message and the seller went back to the dialog.
TEST_F(StartedImport, ProgressWindowComesAboveTheDialog)
{
    press(Form18->RadioButton1);
    pf.writeFile("long.csv", orderReport(3, QString(vt::transfer::kMaxLineChars + 1, u'x')));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Form18->activateWindow();
        ASSERT_TRUE(waitUntil([] { return Form18->isActiveWindow(); }));
        script.fileName(pf.file("long.csv"));
        press(Form18->SpeedButton1);
        press(Form18->SpeedButton6); // 导入
        ASSERT_TRUE(importDone());
        EXPECT_TRUE(Form14->Label1->text().endsWith(vt::transfer::lineLimitMessage(4)));
        EXPECT_TRUE(Form14->isVisible());
        EXPECT_TRUE(Form14->isActiveWindow()) << "the progress window stays under the dialog";
    }
}

} // namespace

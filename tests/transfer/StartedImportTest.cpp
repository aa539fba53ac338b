// 订单导入 in the program as it starts, pressed as a seller presses it: the dialog's layouts at
// 1024 x 768, fixed-format CSV files in every encoding, refused files handed to the desktop seam,
// and a large file that is read while the window keeps turning.
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "download/TMyThreadb.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/StallProbe.h"
#include "tests/support/WaitUntil.h"
#include "transfer/TForm18.h"
#include "transfer/FixedFormat.h"
#include "transfer/ImportText.h"
#include "transfer/Spreadsheet.h"
#include "transfer/TMyThread.h"

#include <QElapsedTimer>
#include <QTimer>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using vt::test::StallProbe;
using vt::test::waitUntil;

namespace {

// A press of the left button on the middle of a widget, sent through its window.
void press(QWidget* w)
{
    ASSERT_TRUE(w->isVisible());
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
}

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
            return !Form18->ImportRunning() && (!Form1->MergeThread || Form1->MergeThread->isFinished());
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

// In every one-file mode the caption and its file box stand on one line; 淘宝订单 shows two.
TEST_F(StartedImport, EachCaptionStandsBesideItsFileBox)
{
    auto sameLine = [](QWidget* label, QWidget* box) {
        const int a = label->mapTo(Form18, label->rect().center()).y();
        const int b = box->mapTo(Form18, box->rect().center()).y();
        return std::abs(a - b) <= 3;
    };
    for (QRadioButton* mode : {Form18->RadioButton2, Form18->RadioButton3, Form18->RadioButton4}) {
        SCOPED_TRACE(mode->text().toStdString());
        press(mode);
        QApplication::processEvents();
        ASSERT_TRUE(Form18->Edit2->isVisible());
        EXPECT_FALSE(Form18->Edit1->isVisible());
        EXPECT_TRUE(sameLine(Form18->Label2, Form18->Edit2));
        EXPECT_TRUE(sameLine(Form18->Label2, Form18->SpeedButton2));
        EXPECT_TRUE(Form18->rect().contains(Form18->SpeedButton2->geometry()));
    }
    press(Form18->RadioButton1);
    QApplication::processEvents();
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
        ASSERT_NO_FATAL_FAILURE(importFile(pf.file("big.csv")));
        ASSERT_TRUE(waitUntil([] { return !Form18->ImportRunning(); }));
        EXPECT_LT(probe.worst(), StallProbe::kLimitMs);
        ASSERT_TRUE(importDone());
        EXPECT_TRUE(Form18->ImportWorker->Succeeded) << Form14->Label1->text().toStdString();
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
        ASSERT_NO_FATAL_FAILURE(importFile(pf.file(f.name)));
        ASSERT_TRUE(importDone());
        EXPECT_FALSE(Form18->ImportWorker->Succeeded);
        EXPECT_EQ(Form14->Label1->text(), f.message);
        EXPECT_LT(probe.worst(), StallProbe::kLimitMs);
        EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 0);
        Form14->hide();
    }
}

} // namespace

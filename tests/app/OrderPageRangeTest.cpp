// The order page's time range changed as a hand does (the date edits stepped with the arrow keys,
// the hour and minute boxes typed into) and the page-size box typed into: each change makes the
// next 下载 list the orders afresh first, so the seller sees the rows of the range as it now stands.
#include "download/TForm19.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "platform/text/Clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString paidAt(int days, int hour, int minute)
{
    return vt::text::dateTimeText(QDateTime(vt::text::Clock::today().addDays(days), QTime(hour, minute)));
}

class OrderPageRange : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        // The browser download 下载 opens reads from a closed local port.
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, QStringLiteral("http://127.0.0.1:9"));
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        db.exec("delete from shou");
        // The page lists from six days ago at 17:00 to today at 23:59.
        const struct { const char* tid; int days, hour, minute; } orders[] = {
            {"S", -6, 16, 30}, {"IN", -3, 12, 0}, {"E1", 0, 23, 30}, {"E2", 0, 22, 30}, {"OLD", -30, 12, 0}, {"FUT", 30, 12, 0}};
        for (const auto& o : orders)
            addOrder(o.tid, paidAt(o.days, o.hour, o.minute));
    }

    void addOrder(const char* tid, const QString& paid)
    {
        db.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,省,品名,数量,pay_time,statu) "
                "values (:t,:t,1,1,0,0,'王五','浙江省','帽子',1,:pay,'等待发货')",
                {{":t", QString::fromLatin1(tid)}, {":pay", paid}});
    }

    // A click in the text of an editable box, which takes the keys from then on.
    static void pressText(QComboBox* box) { press(box->lineEdit()); }

    // A click on the year of a date edit, which the arrow keys then step.
    static void pressYear(QDateEdit* edit) { press(edit, QPoint(6, edit->height() / 2)); }

    // Digits typed over the whole text of the box that has the keys.
    static void typeDigits(const char* digits)
    {
        key(Qt::Key_A, Qt::ControlModifier);
        for (const char* d = digits; *d; ++d)
            QTest::keyClick(Form1->windowHandle(), *d);
        QApplication::processEvents();
    }

    static void key(Qt::Key k, Qt::KeyboardModifiers m = {})
    {
        QTest::keyClick(Form1->windowHandle(), k, m);
        QApplication::processEvents();
    }

    vt::db::Connection db;
};

TEST_F(OrderPageRange, ARangeChangedByHandIsListedByTheNextDownload)
{
    press(Form1->SpeedButton1); // 订单处理
    ASSERT_EQ(QStringList({Form1->ComboBox1->currentText(), Form1->ComboBox2->currentText(),
                           Form1->ComboBox3->currentText(), Form1->ComboBox4->currentText()}),
              QStringList({"17", "00", "23", "59"}));
    press(Form1->SpeedButton22); // 查询
    ASSERT_EQ(orderPageTids(), QStringList({"E1", "E2", "IN"}));

    // A box left with a typed hour that is one of its entries counts as picked, which marks the
    // range changed too: 查询 after the click on the next box lists that, so each case stands alone.
    struct Case {
        const char* what;
        std::function<void()> pressBox, change; // the press on the box, then the keys it takes
        QStringList rows;
    };
    const Case cases[] = {
        {"start hour 16", [] { pressText(Form1->ComboBox1); }, [] { typeDigits("16"); }, {"E1", "E2", "IN", "S"}},
        {"start minute 40", [] { pressText(Form1->ComboBox2); }, [] { typeDigits("40"); }, {"E1", "E2", "IN"}},
        {"end hour 22", [] { pressText(Form1->ComboBox3); }, [] { typeDigits("22"); }, {"E2", "IN"}},
        {"end minute 10", [] { pressText(Form1->ComboBox4); }, [] { typeDigits("10"); }, {"IN"}},
        // The page size leaves the range as it is: the listing afresh shows an order stored since.
        {"page size 30", [] { pressText(Form1->ComboBox16); },
         [this] {
             addOrder("NEW", paidAt(-3, 13, 0));
             typeDigits("30");
         },
         {"IN", "NEW"}},
        {"start a year earlier", [] { pressYear(Form1->DateTimePicker1); }, [] { key(Qt::Key_Down); }, {"IN", "NEW", "OLD", "S"}},
        {"end a year later", [] { pressYear(Form1->DateTimePicker2); }, [] { key(Qt::Key_Up); },
         {"E1", "E2", "FUT", "IN", "NEW", "OLD", "S"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.pressBox();
        press(Form1->SpeedButton22); // 查询
        const std::string before = orderPageTids().join(' ').toStdString();
        c.change();
        EXPECT_EQ(orderPageTids().join(' ').toStdString(), before); // the change alone lists nothing
        press(Form1->SpeedButton10); // 下载
        EXPECT_EQ(orderPageTids().join(' ').toStdString(), c.rows.join(' ').toStdString()) << messages().join('|').toStdString();
        ASSERT_TRUE(Form19 && Form19->isVisible());
        Form19->hide();
        QApplication::processEvents();
    }
    EXPECT_EQ(Form1->DateTimePicker1->date(), vt::text::Clock::today().addDays(-6).addYears(-1));
    EXPECT_EQ(Form1->DateTimePicker2->date(), vt::text::Clock::today().addYears(1));
}

} // namespace

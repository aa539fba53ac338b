// The order page's time range changed as a hand does (the date edits stepped with the arrow keys,
// the hour and minute boxes typed into) and the page-size box typed into: each change makes the
// next 下载 list the orders afresh first, so the seller sees the rows of the range as it now stands.
#include "download/TForm19.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"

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
    return vt::text::dateTimeText(QDateTime(QDate::currentDate().addDays(days), QTime(hour, minute)));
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

    static QStringList tids()
    {
        QStringList out;
        for (int r = 0; r < Form1->MemTableEh1->recordCount(); ++r)
            out << Form1->MemTableEh1->value(r, "tid").toString();
        out.sort();
        return out;
    }

    // Digits typed over the text of an editable box: a click in its text, all selected, typed.
    static void typeInto(QComboBox* box, const char* digits)
    {
        press(box->lineEdit());
        key(Qt::Key_A, Qt::ControlModifier);
        for (const char* d = digits; *d; ++d)
            QTest::keyClick(Form1->windowHandle(), *d);
        QApplication::processEvents();
    }

    // The year of a date edit stepped with an arrow key, after a click on the year.
    static void stepYear(QDateEdit* edit, Qt::Key arrow)
    {
        press(edit, QPoint(6, edit->height() / 2));
        key(arrow);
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
    ASSERT_EQ(tids(), QStringList({"E1", "E2", "IN"}));

    struct Case {
        const char* what;
        std::function<void()> change;
        QStringList rows;
    };
    const Case cases[] = {
        {"start hour 16", [] { typeInto(Form1->ComboBox1, "16"); }, {"E1", "E2", "IN", "S"}},
        {"start minute 40", [] { typeInto(Form1->ComboBox2, "40"); }, {"E1", "E2", "IN"}},
        {"end hour 22", [] { typeInto(Form1->ComboBox3, "22"); }, {"E2", "IN"}},
        {"end minute 10", [] { typeInto(Form1->ComboBox4, "10"); }, {"IN"}},
        // The page size leaves the range as it is: the listing afresh shows an order stored since.
        {"page size 20",
         [this] {
             addOrder("NEW", paidAt(-3, 13, 0));
             typeInto(Form1->ComboBox16, "20");
         },
         {"IN", "NEW"}},
        {"start a year earlier", [] { stepYear(Form1->DateTimePicker1, Qt::Key_Down); }, {"IN", "NEW", "OLD", "S"}},
        {"end a year later", [] { stepYear(Form1->DateTimePicker2, Qt::Key_Up); }, {"E1", "E2", "FUT", "IN", "NEW", "OLD", "S"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = tids();
        c.change();
        EXPECT_EQ(tids().join(' ').toStdString(), before.join(' ').toStdString()); // the change alone lists nothing
        press(Form1->SpeedButton10); // 下载
        EXPECT_EQ(tids().join(' ').toStdString(), c.rows.join(' ').toStdString()) << messages().join('|').toStdString();
        ASSERT_TRUE(Form19 && Form19->isVisible());
        Form19->hide();
        QApplication::processEvents();
    }
    EXPECT_EQ(Form1->DateTimePicker1->date(), QDate::currentDate().addDays(-6).addYears(-1));
    EXPECT_EQ(Form1->DateTimePicker2->date(), QDate::currentDate().addYears(1));
}

} // namespace

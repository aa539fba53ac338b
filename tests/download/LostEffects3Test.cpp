// The order page's list window changed by hand, in any of its boxes, counts as a changed list
// condition: the next 下载 lists the orders anew before it downloads.
#include "app/TForm1.h"
#include "download/TForm19.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"
#include "platform/text/Clock.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

class ListWindowByHand : public vt::test::ShownProgram {
protected:
    // 下载 opens the browser download; its seller pages are on a closed local port.
    void prepareFolder() override
    {
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, QStringLiteral("http://127.0.0.1:9"));
    }
};

TEST_F(ListWindowByHand, EachBoxChangedMakesTheNextDownloadListAnew)
{
    vt::db::Connection work;
    ASSERT_TRUE(work.open(pf.file("order.dba")));
    press(Form1->SpeedButton1); // 订单处理
    Form1->DateTimePicker1->setDate(vt::text::Clock::today().addDays(-1));
    Form1->DateTimePicker2->setDate(vt::text::Clock::today().addDays(1));
    // The first hour or minute of the list: the window still holds the orders paid now.
    auto pickFirst = [](QComboBox* box) { vt::test::pickFromList(box, 0); };
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"start date", [] { press(Form1->DateTimePicker1); vt::test::key(Form1->DateTimePicker1, Qt::Key_Down); }},
        {"start hour", [&] { pickFirst(Form1->ComboBox1); }},
        {"start minute", [&] { pickFirst(Form1->ComboBox2); }},
        {"end hour", [&] { pickFirst(Form1->ComboBox3); }},
        {"end minute", [&] { pickFirst(Form1->ComboBox4); }},
        // A year later (the year is the box's first part), so the window still holds the orders
        // paid now; the month would not step past December.
        {"end date", [] {
             press(Form1->DateTimePicker2, QPoint(8, Form1->DateTimePicker2->height() / 2));
             vt::test::key(Form1->DateTimePicker2, Qt::Key_Up);
         }},
        // Another status and back: the list is of waiting orders again, but anew.
        {"status", [] { vt::test::pickFromList(Form1->ComboBox5, 1); vt::test::pickFromList(Form1->ComboBox5, 0); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        press(Form1->SpeedButton22); // 查询: the list as the window stands, no change pending
        c.change();
        const QByteArray first = "W" + QByteArray::number(10 + ++n), second = "W" + QByteArray::number(10 + ++n);
        writeWaitingOrders(work, first.constData(), second.constData(), 0);
        press(Form1->SpeedButton10); // 下载
        EXPECT_EQ(orderPageTids(), QStringList({QString::fromLatin1(first), QString::fromLatin1(second)}))
            << messages().join('|').toStdString();
        if (Form19)
            Form19->hide();
        QApplication::processEvents();
    }
}

} // namespace

// The small panel of 批量备注 and 批量设置总重量 (order menu) closed without 确定: 取消 and its ×
// hide it and leave every order as it was, whatever was typed in it.
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Opens the shared batch panel from two entries of the order menu, types in its box, closes it
// without confirming, and checks that the stored orders are the same as before. prepareFolder()
// supplies two orders with a known remark and weight; SetUp() starts the program, opens the
// fixture's own connection and ticks both rows. stored() reads the table through that connection,
// so the comparison does not rely on what the grid shows.
class BatchPanel : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "B1", "B2", 1);
        // Neither value is empty or zero, so a cancel that cleared a column would show up as well
        // as one that stored the typed text.
        c.exec("update shou set 卖家备注='旧备注', 总重=5");
    }

    void SetUp() override
    {
        // A fatal failure in the base SetUp() returns only to here, hence the check before Form1
        // is used.
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        listAllTicked();
        ASSERT_EQ(Form1->GridRowCount(), 2);
        script.clear(); // the login of the start
    }


    // Each order's remark and weight as "B1|旧备注|5 / B2|旧备注|5".
    std::string stored()
    {
        QStringList out;
        vt::db::Dataset d(&work);
        // Sorting by tid keeps the joined string the same from one read to the next.
        d.setSql(QStringLiteral("select tid,卖家备注,总重 from shou order by tid"));
        d.open();
        for (d.first(); !d.eof(); d.next())
            out << d.asString("tid") + '|' + d.asString("卖家备注") + '|' + d.asString("总重");
        return out.join(QStringLiteral(" / ")).toStdString();
    }

    static QAbstractButton* cancel() { return Form1->Button7; }      // 取消
    static QAbstractButton* close() { return Form1->SpeedButton72; } // ×

    vt::db::Connection work;
};

// Typed text dropped by 取消 and by ×, for the remark and for the weight.
TEST_F(BatchPanel, CancelAndCloseHideThePanelAndChangeNoOrder)
{
    const std::string before = stored();
    // The starting text is pinned, since comparing with itself would also pass if nothing had been
    // read.
    ASSERT_EQ(before, "B1|旧备注|5 / B2|旧备注|5");
    const struct {
        const char* entry;
        const char* mode;
        const char* typed;
        const char* closedBy;
        QAbstractButton* (*button)();
    } presses[] = {
        {"N40", "将所有被选订单统一备注为：", "new remark", "取消", cancel},
        {"N40", "将所有被选订单统一备注为：", "new remark", "×", close},
        {"N42", "将所有被选订单总重(公斤)统一设置为：", "12", "取消", cancel},
        {"N42", "将所有被选订单总重(公斤)统一设置为：", "12", "×", close},
    };
    // The four rounds share one running program, so each also shows that the panel opens again
    // after the previous close.
    for (const auto& p : presses) {
        SCOPED_TRACE(std::string(p.entry) + " closed by " + p.closedBy);
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, p.entry, 0));
        ASSERT_TRUE(Form1->Panel63 && Form1->Panel63->isVisible());
        // Both entries use the same panel and box; the label tells which of the two modes it is
        // in.
        ASSERT_EQ(Form1->Label69->text(), QString::fromUtf8(p.mode));
        press(Form1->Edit25);
        // Selecting all first makes the typed text replace whatever the box holds when the panel
        // opens.
        vt::test::key(Form1->Edit25, Qt::Key_A, Qt::ControlModifier);
        // The keys go to the window, not to the box, so they arrive only where the focus is; the
        // check below confirms that.
        for (const char* c = p.typed; *c; ++c)
            QTest::keyClick(Form1->windowHandle(), *c);
        QApplication::processEvents();
        ASSERT_EQ(Form1->Edit25->text(), QString::fromLatin1(p.typed));

        ASSERT_EQ(p.button()->text(), QString::fromUtf8(p.closedBy));
        press(p.button());
        ASSERT_FALSE(Form1->Panel63->isVisible());
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(Form1->GridRowCount(), 2);
        EXPECT_EQ(messages(), QStringList());
    }
}

} // namespace

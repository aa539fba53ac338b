// An order copied from the history page (打印记录, 复制生成新订单) and stored with 确定 brings the
// seller back to the order page (订单处理), which lists the new order.
#include "editing/TForm10.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "transfer/HistoryGrid.h"
#include "platform/text/Clock.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class EntryFromHistory : public vt::test::ShownProgram {
protected:
    // No working orders; one printed order in the history, an hour ago.
    void prepareFolder() override
    {
        vt::db::Connection hist;
        ASSERT_NO_FATAL_FAILURE(emptyOrderFiles(hist));
        const QDateTime hourAgo = vt::text::Clock::now().addSecs(-3600);
        hist.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,姓名,省,城市,区,手机,详细地址,品名,数量,"
                  "pay_time,printime) values ('H1','H1',1,1,0,2,'等待发货','李雷','浙江省','杭州市','西湖区',"
                  "'13800000001','文三路1号','商品',2,:t,:p)",
                  {{":t", vt::text::dateTimeText(hourAgo)}, {":p", vt::db::toOleDate(hourAgo)}});
    }
};

// The copy opened from the history's row and confirmed as it stands: the main window leaves the
// history page for the order page, whose list holds the stored copy.
TEST_F(EntryFromHistory, ConfirmStoresTheCopyAndShowsItOnTheOrderPage)
{
    press(Form1->SpeedButton3); // 打印记录
    press(Form1->SpeedButton31); // 查询
    ASSERT_TRUE(vt::test::waitUntil([] { return !Form1->HistoryWorker; }));
    QApplication::processEvents();
    ASSERT_EQ(Form1->MemTableEh3->recordCount(), 1);
    const int historyPage = Form1->PageControl1->currentIndex();
    ASSERT_NE(historyPage, 0);
    QTableView* history = Form1->DBGridEh3;
    press(history->viewport(), history->visualRect(Form1->MemTableEh3->index(0, 2)).center());

    press(Form1->SpeedButton38); // 复制生成新订单
    ASSERT_TRUE(Form10 && Form10->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form10->windowHandle()));
    ASSERT_EQ(Form10->Edit5->text(), QStringLiteral("李雷"));
    ASSERT_EQ(Form1->PageControl1->currentIndex(), historyPage);

    press(Form10->SpeedButton8); // 确定
    ASSERT_FALSE(Form10->isVisible()) << messages().join('|').toStdString();
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 0);
    EXPECT_EQ(Form1->SelectedPageItem, Form1->SpeedButton1);
    QStringList listed;
    for (int r = 0; r < Form1->GridRowCount(); ++r)
        listed << Form1->GridValue(r + 1, "姓名").toString();
    EXPECT_EQ(listed, QStringList{QStringLiteral("李雷")});
}

} // namespace

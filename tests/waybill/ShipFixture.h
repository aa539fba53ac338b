#pragma once
// The main window's order page with the template windows, a fake relay as ServerBaseUrl and
// helpers that add orders and run the ship dialog as a user would.
#include "orderlist/TForm14.h"
#include "tests/support/ListSettle.h"
#include "platform/ui/Dialogs.h"
#include "download/DownloadSlice.h"
#include "tests/printing/TemplateFixture.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/waybill/PressOrderPage.h"
#include "waybill/TForm11.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <memory>

namespace vt::test {

struct ShipOrderRow {
    QString tid = {};
    QString number = {};       // 快递单号
    int gid = 1;
    int outb = 2;
    QString shop = {};         // 店铺
    QString refund = {};       // 退款
    QString channel = QStringLiteral("TAOBAO");
    int odlb = 0;
    QString orderId = {};      // 订单号, tid when empty
    QString oid = {};
    int orderno = 1;
    int ordercount = 1;
};

class ShipFixture : public TemplateFixture {
protected:
    void prepareDatabase(vt::db::Connection& c) override
    {
        c.exec("delete from shou");
        c.exec("update report set code='YTO' where name='圆通快递'");
        c.exec("update tuser set sess='TOKEN-A' where 用户名='admin'");
        c.exec("insert into tuser (用户名,type,ver,密码,sess) values ('小店B','TB',0,'0','TOKEN-B')");
    }

    void SetUp() override
    {
        TemplateFixture::SetUp();
        relay = std::make_unique<FakeRelay>();
        form->Label61->setText(relay->base());
        form->ServerBaseUrl = relay->base();
        form->ShopSession = QStringLiteral("TOKEN-A");
        // The window as a 1024 x 768 screen shows it.
        form->resize(1024, 768);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        ASSERT_NO_FATAL_FAILURE(pressCourierTab(form, QStringLiteral("圆通快递")));
        // The printed orders, where shipping starts.
        ASSERT_NO_FATAL_FAILURE(pressTabInView(form->TabControl2, 2));
    }

    // The hand's press (tests/support/Hand.h), by its short name in the tests of this fixture.
    static void press(QWidget* w) { vt::test::press(w); }
    void TearDown() override
    {
        delete Form11;
        delete Form14;
        Form14 = nullptr;
        TemplateFixture::TearDown();
    }

    void add(const ShipOrderRow& r)
    {
        form->ADOConnection2.exec(
            QStringLiteral("insert into shou (tid,订单号,oid,orderno,ordercount,gid,odlb,outb,statu,退款,channel,店铺,"
                           "pay_time,paytime,creatime,快递,快递单号,快单打印,已发货,sendtime,姓名,内件信息) values "
                           "(:tid,:no,:oid,:ono,:cnt,:gid,:odlb,:outb,'等待发货',:rf,:ch,:shop,'2024-03-05 11:00:00',"
                           "'2024-03-05 11:00:00','2024-03-05 11:00:00','圆通快递',:wb,true,false,0,'张三','-')"),
            {{":tid", r.tid}, {":no", r.orderId.isEmpty() ? r.tid : r.orderId}, {":oid", r.oid}, {":ono", r.orderno},
             {":cnt", r.ordercount}, {":gid", r.gid}, {":odlb", r.odlb}, {":outb", r.outb}, {":rf", r.refund},
             {":ch", r.channel}, {":shop", r.shop}, {":wb", r.number}});
    }
    // Adds an order of two rows: `head`, then its second row folded under it (gid 3), named
    // <tid>-2, with its own oid and kind.
    void addMerged(ShipOrderRow head, const QString& oid = QString(), int odlb = 0)
    {
        head.ordercount = 2;
        add(head);
        ShipOrderRow further = head;
        further.gid = 3;
        further.orderno = 2;
        further.orderId = head.tid + QStringLiteral("-2");
        further.oid = oid;
        further.odlb = odlb;
        add(further);
    }
    void refreshList()
    {
        form->OpenGridTable();
        vt::test::settleOrderList();
    }

    // Opens 发货, picks the way, starts and waits for the run to end.
    void ship(int way)
    {
        press(form->SpeedButton12); // 发货
        ASSERT_NE(Form11, nullptr);
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(Form11->ComboBox1, Form11->ComboBox1->itemText(way)));
        press(Form11->SpeedButton5); // 开始发货
        QElapsedTimer t;
        t.start();
        while (Form11->Running() && t.elapsed() < 180000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(Form11->Running());
        vt::test::settleOrderList(); // the list read again at the run's end
    }

    // The sn entries of every request to an endpoint, one list per request.
    QList<QStringList> requests(const QString& endpoint, QStringList* tokens = nullptr) const
    {
        QList<QStringList> out;
        for (const QString& body : relay->bodyTexts(endpoint)) {
            const qsizetype sn = body.indexOf(QStringLiteral("&sn="));
            if (tokens)
                *tokens << body.mid(5, sn - 5);
            QStringList entries;
            for (const QString& e : body.mid(sn + 4).split(QStringLiteral(",;"), Qt::SkipEmptyParts))
                entries << e;
            out << entries;
        }
        return out;
    }

    struct RowState {
        bool shipped;
        double sendtime;
        int outb;
        int gid;
        QString refund;
    };
    RowState state(const QString& tid, int orderno = 1)
    {
        return {shou("已发货", tid, orderno).toBool(), shou("sendtime", tid, orderno).toDouble(),
                shou("outb", tid, orderno).toInt(), shou("gid", tid, orderno).toInt(),
                shou("退款", tid, orderno).toString()};
    }
    QString progressText() const { return Form14 ? Form14->Label1->text() : QString(); }

    std::unique_ptr<FakeRelay> relay;
};

} // namespace vt::test

// The e-waybill batch where its files fail: the journal cannot be read, the numbers a killed
// program left or the batch brought cannot be written, and notes the batch had when the
// network dropped. The seller is told each time.
#include "EWaybillFixture.h"
#include "tests/support/ListSettle.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include "orderlist/TForm14.h"
#include "platform/text/Gbk.h"
#include "printing/TForm2.h"
#include "waybill/NumberJournal.h"
#include "waybill/TForm12.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::printData;

namespace {

class BatchFiles : public vt::test::EWaybillFixture {
protected:
    int issued = 0;

    void prepareDatabase(vt::db::Connection& c) override
    {
        c.exec("update shou set gid=0");
        for (int i = 1; i <= 4; ++i)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,refound,pay_time,paytime,creatime,电话,"
                   "姓名,name,省,城市,区,详细地址,地址,内件信息,品名,总数量,快递单号,pic) values (:t,:t,1,1,1,'等待发货',0,"
                   ":pt,:pt,:pt,'13800000000','钱一','钱一','浙江省','杭州市','西湖区','文三路1号','文三路1号','衬衫',"
                   "'衬衫',1,'','')",
                   {{":t", QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'))},
                    {":pt", QStringLiteral("2024-03-05 11:%1:00").arg(i, 2, 10, QLatin1Char('0'))}});
    }
    HttpReply number()
    {
        return HttpReply::bytes(printData(QStringLiteral(R"({"sortation":{"name":"310 A1"},"waybillCode":"75%1"})")
                                              .arg(++issued, 4, 10, QLatin1Char('0'))));
    }
    void SetUp() override
    {
        EWaybillFixture::SetUp();
        if (HasFatalFailure())
            return;
        Form2->ReloadKeepingPosition();
        form->BuildWaybillParts();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, QStringLiteral("电子面单")));
        form->OpenGridTable();
        vt::test::settleOrderList();
        form->WaybillApiKind = 1;
        Form14 = new TForm14;
    }
    void TearDown() override
    {
        delete Form14;
        Form14 = nullptr;
        EWaybillFixture::TearDown();
    }
    // 获取单号 of the e-waybill window over the ticked orders.
    void start()
    {
        form->OpenGridTable();
        vt::test::settleOrderList();
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(0, 1));
        form->WaybillCallMode = 0;
        Form12->show();
        Form12->Label7->hide();
        QApplication::processEvents();
        vt::test::press(Form12->SpeedButton5);
    }
    void run()
    {
        QElapsedTimer t;
        t.start();
        while (Form12->Timer2->isActive() && t.elapsed() < 180000)
            QCoreApplication::processEvents();
    }
    int numbered()
    {
        return form->ADOConnection2.scalar("select count(*) from shou where tid like 'N%' and 快递单号<>''").toInt();
    }
    QString journal() const { return vt::waybill::NumberJournal::journalPath(form->ADOConnection2.path()); }
};

// A journal that cannot be read (a folder where it goes), or numbers a killed program left that
// the orders refuse: the batch does not begin, asks the service nothing, and says why.
TEST_F(BatchFiles, ABatchWhoseNumbersCannotBeKeptDoesNotBegin)
{
    peer.on("POST", "/ordhub/waybgeta1.jsp", [this](const HttpRequest&) { return number(); });
    auto journalIsAFolder = [this] { ASSERT_TRUE(QDir().mkpath(journal())); };
    // A number the orders refused at the end of a batch stays in the journal, as a killed
    // program leaves it; the orders still refuse it.
    auto leftNumbersRefused = [this] {
        form->ADOConnection2.execNative(
            "create trigger refuse before update on shou begin select raise(abort,'磁盘写入被拒绝'); end");
        vt::waybill::NumberJournal j(form->ADOConnection2.path());
        vt::waybill::ObtainedNumber n;
        n.number = "7500099";
        n.courier = QStringLiteral("电子面单");
        j.add({shou("id", "N01").toLongLong(), "N01", "", n});
        ASSERT_EQ(j.finish().pending.size(), 1);
    };
    const struct {
        const char* name;
        std::function<void()> make;
        const char* told;
    } cases[] = {
        {"journal a folder", journalIsAFolder, "上次获取的单号未能保存！\n单号记录无法读取。"},
        {"left numbers refused", leftNumbersRefused, "上次获取的单号未能保存！\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        vt::ui::Script script;
        start();
        run();
        EXPECT_EQ(script.texts().size(), 1) << script.texts().join('|').toStdString();
        EXPECT_TRUE(script.texts().value(0).startsWith(QString::fromUtf8(c.told))) << script.texts().join('|').toStdString();
        EXPECT_EQ(peer.requests("/ordhub/waybgeta1.jsp").size(), 0);
        EXPECT_EQ(numbered(), 0);
        QDir(journal()).removeRecursively();
        form->ADOConnection2.execNative("drop trigger if exists refuse");
        QFile::remove(journal());
    }
}

// The second order is numbered elsewhere while its number is asked for, then the service stops
// answering: after the network message the seller reads what became of the second order.
TEST_F(BatchFiles, NotesOfTheBatchFollowTheNetworkMessage)
{
    const QString database = form->ADOConnection2.path();
    int served = 0;
    peer.on("POST", "/ordhub/waybgeta1.jsp", [&](const HttpRequest&) {
        ++served;
        if (served == 2) {
            vt::db::Connection other;
            if (other.open(database))
                other.exec("update shou set 快递单号='ELSEWHERE' where tid='N02'");
        }
        return served <= 2 ? number() : HttpReply::bytes("", "text/html", 500);
    });
    vt::ui::Script script;
    start();
    run();
    EXPECT_FALSE(Form12->Timer2->isActive());
    const QStringList texts = script.texts();
    const int network = texts.indexOf(QStringLiteral("数据获取失败！请检查网络是否已连接？"));
    ASSERT_GE(network, 0) << texts.join('|').toStdString();
    ASSERT_EQ(texts.size(), network + 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[network + 1].contains("N02")) << texts[network + 1].toStdString();
    EXPECT_EQ(shou("快递单号", "N02").toString(), "ELSEWHERE");
}

// The orders refuse the numbers the batch's writer brings them: at the batch's end the seller is
// told which numbers wait, and the journal keeps them for the next start.
TEST_F(BatchFiles, NumbersTheOrdersRefuseAreToldAtTheEndAndKept)
{
    peer.on("POST", "/ordhub/waybgeta1.jsp", [this](const HttpRequest&) { return number(); });
    form->ADOConnection2.execNative("create trigger refuse before update of 快递单号 on shou when new.快递单号<>'' "
                                    "begin select raise(abort,'磁盘写入被拒绝'); end");
    vt::ui::Script script;
    start();
    run();
    EXPECT_FALSE(Form12->Timer2->isActive());
    const QStringList told = script.texts().filter(QStringLiteral("订单保存失败！\n"));
    ASSERT_EQ(told.size(), 1) << script.texts().join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("4个单号暂未能保存到订单，下次启动时补存"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("磁盘写入被拒绝")));
    EXPECT_EQ(numbered(), 0);
    EXPECT_TRUE(QFile::exists(journal()));
    form->ADOConnection2.execNative("drop trigger refuse");
}

} // namespace

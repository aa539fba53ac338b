// The library's thermal batch on a machine that shares its order file with another one (a second
// connection to the same file, standing for the other machine, which asks for numbers the way
// both deliverables do: it marks the order first). An order the other machine asks for, or
// numbered meanwhile, is neither asked for nor printed here; the seller is told which.
#include "Fixture.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "printlib/PrintSettings.h"
#include "store/NumberClaims.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using vt::printlib::BatchPrintDialog;
using vt::store::ClaimResult;
using vt::store::NumberClaims;
using vt::test::HttpReply;
using vt::test::HttpRequest;

namespace {

struct TwoMachines : vt::test::PrintFixture {
    vt::test::FakeHttpServer peer;
    int pos = 0;
    TwoMachines()
    {
        EXPECT_TRUE(peer.start());
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        for (const char* s : {"relay", "gateway", "eorder"})
            ini.writeString(s, "host", peer.baseUrl());
        pos = addWaybillTemplate("zt0", "热敏", "ZTO", 4);
        db.exec("update report set numbo='OT' where id='zt0'");
        vt::printlib::writePrinterAndOffsets("zt0.rmf", "Thermal 1", 0, 0);
        setShop({{"sess", "S1"}, {"sesst", "P1"}, {"快递", "ZTO"}, {"姓名", "李四"}, {"seller_id", "99"}, {"ver", 0}});
    }
    qint64 order(const QString& tid)
    {
        return addOrder({{"tid", tid}, {"订单号", tid}, {"gid", 1}, {"姓名", "张三"}, {"省", "浙江省"}, {"城市", "杭州市"},
                         {"区", "西湖区"}, {"详细地址", "文三路1号"}, {"内件信息", "衣服"}, {"总数量", 1}});
    }
    // 全部 on the batch window, left to run on its own timer; the messages shown.
    QStringList runWholeBatch()
    {
        vt::ui::Script script;
        script.onModal("BatchPrintDialog", [&](QDialog* d) {
            auto* bd = static_cast<BatchPrintDialog*>(d);
            vt::test::press(bd->BitBtn2); // 全部
            QElapsedTimer t;
            t.start();
            while (!bd->finished && t.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return int(QDialog::Accepted);
        });
        call(23, pos, "0", "gid<2");
        QStringList messages;
        for (const vt::ui::Shown& x : script.shown())
            if (x.kind != vt::ui::Shown::Modal)
                messages << x.text;
        return messages;
    }
};

// The gateway's number for an order: 75000 and the order's letter's place (A 1, B 2, ...).
QByteArray numberFor(const QByteArray& body, QString* tid)
{
    for (const char* t : {"ORD-A", "ORD-B", "ORD-C", "ORD-D"})
        if (body.contains(t))
            *tid = QString::fromLatin1(t);
    const QByteArray inner = "{\\\"waybillCode\\\":\\\"750000" + QByteArray::number(tid->back().unicode() - 'A' + 1) + "\\\"}";
    return "{\"print_data\":\"" + inner + "\"}";
}

} // namespace

// PC-2 asks for ORD-B and ORD-C as this machine's batch starts; ORD-B's number lands there while
// this machine asks for ORD-A. This machine asks for ORD-A and ORD-D only, prints those two, and
// names the two it left to PC-2; its own marks are gone at the end, PC-2's stays.
TEST(LibraryOnTwoMachines, ABatchAsksAndPrintsOnlyWhatNoOtherMachineAsksFor)
{
    TwoMachines f;
    const qint64 a = f.order("ORD-A"), b = f.order("ORD-B"), c = f.order("ORD-C"), d = f.order("ORD-D");
    const QString file = f.folder.file("order.dba");
    vt::db::Connection other;
    ASSERT_TRUE(other.open(file));
    NumberClaims pc2(other, "PC-2");
    ASSERT_TRUE(pc2.claim(b, QString()).claimed());
    ASSERT_TRUE(pc2.claim(c, QString()).claimed());
    auto asked = std::make_shared<std::pair<std::mutex, QStringList>>();
    f.peer.on("POST", "/gateway/link.do", [asked, file, b](const HttpRequest& r) {
        QString tid;
        const QByteArray reply = numberFor(r.body, &tid);
        {
            std::lock_guard<std::mutex> g(asked->first);
            asked->second << tid;
        }
        if (tid == QLatin1String("ORD-A")) {
            // PC-2 stores the number it asked for and drops its mark.
            vt::db::Connection pc2Now;
            if (pc2Now.open(file)) {
                pc2Now.exec("update shou set 快递单号='8800002' where id=:id", {{":id", b}});
                NumberClaims(pc2Now, "PC-2").release(b);
            }
        }
        return HttpReply::bytes(reply);
    });

    const QStringList shown = f.runWholeBatch();

    {
        std::lock_guard<std::mutex> g(asked->first);
        EXPECT_EQ(asked->second, QStringList({"ORD-A", "ORD-D"}));
    }
    QStringList labels;
    for (const vt::test::Printed& p : f.printed)
        labels << p.text("memo24");
    EXPECT_EQ(labels, QStringList({"7500001", "7500004"}));
    EXPECT_EQ(f.field(a, "快递单号").toString(), "7500001");
    EXPECT_EQ(f.field(b, "快递单号").toString(), "8800002");
    EXPECT_EQ(f.field(c, "快递单号").toString(), "");
    EXPECT_EQ(f.field(d, "快递单号").toString(), "7500004");
    for (const auto& [id, printed] : {std::pair{a, true}, {b, false}, {c, false}, {d, true}})
        EXPECT_EQ(f.field(id, "快单打印").toBool(), printed) << id;
    const ClaimResult busy = NumberClaims(other, "PC-3").claim(c, QString());
    ASSERT_EQ(busy.kind, ClaimResult::Busy);
    EXPECT_EQ(busy.machine, "PC-2");
    EXPECT_EQ(shown, QStringList{QStringLiteral("以下订单未在本机打印：\n订单ORD-B已由其他电脑获取单号8800002，本机未重复打印；\n")
                                 + NumberClaims::busyText("ORD-C", busy) + QStringLiteral("，本机未重复获取，未打印。")})
        << shown.join('|').toStdString();
    EXPECT_EQ(other.scalar("select count(*) from numbering where machine=:m", {{":m", NumberClaims::thisMachine()}}).toInt(), 0);
}

// One order printed on its own while PC-2 asks for it: nothing is asked, nothing printed, and
// the seller is told who asks.
TEST(LibraryOnTwoMachines, OneOrderAnotherMachineAsksForIsNotAsked)
{
    TwoMachines f;
    const qint64 a = f.order("ORD-A");
    vt::db::Connection other;
    ASSERT_TRUE(other.open(f.folder.file("order.dba")));
    NumberClaims pc2(other, "PC-2");
    ASSERT_TRUE(pc2.claim(a, QString()).claimed());
    vt::ui::Script script;
    EXPECT_EQ(f.call(23, f.pos, QString::number(a)), 0);
    EXPECT_EQ(f.peer.requestCount(), 0);
    EXPECT_TRUE(f.printed.isEmpty());
    const ClaimResult busy = NumberClaims(other, "PC-3").claim(a, QString());
    EXPECT_EQ(script.texts(), QStringList{NumberClaims::busyText("ORD-A", busy) + QStringLiteral("，本机未重复获取，未打印！")});
}

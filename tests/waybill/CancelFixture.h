#pragma once
// The order page with the template windows, a fake peer serving as relay and gateway, and the
// thermal templates of the three routes: 电子面单 (relay, ZTO), 韵达热敏 (gateway, YUNDA) and
// 中通热敏 (e-order).
#include "platform/text/Gbk.h"
#include "tests/support/ListSettle.h"
#include "platform/text/IniFile.h"
#include "tests/printing/TemplateFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/waybill/PressOrderPage.h"

#include <QTableView>

namespace vt::test {

class CancelFixture : public TemplateFixture {
protected:
    void prepareDatabase(vt::db::Connection& c) override
    {
        c.exec("update report set code='ZTO' where name='电子面单'");
        c.exec("update report set code='YUNDA' where name='韵达热敏'");
        c.exec("update report set code='ZTO' where name='中通热敏'");
        c.exec("update tuser set 密码='1',sess='S1',sesst='P1',姓名='李四',电话='0571-1',快递='ZTO'");
        c.exec("update shou set 详细地址='人民路1号',城市='杭州市',区='西湖区',总数量=1");
    }
    void SetUp() override
    {
        TemplateFixture::SetUp();
        ASSERT_TRUE(peer.start());
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        ini.writeString("gateway", "host", peer.baseUrl());
        form->ServerBaseUrl = peer.baseUrl() + "/ordhub/";
        form->IdHTTP1.setTimeouts(1000, 2000);
        form->ADOTable1.requery();
        form->BuildCancelParts();
        ASSERT_NO_FATAL_FAILURE(pressCourierTab(form, QStringLiteral("电子面单")));
    }
    // Puts numbers on an order and makes its row the grid's current row.
    void numbered(const QString& tid, const QString& templ, const QString& numbers)
    {
        form->ADOConnection2.exec("update shou set 快递=:k,快递单号=:n,集包地='杭州',集包地编码='C1',目的地='310',"
                                  "目的地编码='R1' where tid=:t and orderno=1",
                                  {{":k", templ}, {":n", numbers}, {":t", tid}});
        goTo(tid);
    }
    void goTo(const QString& tid, int orderno = 1)
    {
        form->OpenGridTable();
        vt::test::settleOrderList();
        const int r = gridRow(tid, orderno);
        ASSERT_GE(r, 0) << tid.toStdString();
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(r, 1));
        // the order query stands elsewhere, as after a right-click on another row
        form->orders().rows().moveTo(r == 0 ? 2 : 1);
    }
    QString grid(const QString& column, const QString& tid, int orderno = 1)
    {
        return form->GridValue(gridRow(tid, orderno) + 1, column).toString();
    }
    QStringList bodies(const QByteArray& path)
    {
        QStringList out;
        for (const HttpRequest& r : peer.requests(path))
            out << vt::text::fromGbk(r.body);
        return out;
    }

    FakeHttpServer peer;
};

} // namespace vt::test

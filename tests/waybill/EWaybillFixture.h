#pragma once
// The order page with the template windows and one fake peer serving relay, gateway, e-order and
// area service; the shop's account asks for ZTO numbers with its sessions, and so do the templates.
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "tests/printing/TemplateFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/waybill/PressOrderPage.h"
#include "waybill/TForm12.h"

#include <QTest>
#include <QToolButton>

namespace vt::test {

// A relay number reply: the GBK print data as one escaped JSON string.
inline QByteArray printData(const QString& inner)
{
    QByteArray s = vt::text::toGbk(inner);
    s.replace("\"", "\\\"");
    return "{\"print_data\":\"" + s + "\"}";
}

class EWaybillFixture : public TemplateFixture {
protected:
    FakeHttpServer peer;

    void SetUp() override
    {
        TemplateFixture::SetUp();
        ASSERT_TRUE(peer.start());
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", peer.baseUrl());
        form->ServerBaseUrl = peer.baseUrl() + "/ordhub/";
        form->IdHTTP1.setTimeouts(1000, 2000);
        form->ADOConnection2.exec("update tuser set 快递='ZTO',sess='S1',sesst='P1',seller_id='7'");
        form->ADOConnection2.exec("update report set code='ZTO'");
        form->ADOTable1.requery();
    }
    void TearDown() override
    {
        delete Form12;
        TemplateFixture::TearDown();
    }

    // 获取单号 pressed in the e-waybill window, shown as the seller has it open.
    static void pressGetNumber()
    {
        ASSERT_NE(Form12, nullptr);
        Form12->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form12));
        ASSERT_TRUE(Form12->SpeedButton5->isVisible());
        vt::test::press(Form12->SpeedButton5);
    }
};

} // namespace vt::test

// 快递单打印 on a cloud print template when the cloud print component is not installed: answered
// 是, the question sends the program's hidden browser to the component's installer, and the
// seller is asked where to save it; the file lands there.
#include "StartedProgram.h"
#include "download/TForm9.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "tests/download/BrowserPageLoads.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QTabBar>

using vt::test::waitUntil;

namespace {

// Two waiting orders and the cloud template 顺丰菜鸟 on a courier tab; no component folder, and
// the installer on a fake web server.
class InstallerOffer : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        ASSERT_TRUE(web.start());
        vt::test::HttpReply installer = vt::test::HttpReply::bytes("MZ installer", "application/octet-stream");
        installer.headers << qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=CNPrintSetup.exe"));
        web.queue("/CNPrintSetup.exe", installer);
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), "127.0.0.1:9");
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 3);
        ini.writeString("sec", "item2", QStringLiteral("顺丰菜鸟"));
        ini.writeString("cloudprint", "folder", "");
        ini.writeString("cloudprint", "installer", installerUrl());
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "B1", "B2", 0);
        c.exec("insert into report (name,[group],id,[index],sort,gname,code,did,numbo,visible,默认) "
               "values ('顺丰菜鸟','热敏','cn7',-1,7,'顺丰菜鸟','SF','101','',-1,false)");
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        listAroundToday();
    }

    QString installerUrl() const { return web.baseUrl() + "/CNPrintSetup.exe"; }

    vt::test::FakeHttpServer web;
};

TEST_F(InstallerOffer, AnsweredYesTheInstallerIsSavedWhereTheSellerSays)
{
    pressTab(Form1->TabControl1, QStringLiteral("顺丰菜鸟"));
    ASSERT_EQ(Form1->TabControl1->tabText(Form1->TabControl1->currentIndex()), QStringLiteral("顺丰菜鸟"));
    const QString saved = pf.path() + "CNPrintSetup.exe";
    script.clear();
    script.answer(vt::ui::Yes);
    script.fileName(saved);
    vt::test::DownloadOffers offers([&] { return script.wasShown(QStringLiteral("保存文件")) ? QString("asked") : QString(); });
    press(Form1->SpeedButton5); // 快递单打印
    ASSERT_TRUE(script.wasShown(QStringLiteral("尚未安装阿里菜鸟打印组件，是否下载安装？如不安装可换其它模板用自带组件打印。")))
        << script.texts().join('|').toStdString();
    // The answer sends the hidden browser to the installer at once (or it is there already).
    ASSERT_TRUE(Form9 && (Form9->CppWebBrowser1->address() == installerUrl() || !web.requests("/CNPrintSetup.exe").isEmpty()))
        << "answered 是, but no browser went to the installer";
    EXPECT_FALSE(Form9->isVisible());
    ASSERT_TRUE(offers.waitFor(1)) << "the installer's address never answered with a file";
    EXPECT_EQ(offers.name(1), "CNPrintSetup.exe");
    ASSERT_EQ(offers.reading(1), "asked") << "the installer came, but the seller was not asked where to save it";
    ASSERT_TRUE(offers.taken(1)) << "the installer was not taken";
    ASSERT_TRUE(waitUntil([&] {
        QFile f(saved);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "MZ installer";
    })) << "the installer never landed at " << saved.toStdString();
    EXPECT_FALSE(Form9->isVisible());
}

} // namespace

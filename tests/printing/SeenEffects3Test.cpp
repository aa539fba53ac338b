// The 快递单模版 window where its files fail: built at the start on a gram table that cannot be
// read or a settings file that cannot be written, and 更新 of a watermark template whose
// watermark setting cannot be reset. Each time the seller is told.
#include "platform/db/Database.h"
#include "platform/report/ReportTemplate.h"
#include "platform/text/IniFile.h"
#include "download/TForm6.h"
#include "printing/TForm2.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct StartFault {
    const char* name;
    void (*make)(vt::test::TempProgramFolder&, vt::ui::Script&);
    const char* told; // a part of the one message that tells it
};

class TemplateWindowAtStart : public vt::test::StartedProgram, public ::testing::WithParamInterface<StartFault> {
protected:
    void prepareFolder() override { GetParam().make(pf, script); }
};

TEST_P(TemplateWindowAtStart, IsToldOnce)
{
    QString told = QString::fromUtf8(GetParam().told);
    told.replace("<folder>", pf.path());
    EXPECT_EQ(messages().filter(told).size(), 1) << messages().join('|').toStdString();
}

const StartFault startFaults[] = {
    {"GramColumnMissing",
     [](vt::test::TempProgramFolder& pf, vt::ui::Script&) {
         vt::db::Connection c;
         ASSERT_TRUE(c.open(pf.file("order.dba")));
         c.execNative("alter table cngra drop column gram");
     },
     "gram"},
    {"SettingsFileIsAFolder",
     // Until the login, which needs the file back to start the program.
     [](vt::test::TempProgramFolder& pf, vt::ui::Script& script) {
         const QString ini = pf.file("vsxut.dba");
         ASSERT_TRUE(QFile::rename(ini, ini + ".kept"));
         ASSERT_TRUE(QDir().mkpath(ini));
         script.onModal("TForm15", [ini](QDialog* d) {
             QDir().rmdir(ini);
             QFile::rename(ini + ".kept", ini);
             Form15->Edit2->setText(vt::orderlist::defaultPassword());
             vt::test::StartedProgram::press(Form15->SpeedButton1);
             return d->result();
         });
     },
     "Unable to write to <folder>vsxut.dba"},
};

INSTANTIATE_TEST_SUITE_P(Faults, TemplateWindowAtStart, ::testing::ValuesIn(startFaults),
                         [](const ::testing::TestParamInfo<StartFault>& i) { return std::string(i.param.name); });

class WatermarkReset : public vt::test::ShownProgram {
protected:
    vt::test::FakeHttpServer host;
    void prepareFolder() override
    {
        ASSERT_TRUE(host.start());
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), "http://127.0.0.1:9/");
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("rept", "host", host.baseUrl() + "/");
    }
    static int listRow(const QString& name)
    {
        QTableView* grid = Form2->DBGridEh1;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == name)
                return r;
        return -1;
    }
};

// 在线申请 of 韵达 on the carrier's own interface stores the branch on its template, then the
// template list is read again: a list that cannot be read (a column of it renamed meanwhile) is
// told.
class TemplateListReread : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), "http://127.0.0.1:9/");
        c.exec("update tuser set ver=0,type=''"); // the grant window offers the interface choice
        c.exec("insert into report (name,[group],gname,typtext3,visible) values ('韵达热敏','热敏','韵达','',1)");
    }
};

TEST_F(TemplateListReread, AListThatCannotBeReadIsTold)
{
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    script.onModal("TForm6", [&](QDialog* d) {
        pressRadio(Form6->RadioGroup2, QStringLiteral("快递自有接口"));
        pressRadio(Form6->RadioGroup3, QStringLiteral("韵达"));
        Form6->ComboBox1->setEditText("浙江省");
        Form6->ComboBox2->setEditText("杭州市");
        Form6->ComboBox3->setEditText("西湖区");
        vt::test::enter(Form6->Edit3, "文三路1号");
        vt::test::enter(Form6->Edit4, "张三");
        vt::test::enter(Form6->Edit5, "13800000000");
        vt::test::enter(Form6->Edit9, "B站");
        c.execNative("alter table report rename column did to did_gone");
        script.clear();
        press(Form6->SpeedButton1); // 在线申请
        return d->result();
    });
    press(Form1->SpeedButton2); // 基础设置
    press(Form1->SpeedButton7); // 获取授权
    EXPECT_EQ(c.scalar("select typtext3 from report where gname='韵达'").toString(), "B站");
    EXPECT_EQ(messages().filter("did").size(), 1) << messages().join('|').toStdString();
}

// 更新 of 电子面单 (a watermark template) with rm.dba a folder: the template is new, but its
// watermark setting could not be reset, and the seller is told which file refused.
TEST_F(WatermarkReset, AnUnwritableSettingIsTold)
{
    vt::report::ReportTemplate t;
    t.title = QStringLiteral("newer");
    host.queue("/rept/20.zip", vt::test::HttpReply::bytes(t.toData(), "application/zip"));
    ASSERT_NO_FATAL_FAILURE(openFromOrderPage(Form1->SpeedButton6, Form2)); // 快递单设置
    const int row = listRow(QStringLiteral("电子面单"));
    ASSERT_GE(row, 0);
    vt::test::pressRow(Form2->DBGridEh1, row);
    QFile::remove(pf.file("rm.dba"));
    ASSERT_TRUE(QDir().mkpath(pf.file("rm.dba")));
    script.clear();
    script.answer(vt::ui::Yes); // 将从网上下载更新为最新版…是否继续？
    press(Form2->SpeedButton10); // 更新
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("模板-电子面单将从网上下载更新为最新版，如有自行添加内容需要重新编辑，是否继续？"),
                                       "Unable to write to " + QDir::toNativeSeparators(pf.file("rm.dba"))}));
    vt::report::ReportTemplate stored;
    ASSERT_TRUE(stored.load(pf.file("rept/20.rmf"), nullptr));
    EXPECT_EQ(stored.title, QStringLiteral("newer"));
}

} // namespace

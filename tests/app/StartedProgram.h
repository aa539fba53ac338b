#pragma once
// The program's windows created as at start-up over a temporary program folder holding the
// shipped data, the printing library and the updater; the first login creates the master account.
//
// Tests press as a hand does: input goes through the window (press below; pickMenuEntry and
// pickFromList of tests/support/Hand.h), never through click(), trigger(), an emitted signal or a
// call of the handler. A test never calls a handler it means to prove is wired: with the connect
// removed it would still pass.
//
// The main window's header is not included here: a test that reaches Form1's members includes
// app/TForm1.h itself, so a test of the other windows does not recompile with every slice.
#include "app/TForm17.h"
#include "download/TForm19.h"
#include "download/TForm6.h"
#include "download/TForm9.h"
#include "download/TFormqr.h"
#include "editing/TForm10.h"
#include "editing/TForm8.h"
#include "transfer/TForm24.h"
#include "transfer/TForm18.h"
#include "transfer/TForm20.h"
#include "transfer/TForm21.h"
#include "orderlist/TForm14.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/TForm3.h"
#include "platform/ui/TForm30.h"
#include "app/Windows.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "orderlist/Password.h"
#include <QLineEdit>
#include <QTabBar>
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "printing/TForm13.h"
#include "printing/TForm2.h"
#include "printing/TForm28.h"
#include "printing/TForm4.h"
#include "printing/TForm5.h"
#include "waybill/TForm11.h"
#include "waybill/TForm27.h"
#include "waybill/TForm12.h"
#include "waybill/TForm29.h"
#include "tests/support/Hand.h"
#include "tests/support/ListSettle.h"
#include "tests/support/ProgramFolder.h"
#include "platform/text/Clock.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/started/StartedWindows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vt::test {

class StartedProgram : public ::testing::Test {
protected:
    // Runs before the windows are created, on the fresh program folder.
    virtual void prepareFolder() {}

    void SetUp() override
    {
        // A test may move the working directory (to start on a relative program folder); the next
        // test in this process starts where this one did, even when the folder it moved to is gone.
        workingDirectory = QDir::currentPath();
        vt::ui::resetTerminated();
        pf.createDatabases();
        pf.copyShippedData();
        const QString bin = vt::test::binDir() + "/";
        QFile::link(bin + "libprint.so", pf.file("libprint.so"));
        QFile::link(bin + "update", pf.file("update"));
        // The maker's web host, which the start asks for the newest version, is no outside
        // machine: a closed local port unless the test starts a fake maker host.
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "host", "http://127.0.0.1:9/");
        prepareFolder();
        script.onModal("TForm15", [](QDialog* d) {
            Form15->Edit2->setText(vt::orderlist::defaultPassword());
            press(Form15->SpeedButton1);
            return d->result();
        });
        vt::app::createWindows();
        ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
        ASSERT_NE(mainWidget(), nullptr);
        ASSERT_NE(Form16->LoggedInRowId, 0);
    }

    void TearDown() override
    {
        deleteProgramWindows();
        // The program's end asks the application to exit; with no exec() running Qt then ends
        // every later event loop at once (page reads, waits). An exec() that ends at once
        // clears that for the next test in this process.
        if (vt::ui::terminated()) {
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        vt::ui::resetTerminated();
        QDir::setCurrent(workingDirectory);
    }

public:
    // The hand's press (tests/support/Hand.h), by its short name in the tests of this fixture.
    static void press(QWidget* w, QPoint at = {-1, -1}) { vt::test::press(w, at); }

    // Presses tab `index`, or the tab captioned `caption`, of a tab bar.
    static void pressTab(QTabBar* bar, int index)
    {
        ASSERT_TRUE(index >= 0 && index < bar->count()) << bar->objectName().toStdString() << " tab " << index;
        press(bar, bar->tabRect(index).center());
    }
    static void pressTab(QTabBar* bar, const QString& caption)
    {
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == caption)
                return pressTab(bar, i);
        FAIL() << caption.toStdString();
    }

    // Picks the choice `caption` of a radio group (a box of radio buttons with indexOf and
    // itemIndex) with a click on its dot: a wide button's middle is past its text.
    template <typename Group>
    static void pressRadio(Group* g, const QString& caption)
    {
        const int i = g->indexOf(caption);
        QRadioButton* b = nullptr;
        for (QRadioButton* r : g->box->template findChildren<QRadioButton*>())
            if (r->text() == caption)
                b = r;
        ASSERT_TRUE(i >= 0 && b) << caption.toStdString();
        press(b, QPoint(6, b->height() / 2));
        ASSERT_EQ(g->itemIndex(), i) << caption.toStdString();
    }

protected:
    // Two courier tabs (圆通快递 and 电子面单) and every peer host pointed at one fake relay.
    static void writeCourierTabsAndHosts(const QString& settingsFile, const QString& host)
    {
        vt::text::IniFile ini(settingsFile);
        ini.writeInteger("sec", "count", 2);
        ini.writeString("sec", "item0", QStringLiteral("圆通快递"));
        ini.writeString("sec", "item1", QStringLiteral("电子面单"));
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", host);
    }

    // The main window shown as a 1024 x 768 screen holds it, whatever the start made of it.
    static void showAt1024x768()
    {
        QMainWindow* w = mainWidget();
        w->show();
        QApplication::processEvents();
        w->setWindowState(Qt::WindowNoState);
        w->resize(1024, 768);
        QApplication::processEvents();
    }

    // Replaces the folder's orders with two waiting ones of one buyer in 杭州, paid now.
    static void writeWaitingOrders(vt::db::Connection& c, const char* first, const char* second, int gid)
    {
        c.exec("delete from shou");
        // One clock reading for both, so their order never depends on a second ticking between them.
        const QString now = vt::text::dateTimeText(vt::text::Clock::now());
        for (const char* tid : {first, second})
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,creatime,pay_time,姓名,手机,省,城市,区,"
                   "详细地址,地址,品名,数量) values (:id,:id,1,1,:g,'等待发货',:t,:t,'王小明','13800000001','浙江省',"
                   "'杭州市','西湖区','文三路1号','浙江省 杭州市 西湖区 文三路1号','商品',1)",
                   {{":id", QString::fromLatin1(tid)}, {":g", gid},
                    {":t", now}});
    }

    // No order in the working file nor in the history; `hist` is left open on the history.
    void emptyOrderFiles(vt::db::Connection& hist)
    {
        vt::db::Connection work;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        ASSERT_TRUE(hist.open(pf.file("backup.dba")));
        work.exec("delete from shou");
        hist.exec("delete from shou");
    }

    // The tids of the orders the order page lists, sorted.
    static QStringList orderPageTids();

    // 订单处理, then the order page's `button`, which shows `window`.
    template <typename W>
    static void openFromOrderPage(QAbstractButton* button, W* const& window)
    {
        press(pageItem(Page::Orders)); // 订单处理
        press(button);
        ASSERT_TRUE(window && window->isVisible()) << button->text().toStdString();
    }

    // The order page listing every order from yesterday 00:00 to the end of tomorrow (the start
    // hour box shows 17 as the program starts).
    static void listAroundToday();

    // The order page listing every order of the last days, each ticked.
    static void listAllTicked();

    // The seller pages the browser download reads, all on one local web server.
    static void writeSellerHosts(vt::text::IniFile& ini, const QString& base)
    {
        ini.writeString("browser", "trade", base);
        ini.writeString("browser", "tradeplain", base);
        ini.writeString("browser", "login", base + "/login");
        ini.writeString("browser", "seller", base + "/seller");
    }

    // The messages shown, without the file dialogs.
    QStringList messages() const
    {
        QStringList out;
        for (const vt::ui::Shown& s : script.shown())
            if (s.kind != vt::ui::Shown::FileDialog)
                out << s.text;
        return out;
    }

    TempProgramFolder pf;
    vt::ui::Script script;
    QString workingDirectory;
    SettleOrderListAfterInput settleList;
};

// The busy window's update timers, watched at their ticks for what a seller sees of their work:
// at Timer2's the download of the package has begun (the window's button reads 停止), at
// Timer1's the program has ended for the updater. A tick whose work is missing is told in
// `missed` (and onMissed runs) at once, so a test fails there instead of waiting on.
class UpdateTicks {
public:
    UpdateTicks()
    {
        QObject::connect(Form3->Timer2, &QTimer::timeout, &context, [this] {
            if (Form3->Button1->isHidden() || Form3->Button1->text() != QStringLiteral("停止"))
                miss("软件升级: the busy window ticked but the download did not begin (no 停止 button)");
        });
        QObject::connect(Form3->Timer1, &QTimer::timeout, &context, [this] {
            if (!vt::ui::terminated())
                miss("软件升级: the busy window ticked but the updater was not started and the program did not end");
        });
    }

    std::string missed; // empty while every tick did its work
    std::function<void()> onMissed;

private:
    void miss(const char* what)
    {
        if (!missed.empty())
            return;
        missed = what;
        if (onMissed)
            onMissed();
    }
    QObject context; // ends the watch with the watcher
};

// The started program with its main window shown at 1024x768.
class ShownProgram : public StartedProgram {
protected:
    void SetUp() override
    {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        showAt1024x768();
    }
};

// The started program in the child process of a test run on a bare X screen (runOnBareScreen,
// runUnderWindowManager): skipped unless one of its marks is set, on the X platform, shown at
// 1024x768 with the notices page out of reach (a closed port on this machine).
class StartedOnXScreen : public StartedProgram {
protected:
    explicit StartedOnXScreen(const char* childMark, const char* otherMark = nullptr)
        : childMark_(childMark), otherMark_(otherMark)
    {
    }
    void SetUp() override;

private:
    const char* childMark_;
    const char* otherMark_;
};

} // namespace vt::test

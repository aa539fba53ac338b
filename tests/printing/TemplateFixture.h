#pragma once
// The main window's order page with the template windows created at start-up, over a fresh
// working database holding a few templates and the order fixture.
#include "platform/ui/Session.h"
#include "app/TForm1.h"
#include "orderlist/OrderGridModel.h"
#include "printing/TForm2.h"
#include "printing/TForm4.h"
#include "printing/TemplateList.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/orderlist/OrderFixture.h"
#include "tests/support/Hand.h"
#include "tests/support/ListSettle.h"
#include "tests/support/PressShown.h"
#include "tests/support/ProgramFolder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vt::test {

struct TemplateRow {
    const char* name;
    const char* group;
    const char* id;
    int sort;
    const char* numbo;
};

// Express templates of the fixture, beside the shipped 圆通快递 (多打), 电子面单 (热敏) and 发货单.
inline const QList<TemplateRow>& extraTemplates()
{
    static const QList<TemplateRow> rows = {
        {"中通热敏", "热敏", "21", 4, "KT"},
        {"韵达热敏", "热敏", "22", 5, "OT"},
        {"申通O'Brien", "多打", "5", 6, "ST00000012"},
        {"顺丰菜鸟", "热敏", "cn7", 7, ""},
        {"A圆通快递X", "多打", "8", 8, ""},
        {"发货单二", "发货单", "31", 9, ""},
        {"发货单三", "发货单", "32", 10, ""},
    };
    return rows;
}

class TemplateFixture : public ::testing::Test {
protected:
    // Written before the windows are created: the stored common templates.
    virtual QStringList storedCommon() const { return {QStringLiteral("圆通快递"), QStringLiteral("电子面单")}; }
    virtual void prepareDatabase(vt::db::Connection&) {}

    void SetUp() override
    {
        vt::ui::resetTerminated();
        folder.createDatabases();
        {
            vt::db::Connection c;
            ASSERT_TRUE(c.open(folder.file("order.dba")));
            insertFixture(c);
            for (const TemplateRow& r : extraTemplates())
                c.exec(QStringLiteral("insert into report (name,[group],id,[index],sort,gname,code,numbo,visible,默认) "
                                      "values (:n,:g,:id,-1,:s,:n,'',:nb,-1,false)"),
                       {{":n", QString::fromUtf8(r.name)}, {":g", QString::fromUtf8(r.group)},
                        {":id", QString::fromUtf8(r.id)}, {":s", r.sort}, {":nb", QString::fromUtf8(r.numbo)}});
            prepareDatabase(c);
        }
        {
            vt::text::IniFile ini(folder.file("vsxut.dba"));
            const QStringList common = storedCommon();
            ini.writeInteger("sec", "count", int(common.size()));
            for (int i = 0; i < common.size(); ++i)
                ini.writeString("sec", QStringLiteral("item%1").arg(i), common[i]);
        }
        Form1 = form = new TForm1;
        form->ProgramFolder = folder.path();
        ASSERT_TRUE(form->ADOConnection2.open(folder.file("order.dba")));
        form->orders().rows().setConnection(&form->ADOConnection2);
        form->ADOQuery3.setConnection(&form->ADOConnection2);
        form->ADOTable1.setConnection(&form->ADOConnection2);
        form->ADOTable1.setTable("tuser");
        form->ADOTable1.open();
        form->ReadStartupSettings();
        form->OpenDefaultOrderList();
        form->OpenGridTable();
        vt::test::settleOrderList();
        form->DateTimePicker1->setDate(QDate(2024, 3, 5));
        form->ComboBox1->setCurrentText("10");
        form->ComboBox2->setCurrentText("00");
        form->DateTimePicker2->setDate(QDate(2024, 3, 6));
        form->resize(1024, 768);
        showWindow(form);
        pressButton(form->SpeedButton22); // 查询
        Form2 = new TForm2;
        created = Form2->FormCreate();
        Form4 = new TForm4;
    }
    void TearDown() override
    {
        delete Form4;
        delete Form2;
        delete form;
        Form1 = nullptr;
    }

    QVariant reportValue(const QString& column, const QString& name)
    {
        return form->ADOConnection2.scalar(QStringLiteral("select ") + column + QStringLiteral(" from report where name=:n"),
                                           {{":n", name}});
    }
    QVariant shou(const QString& column, const QString& tid, int orderno = 1)
    {
        return form->ADOConnection2.scalar(QStringLiteral("select ") + column
                                               + QStringLiteral(" from shou where tid=:t and orderno=:o"),
                                           {{":t", tid}, {":o", orderno}});
    }
    int gridRow(const QString& tid, int orderno = 1) const
    {
        for (int r = 0; r < form->GridRowCount(); ++r)
            if (form->GridValue(r + 1, "tid").toString() == tid && form->GridValue(r + 1, "orderno").toInt() == orderno)
                return r;
        return -1;
    }
    // The order's row pressed on the grid, as the seller makes it current.
    void pressOrder(const QString& tid, int orderno = 1)
    {
        const int r = gridRow(tid, orderno);
        ASSERT_GE(r, 0) << tid.toStdString();
        QTableView* grid = form->DBGridEh1;
        ASSERT_NO_FATAL_FAILURE(vt::test::bringIntoView(grid));
        grid->scrollTo(form->DBGridEh1->model()->index(r, 1));
        vt::test::pressRow(grid, r, 1);
        ASSERT_EQ(grid->currentIndex().row(), r) << tid.toStdString();
    }
    QTabBar* courierTabs() const { return form->TabControl1; }
    // The courier tab pressed on the order page, as the seller chooses the courier.
    void selectCourier(const QString& caption)
    {
        const int i = form->CourierTabs().indexOf(caption);
        ASSERT_GE(i, 0) << caption.toStdString();
        ASSERT_NO_FATAL_FAILURE(pressTab(courierTabs(), i));
    }
    // A tab pressed on its bar; a tab under the bar's scroll arrows is first brought out with
    // presses on the arrow, as the seller scrolls the tabs.
    static void pressTab(QTabBar* bar, int i)
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::bringIntoView(bar));
        QToolButton* arrow[2] = {nullptr, nullptr}; // left, right
        for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (b->arrowType() == Qt::LeftArrow || b->arrowType() == Qt::RightArrow)
                arrow[b->arrowType() == Qt::RightArrow] = b;
        for (int n = 0; n <= bar->count(); ++n) {
            // The width left to the tabs: the arrows, when shown, stand at the bar's right end.
            int shownRight = bar->width();
            for (QToolButton* b : arrow)
                if (b && b->isVisible())
                    shownRight = qMin(shownRight, b->x());
            const QRect r = bar->tabRect(i);
            if (r.left() >= 0 && r.right() < shownRight)
                break;
            QToolButton* toward = arrow[r.left() >= 0];
            ASSERT_TRUE(toward && toward->isVisible() && toward->isEnabled())
                << "tab " << bar->tabText(i).toStdString() << " cannot be brought into view";
            ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(toward));
        }
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(bar, bar->tabRect(i).center()));
        ASSERT_EQ(bar->currentIndex(), i) << bar->tabText(i).toStdString();
    }
    // A window shown as the seller sees it, waited for until it is on the screen.
    static void showWindow(QWidget* w)
    {
        if (!w->isVisible())
            w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w->windowHandle())) << w->objectName().toStdString();
    }
    // A press through the window on a control the seller can see.
    static void pressButton(QWidget* b) { vt::test::press(b); }
    QString currentTemplate() const { return Form2->MemTableEh1->asString("name"); }

    TempProgramFolder folder;
    TForm1* form = nullptr;
    bool created = false;
    vt::test::SettleOrderListAfterInput settleList;
};

} // namespace vt::test

// 打印 in the preview of the program as it starts, through cups-pdf queues of the test's own:
// the printer it opens on and the pages it gives, against 快递单打印 of the same order; both
// when no printer is stored or set as the system's; and a pre-printed form without a number.
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/PrivatePdfQueue.h"
#include "tests/support/WaitUntil.h"

#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/os/PrinterQueue.h"
#include "platform/text/DateText.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using vt::test::PrivatePdfQueue;

using vt::test::press;

QWidget* shownTopLevel(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == objectName)
            return w;
    return nullptr;
}

template <typename B>
B* buttonTexted(QWidget* w, const QString& text)
{
    for (B* b : w->findChildren<B*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Acts on the window once it shows (it may be a modal window of the printing library, whose own
// event loop runs the check); after ms without it, every modal window is closed.
void whenShown(const QString& objectName, std::function<void(QWidget*)> act, int ms = 20000)
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        if (QWidget* w = shownTopLevel(objectName)) {
            act(w);
            return;
        }
        if (started->elapsed() > ms) {
            ADD_FAILURE() << objectName.toStdString() << " never showed";
            while (QWidget* m = QApplication::activeModalWidget())
                m->close();
            return;
        }
        QTimer::singleShot(30, [poll] { (*poll)(); });
    };
    QTimer::singleShot(30, [poll] { (*poll)(); });
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// pdfinfo's lines of the first page: title, page size and rotation.
QStringList pageInfo(const QString& pdf)
{
    QStringList out;
    for (const QString& line : run(QStringLiteral("pdfinfo"), {pdf}).split(u'\n'))
        if (line.startsWith(QLatin1String("Title:")) || line.startsWith(QLatin1String("Page size:"))
            || line.startsWith(QLatin1String("Page rot:")))
            out << line.simplified();
    return out;
}

// Every word on the pages with its box, rounded to whole points (the glyphs of the embedded
// font subsets may read as other characters; the boxes tell where the texts stand).
QStringList wordBoxes(const QString& pdf)
{
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QStringList out;
    for (auto it = word.globalMatch(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
         it.hasNext();) {
        const auto m = it.next();
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(qRound(m.captured(1).toDouble()))
                   .arg(qRound(m.captured(2).toDouble()))
                   .arg(qRound(m.captured(3).toDouble()))
                   .arg(qRound(m.captured(4).toDouble()))
                   .arg(m.captured(5));
    }
    return out;
}

class PreviewPrint : public vt::test::ShownProgram {
protected:
    // A queue that sorts first, and the one stored for the template.
    PrivatePdfQueue first{QStringLiteral("AAVantrel")};
    PrivatePdfQueue stored{QStringLiteral("ZZVantrel")};

    void prepareFolder() override
    {
        if (!first.why().isEmpty() || !stored.why().isEmpty())
            return;
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,creatime,pay_time,姓名,手机,省,城市,区,详细地址,地址,"
               "品名,数量,内件信息,快递单号) values ('P1','P1',1,1,0,0,'等待发货',:t,:t,'王小明','13800000001','浙江省','杭州市',"
               "'西湖区','文三路1号','浙江省 杭州市 西湖区 文三路1号','商品',1,'商品*1','YT8800123')",
               {{":t", vt::text::dateTimeText(vt::text::Clock::now())}});
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 1);
        ini.writeString("sec", "item0", QStringLiteral("圆通快递"));
        vt::text::IniFile(pf.file("rm.dba")).writeString("1.rmf", "PrinterName", stored.name());
    }

    void SetUp() override
    {
        if (!first.why().isEmpty() || !stored.why().isEmpty())
            GTEST_SKIP() << first.why().toStdString() << stored.why().toStdString();
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        Form1->CheckBox48->setChecked(false);
        vt::test::press(Form1->SpeedButton22); // 查询
        ASSERT_EQ(Form1->GridRowCount(), 1);
        Form1->DBGridEh1->setCurrentIndex(Form1->DBGridEh1->model()->index(0, 1));
        ASSERT_EQ(Form1->SelectedCourierCaption(), QStringLiteral("圆通快递"));
        script.clear();
    }
};

TEST_F(PreviewPrint, GivesThePagesOfThePrintCommandOnTheStoredPrinter)
{
    // 快递单预览, then 打印 in the preview: the printer choice opens on the stored printer.
    QString offered;
    QStringList offeredList;
    whenShown(QStringLiteral("PreviewWindow"), [&](QWidget* preview) {
        whenShown(QStringLiteral("PrinterChoice"), [&](QWidget* choice) {
            auto* box = choice->findChild<QComboBox*>();
            ASSERT_NE(box, nullptr);
            offered = box->currentText();
            for (int i = 0; i < box->count(); ++i)
                offeredList << box->itemText(i);
            press(buttonTexted<QPushButton>(choice, QStringLiteral("确定")));
        });
        press(buttonTexted<QToolButton>(preview, QStringLiteral("打印")));
        press(buttonTexted<QToolButton>(preview, QStringLiteral("关闭")));
    });
    press(Form1->SpeedButton8);
    EXPECT_EQ(offered, stored.name());
    EXPECT_TRUE(offeredList.contains(first.name()));
    ASSERT_TRUE(vt::test::waitUntil([&] { return stored.pdfs().size() == 1; }, 60000)) << "the preview's page never came";
    const QString fromPreview = stored.pdfs().first();

    // 快递单打印 of the same order to the same printer.
    script.onModal("TForm5", [&](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        EXPECT_EQ(dialog->ComboBox1->currentText(), stored.name());
        press(dialog->BitBtn2);
        return int(QDialog::Accepted);
    });
    press(Form1->SpeedButton5);
    ASSERT_TRUE(vt::test::waitUntil([&] { return stored.pdfs().size() == 2; }, 60000))
        << "the print command's page never came " << script.texts().join('|').toStdString();
    QStringList both = stored.pdfs();
    both.removeAll(fromPreview);
    const QString fromPrint = both.first();
    EXPECT_TRUE(first.pdfs().isEmpty());

    const QStringList info = pageInfo(fromPreview);
    EXPECT_EQ(info, pageInfo(fromPrint));
    // 230 x 127 mm as drawn, unturned, under our title (cups-pdf writes it in brackets)
    EXPECT_TRUE(info.contains(QStringLiteral("Title: (Vantrel)"))) << info.join('|').toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Page rot: 0"))) << info.join('|').toStdString();
    EXPECT_TRUE(info.filter(QRegularExpression(QStringLiteral("^Page size: 65[12]\\.?[0-9]* x 36[0]\\.?[0-9]* pts"))).size() == 1)
        << info.join('|').toStdString();
    const QStringList words = wordBoxes(fromPreview);
    EXPECT_GE(words.size(), 5) << words.join('|').toStdString();
    EXPECT_EQ(words, wordBoxes(fromPrint));
}

} // namespace

namespace {

// The first message box that shows (a modal of the printing library, whose own event loop runs
// the check): its text, answered with its 确定.
void answerMessage(QString* text, int ms = 20000)
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            *text = box->text();
            press(box->button(QMessageBox::Ok));
            return;
        }
        if (started->elapsed() > ms)
            return;
        QTimer::singleShot(30, [poll] { (*poll)(); });
    };
    QTimer::singleShot(30, [poll] { (*poll)(); });
}

const QString kNoPrinter = QStringLiteral("未选择打印机，请先选择打印机再打印！");

// Two printers of the test's own, none stored for the template and no system default: the
// preview's 打印 and 快递单打印 choose alike.
class NoPrinterChosen : public vt::test::ShownProgram {
protected:
    PrivatePdfQueue first{QStringLiteral("AAVantrel")};
    PrivatePdfQueue second{QStringLiteral("ZZVantrel")};

    void prepareFolder() override
    {
        if (!first.why().isEmpty() || !second.why().isEmpty())
            return;
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,creatime,pay_time,姓名,手机,省,城市,区,详细地址,地址,"
               "品名,数量,内件信息,快递单号,重量) values ('P1','P1',1,1,0,0,'等待发货',:t,:t,'王小明','13800000001','浙江省',"
               "'杭州市','西湖区','文三路1号','浙江省 杭州市 西湖区 文三路1号','商品',1,'商品*1','YT8800123',1)",
               {{":t", vt::text::dateTimeText(vt::text::Clock::now())}});
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 1);
        ini.writeString("sec", "item0", QStringLiteral("圆通快递"));
    }

    void SetUp() override
    {
        if (!first.why().isEmpty() || !second.why().isEmpty())
            GTEST_SKIP() << first.why().toStdString() << second.why().toStdString();
        if (!vt::os::CupsPrinterQueue().defaultPrinter().isEmpty())
            GTEST_SKIP() << "the machine has a default printer";
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        Form1->CheckBox48->setChecked(false);
        vt::test::press(Form1->SpeedButton22); // 查询
        ASSERT_EQ(Form1->GridRowCount(), 1);
        Form1->DBGridEh1->setCurrentIndex(Form1->DBGridEh1->model()->index(0, 1));
        script.clear();
    }
    bool printed() const { return Form1->ADOConnection2.scalar("select 快单打印 from shou where tid='P1'").toBool(); }
};

TEST_F(NoPrinterChosen, PreviewAndPrintCommandOfferNoPrinterAndRefuseUntilOneIsPicked)
{
    // 快递单预览, 打印: the choice offers no printer and 确定 refuses until one is picked.
    QString offered = QStringLiteral("(never shown)");
    QString refusal;
    whenShown(QStringLiteral("PreviewWindow"), [&](QWidget* preview) {
        whenShown(QStringLiteral("PrinterChoice"), [&](QWidget* choice) {
            auto* box = choice->findChild<QComboBox*>();
            ASSERT_NE(box, nullptr);
            offered = box->currentText();
            answerMessage(&refusal);
            press(buttonTexted<QPushButton>(choice, QStringLiteral("确定")));
            if (choice->isVisible()) {
                vt::test::pickFromList(box, second.name());
                press(buttonTexted<QPushButton>(choice, QStringLiteral("确定")));
            }
        });
        press(buttonTexted<QToolButton>(preview, QStringLiteral("打印")));
        press(buttonTexted<QToolButton>(preview, QStringLiteral("关闭")));
    });
    press(Form1->SpeedButton8);
    EXPECT_EQ(offered, QString());
    EXPECT_EQ(refusal, kNoPrinter);
    ASSERT_TRUE(vt::test::waitUntil([&] { return second.pdfs().size() == 1; }, 60000)) << "the picked printer got no page";
    EXPECT_TRUE(first.pdfs().isEmpty());

    // 快递单打印: the dialog offers no printer either; 确定 refuses in the dialog, which stays
    // open with nothing printed or marked, and prints once a printer is picked.
    QString dialogOffered = QStringLiteral("(never shown)");
    bool stayedOpen = false, markedBeforePick = true;
    script.onModal("TForm5", [&](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        dialogOffered = dialog->ComboBox1->currentText();
        // A refusal the printing library would show instead is answered, so the test goes on.
        QString libraryRefusal;
        answerMessage(&libraryRefusal, 5000);
        press(dialog->BitBtn2);
        stayedOpen = dialog->isVisible();
        markedBeforePick = printed();
        if (stayedOpen) {
            vt::test::pickFromList(dialog->ComboBox1, second.name());
            press(dialog->BitBtn2);
        }
        return dialog->result();
    });
    press(Form1->SpeedButton5);
    EXPECT_EQ(dialogOffered, QString());
    EXPECT_TRUE(stayedOpen) << script.texts().join('|').toStdString();
    EXPECT_FALSE(markedBeforePick);
    EXPECT_TRUE(script.texts().contains(kNoPrinter)) << script.texts().join('|').toStdString();
    ASSERT_TRUE(vt::test::waitUntil([&] { return second.pdfs().size() == 2; }, 60000)) << "the print command's page never came";
    EXPECT_TRUE(printed());
    EXPECT_TRUE(first.pdfs().isEmpty());
}

// A pre-printed form (not thermal) for an order of three parcels that has no number yet: the
// form carries its own number, so the page prints, and the order is marked only with it.
class PreprintedForm : public PreviewPrint {
protected:
    void prepareFolder() override
    {
        PreviewPrint::prepareFolder();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update shou set 快递单号='',重量=3");
    }
};

TEST_F(PreprintedForm, WithoutANumberThePagePrintsAndOnlyThenIsMarked)
{
    script.onModal("TForm5", [&](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        EXPECT_EQ(dialog->ComboBox1->currentText(), stored.name());
        press(dialog->BitBtn2);
        return int(QDialog::Accepted);
    });
    press(Form1->SpeedButton5); // 快递单打印
    const bool page = vt::test::waitUntil([&] { return stored.pdfs().size() == 1; }, 60000);
    auto& c = Form1->ADOConnection2;
    const bool marked = c.scalar("select 快单打印 from shou where tid='P1'").toBool();
    EXPECT_EQ(page, marked) << "a page " << (page ? "printed" : "never printed") << ", the order "
                            << (marked ? "marked printed" : "left unprinted");
    EXPECT_TRUE(page) << script.texts().join('|').toStdString();
    EXPECT_EQ(c.scalar("select outb from shou where tid='P1'").toInt(), page ? 1 : 0);
    EXPECT_TRUE(first.pdfs().isEmpty());
}

} // namespace

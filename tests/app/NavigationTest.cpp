// The navigation bar: rights, unsaved-change questions and the highlight; clicking through
// the bar and opening the settings page's windows as a user would.
#include "NavFixture.h"
#include "tests/support/MakerHost.h"
#include "download/TForm6.h"
#include "tests/support/Hand.h"

#include <QApplication>
#include <QElapsedTimer>
#include "platform/browser/Browser.h"
#include "tests/support/BuildPaths.h"
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using navtest::NavFixture;

namespace {

// Which change flag a row sets on Form1 before the press: None leaves both at 0.
enum Unsaved { None, Sender, Goods };
// The values index buttons and images in the test below, so the three orders must stay the same.
// They are not page numbers: Settings is 1 here, but its page is 2.
enum Target { Orders, Settings, History, Statistics, Extension };

// A click on a control of one of the program's windows, sent through that window; the main
// window is shown at 1024 x 768 first, as the program shows it.
void pressButton(QWidget* control)
{
    // Only a hidden main window is shown and sized here. Another window must already have been
    // opened by the program, and a main window that a test has shown itself keeps its size.
    QWidget* top = control->window();
    if (top == Form1 && !top->isVisible()) {
        top->resize(1024, 768);
        top->show();
    }
    vt::test::press(control);
}

// One press on the bar and what must follow. A refused row has a null question too, because the
// refusal text is checked separately.
struct Case {
    int sysedit;
    Target target;
    Unsaved unsaved;
    int page;              // page shown afterwards
    const char* question;  // question asked, or nullptr
};

} // namespace

// Each row starts on the settings page, logs in a fresh account, sets the flags, presses one item
// and checks page, messages, flags and highlight. For {1, Orders, Sender, 0, ...} SenderChanged is
// 1, the question is answered No, page 0 shows and the flag is back to 0.
TEST_F(NavFixture, RightsTargetsAndUnsavedChanges)
{
    const QString refusal = QStringLiteral("无此权限，请用主账号登录！");
    const Case cases[] = {
        {1, Orders, None, 0, nullptr},
        {1, Orders, Sender, 0, "寄件信息已更改，是否保存？"},
        {1, Orders, Goods, 0, "库存商品信息已更改，是否保存？"},
        {0, Orders, Sender, 0, "寄件信息已更改，是否保存？"},
        {1, Settings, None, 2, nullptr},
        {1, Settings, Goods, 2, nullptr},
        {0, Settings, None, 2, nullptr}, // refused: stays where it was (the settings page)
        {0, Settings, Sender, 2, nullptr},
        {1, History, Sender, 1, nullptr},
        {1, Statistics, Goods, 3, nullptr},
        {0, Extension, Sender, 4, nullptr},
    };
    // Both arrays follow the order of Target. The help item, SpeedButton26 with Image6, has no
    // Target value and is not covered here.
    QToolButton* const buttons[] = {Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton3,
                                    Form1->SpeedButton44, Form1->SpeedButton21};
    QLabel* const images[] = {Form1->Image1, Form1->Image2, Form1->Image3, Form1->Image4, Form1->Image5};
    bool logged = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sysedit " << c.sysedit << " target " << c.target << " unsaved " << c.unsaved);
        // The previous row's account must go before the press on the settings item below: one with
        // sysedit 0 would be refused there, and the row would start on the wrong page.
        delete Form16;
        Form16 = nullptr;
        Form1->ADOConnection2.exec("delete from userid");
        // Start on the settings page, as a user allowed there left it.
        ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton2));
        // Logging in and setting the flags come after that first press, so the row's rights and
        // unsaved edits act only on the press under test.
        loginWithSysedit(c.sysedit);
        logged = true;
        Form1->SenderChanged = c.unsaved == Sender ? 1 : 0;
        Form1->GoodsChanged = c.unsaved == Goods ? 1 : 0;
        // Drops what earlier presses said, so the texts checked below belong to this row alone.
        // The No is queued for rows without a question as well.
        script.clear();
        script.answer(vt::ui::No);
        ASSERT_NO_FATAL_FAILURE(pressButton(buttons[c.target]));

        EXPECT_EQ(Form1->PageControl1->currentIndex(), c.page);
        // sysedit 0 blocks the settings page alone: the row {0, Extension, Sender, 4} still gets
        // through. A refusal must be the single message, even with sender edits pending.
        const bool refused = c.target == Settings && c.sysedit == 0;
        if (refused)
            EXPECT_EQ(script.texts(), QStringList{refusal});
        else if (c.question)
            EXPECT_EQ(script.texts(), QStringList{QString::fromUtf8(c.question)});
        else
            EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
        // Answering No (or leaving without a question) keeps the edits but clears what was asked.
        if (c.target == Orders) {
            // Both flags must be 0 on the orders page, whichever one the row had set.
            EXPECT_EQ(Form1->SenderChanged, 0);
            EXPECT_EQ(Form1->GoodsChanged, 0);
        } else if (c.target != Settings) {
            // Leaving for another page asks nothing and keeps the flag: {1, History, Sender, 1}
            // ends with SenderChanged still 1.
            EXPECT_EQ(Form1->SenderChanged, c.unsaved == Sender ? 1 : 0);
        }
        // Exactly one item highlighted: the one whose page shows.
        for (int i = 0; i < 5; ++i) {
            // Maps a Target value to its page index. With page 2 showing, only i = 1 matches, as
            // pages[1] is 2; History, i = 2, has page 1.
            const int pages[] = {0, 2, 1, 3, 4};
            EXPECT_EQ(highlighted(images[i]), pages[i] == c.page) << "item " << i;
            // The program's own record of the selected item must agree with the picture, so a
            // change to one without the other fails here.
            EXPECT_EQ(Form1->SelectedPageItem == buttons[i], pages[i] == c.page) << "item " << i;
        }
    }
    EXPECT_TRUE(logged);
}

TEST_F(NavFixture, AnsweringYesSavesThroughTheSaveButtons)
{
    // Counting the buttons' clicked signals shows that Yes goes through the same buttons a user
    // would press. The connections outlast these local counters, so nothing may click the two
    // buttons after the test body ends.
    int senderSaves = 0, goodsSaves = 0;
    QObject::connect(Form1->SpeedButton9, &QToolButton::clicked, [&] { ++senderSaves; });
    QObject::connect(Form1->SpeedButton18, &QPushButton::clicked, [&] { ++goodsSaves; });
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton2));
    // Set after the settings page is open, so the press on the orders item is the one that meets
    // them. With both flags set it asks twice, hence the two Yes answers.
    Form1->SenderChanged = 1;
    Form1->GoodsChanged = 1;
    script.answer(vt::ui::Yes);
    script.answer(vt::ui::Yes);
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton1));
    EXPECT_EQ(senderSaves, 1);
    EXPECT_EQ(goodsSaves, 1);
    EXPECT_EQ(Form1->GoodsChanged, 0);
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 0);
}

TEST_F(NavFixture, ExtensionFillsTheContactFromTheShopNick)
{
    // An ordinary nick replaces the contact, while "admin" and an empty nick leave what was there.
    const struct { const char* nick; const char* before; const char* after; } cases[] = {
        {"小店", "", "小店"}, {"admin", "keep", "keep"}, {"", "keep", "keep"}};
    for (const auto& c : cases) {
        Form1->ADOConnection2.exec("delete from tuser");
        Form1->ADOConnection2.exec("insert into tuser (用户名) values (:n)", {{":n", QString::fromUtf8(c.nick)}});
        // The row was written by SQL on the connection, so the table is reopened to read it
        // afresh.
        Form1->ADOTable1.close();
        Form1->ADOTable1.open();
        Form1->Edit18->setText(QString::fromUtf8(c.before));
        ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton21));
        EXPECT_EQ(Form1->Edit18->text(), QString::fromUtf8(c.after)) << c.nick;
        EXPECT_EQ(Form1->PageControl1->currentIndex(), 4);
    }
}

TEST_F(NavFixture, ClicksThroughTheBarAndOpensTheSettingsPageWindows)
{
    // With sysedit 1 the settings item is not refused, and the accounts window that 权限设置 shows
    // further down exists.
    loginWithSysedit(1);
    Form1->show();
    // help.html present: 帮 助 fetches nothing and shows it.
    QDir().mkpath(pf.file("help"));
    pf.writeFile("help/help.html", "<html><body>帮助</body></html>");
    // The orders item comes last because its page shows at the start: placed first, its press
    // could not prove a change of page.
    const std::pair<QToolButton*, int> bar[] = {{Form1->SpeedButton2, 2}, {Form1->SpeedButton3, 1},
                                                {Form1->SpeedButton44, 3}, {Form1->SpeedButton21, 4},
                                                {Form1->SpeedButton26, 5}, {Form1->SpeedButton1, 0}};
    for (const auto& [button, page] : bar) {
        ASSERT_NO_FATAL_FAILURE(pressButton(button));
        EXPECT_EQ(Form1->PageControl1->currentIndex(), page) << button->objectName().toStdString();
    }
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();

    // On the settings page, every window a user can open from it.
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton2));
    QWidget* page = Form1->TabSheet3;
    // Looks a button up by object name under the settings page only, so one of that name on
    // another page is not taken. The checks are EXPECT because ASSERT cannot be used in a lambda
    // that returns a value.
    auto button = [&](const char* name) {
        QAbstractButton* b = page->findChild<QAbstractButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        EXPECT_TRUE(b && b->isVisible()) << name;
        return b;
    };
    // 权限设置: the accounts window.
    ASSERT_NO_FATAL_FAILURE(pressButton(button("SpeedButton55")));
    EXPECT_TRUE(Form16->isVisible());
    Form16->hide();
    // 获取授权: the authorisation window, modal.
    bool authorisation = false;
    // Registered before the press, because a modal window holds the press up until it is answered.
    // The flag stays false if the window never opens.
    script.onModal("TForm6", [&](QDialog* d) { authorisation = d->isVisible(); return 0; });
    ASSERT_NO_FATAL_FAILURE(pressButton(button("SpeedButton7")));
    EXPECT_TRUE(authorisation);
    // ? beside the keep days: the help panel, closed by 关闭.
    ASSERT_NO_FATAL_FAILURE(pressButton(button("SpeedButton39")));
    EXPECT_TRUE(Form1->Panel56->isVisible());
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->Button1));
    EXPECT_FALSE(Form1->Panel56->isVisible());
    // 保存 beside the server name, empty: clears the stored name without a message.
    script.clear();
    ASSERT_NO_FATAL_FAILURE(pressButton(button("SpeedButton62")));
    EXPECT_TRUE(script.texts().isEmpty());
    EXPECT_TRUE(Form1->Edit20->isVisible());
    EXPECT_TRUE(Form1->Edit21->isVisible());
}

// Three stages share one form: the checks on empty fields, a post to a local server, and the same
// post with the server stopped.
TEST_F(NavFixture, FeedbackIsFormEncodedAndTheBusyWindowCloses)
{
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton21));
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton36));
    EXPECT_TRUE(Form1->Panel38->isVisibleTo(Form1->TabSheet5));

    // The checks come before any request.
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton42));
    Form1->Memo1->setPlainText("x");
    // Opening the extension page can fill this field from the shop nick, so it is cleared to reach
    // the second check.
    Form1->Edit18->clear();
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton42));
    EXPECT_EQ(script.texts(), (QStringList{QStringLiteral("这里空空如也，请输入内容!"),
                                           QStringLiteral("请输入旺旺、QQ、手机号或电子邮箱!")}));

    vt::test::FakeHttpServer host;
    ASSERT_TRUE(host.start());
    // Written before the press that sends, so the request reaches the local server.
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "host", host.baseUrl() + "/");
    host.queue("/notebsv.php", vt::test::HttpReply::bytes("ok"));
    // The typed text holds the characters that have a meaning in a form body. Sent unescaped,
    // "qq&1" and "a&b=c" would add two separators, and the split below would give 5 parts instead
    // of 3.
    Form1->Memo1->setPlainText(QStringLiteral("a&b=c\r\n第二行 100%"));
    Form1->Edit18->setText(QStringLiteral("qq&1"));
    script.clear();
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton42));
    ASSERT_EQ(host.requests("/notebsv.php").size(), 1);
    const QByteArray body = host.requests("/notebsv.php").first().body;
    // The 15 bytes are "val=5&", which is 6, and "username=", which is 9.
    EXPECT_EQ(body.left(15), QByteArray("val=5&username="));
    // Split at the separators, then decode: what was typed comes back whole, lines joined.
    const QList<QByteArray> pairs = body.split('&');
    ASSERT_EQ(pairs.size(), 3);
    // mid(9) skips the key and its equals sign, nine bytes in both pairs. The escapes stand for
    // GBK bytes, so they are undone before the text is decoded.
    EXPECT_EQ(vt::text::fromGbk(QByteArray::fromPercentEncoding(pairs[1].mid(9))), QStringLiteral("qq&1"));
    EXPECT_EQ(vt::text::fromGbk(QByteArray::fromPercentEncoding(pairs[2].mid(9))), QStringLiteral("a&b=c第二行 100%"));
    EXPECT_EQ(Form3->windowTitle(), QStringLiteral("已提交！"));
    EXPECT_TRUE(Form3->Button1->isVisible());
    // The line break is dropped only from what is sent: the memo keeps it, and Qt returns it as a
    // plain \n.
    EXPECT_EQ(Form1->Memo1->toPlainText(), QStringLiteral("a&b=c\r\n第二行 100%").replace("\r\n", "\n"));
    // Closes the busy window, so the last check cannot pass or fail on what this request left
    // showing.
    ASSERT_NO_FATAL_FAILURE(pressButton(Form3->Button1));

    // A failed request: the message, and the busy window is gone.
    host.stop();
    script.clear();
    // Memo and contact are still filled in, so the press gets past the empty checks and fails at
    // the network.
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton42));
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("网络连接失败！")});
    EXPECT_FALSE(Form3->isVisible());
}

TEST_F(NavFixture, NoticesRemoveTheDotAndRememberTheNumber)
{
    // The dot is judged by one pixel, with red above 200 and green below 100. White has a high
    // green value too, so it does not count as red.
    const auto dotRed = [] { return QColor(Form1->Image7->pixmap().toImage().pixel(32, 5)).red() > 200
                                 && QColor(Form1->Image7->pixmap().toImage().pixel(32, 5)).green() < 100; };
    EXPECT_TRUE(dotRed());
    vt::test::FakeHttpServer maker;
    ASSERT_NO_FATAL_FAILURE(vt::test::readNewestVersion(pf, maker, "103"));
    // Only the address the window was given is compared, so no server has to answer there.
    Form1->ServerBaseUrl = "http://127.0.0.1:9/ordhub/";
    // The second pass presses with the dot already gone and the number already stored, and must
    // end in the same state.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton56));
        EXPECT_FALSE(dotRed());
        EXPECT_EQ(vt::text::IniFile(pf.file("notice.ini")).readString("news", "item"), "103");
        ASSERT_NE(Form17, nullptr);
        EXPECT_TRUE(Form17->isVisible());
        EXPECT_EQ(Form17->CppWebBrowser1->address(), "http://127.0.0.1:9/ordhub/notice.jsp?id=100");
    }
    // The page and the highlight do not change.
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(highlighted(Form1->Image1));
    // Closing hides the window but does not destroy it, since Form17 is used again below.
    ASSERT_NO_FATAL_FAILURE(pressButton(Form17->SpeedButton1));
    EXPECT_FALSE(Form17->isVisible());
    // The same press now leads to notice.html: the address depends on the number read, 103 before
    // and 100 here.
    ASSERT_NO_FATAL_FAILURE(vt::test::readNewestVersion(pf, maker, "100"));
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton56));
    EXPECT_EQ(Form17->CppWebBrowser1->address(), "http://127.0.0.1:9/ordhub/notice.html");
}

// A notice number the program folder cannot keep (a folder stands where the file goes): the
// seller is told, and the notices still open.
TEST_F(NavFixture, NoticeNumberTheFolderCannotKeepIsTold)
{
    // A folder cannot be opened as a file for writing, so the write fails whatever rights the
    // account running the test has.
    ASSERT_TRUE(QDir().mkpath(pf.file("notice.ini")));
    Form1->ServerBaseUrl = "http://127.0.0.1:9/ordhub/";
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton56));
    EXPECT_EQ(script.texts(), QStringList{"Unable to write to " + QDir::toNativeSeparators(pf.file("notice.ini"))});
    ASSERT_NE(Form17, nullptr);
    EXPECT_TRUE(Form17->isVisible());
}

// The help page at 1024x768; VT_WRITE_DOCS writes docs/help-page.png.
TEST_F(NavFixture, HelpPagePicture)
{
    QDir().mkpath(pf.file("help"));
    pf.writeFile("help/help.html",
                 QStringLiteral("<html><head><meta charset='utf-8'><style>body{font-family:'WenQuanYi Micro Hei';margin:24px}"
                                "h1{color:#2668b2;font-size:22px}li{margin:6px 0}</style></head><body>"
                                "<h1>Vantrel 使用帮助</h1><ol><li>在「基础设置」中填写寄件信息并获取授权。</li>"
                                "<li>在「订单处理」中点击「下载」获取订单，勾选后打印快递单。</li>"
                                "<li>打印后的订单可在「打印记录」中按日期查询。</li></ol>"
                                "<p><a href='demo.html'>视频演示</a></p></body></html>")
                     .toUtf8());
    Form1->resize(1024, 768);
    Form1->show();
    ASSERT_NO_FATAL_FAILURE(pressButton(Form1->SpeedButton26));
    ASSERT_NE(Form1->CppWebBrowser2, nullptr);
    bool loaded = false;
    QObject::connect(Form1->CppWebBrowser2, &vt::browser::BrowserView::loadFinished, [&] { loaded = true; });
    QElapsedTimer t;
    t.start();
    // The page loads only while events are handled, so they are pumped by hand in steps of up to
    // 50 ms. The limit of 180 seconds turns a page that never loads into a failure instead of a
    // hang.
    while (!loaded && t.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(loaded);
    t.restart();
    // A finished load does not mean a painted page. These further 700 ms of events give it time to
    // draw before the window is grabbed.
    while (t.elapsed() < 700)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(highlighted(Form1->Image6));
    const QImage shot = Form1->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // A variable set to an empty value counts as unset. Without it the picture is still taken and
    // must not be null, but the source folder is left alone.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/help-page.png"));
    }
}

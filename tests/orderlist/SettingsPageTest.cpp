// The basic-settings page driven as a user would: contents-text options and filter words, the
// download mode, keep days, the ship prompt option and the help panel.
#include "OrderListFixture.h"
#include "app/TForm1.h"
#include "orderlist/Settings.h"
#include "orderlist/SettingsPage.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "tests/support/ProgramFolder.h"
#include "waybill/TForm29.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include "platform/ui/WholeWords.h"
#include "tests/support/BuildPaths.h"

#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// A test starts with a main window on its settings page, and openPage can be called again for a
// fresh one. Tests press controls through the window helpers, then check the form's fields or read
// the settings file back through ini().
class SettingsPage : public vt::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        folder.createDatabases();
        ASSERT_NO_FATAL_FAILURE(openPage());
    }
    // A new main window shown on its basic-settings page.
    void openPage()
    {
        openWindow();
        ASSERT_TRUE(connectBackup());
        ASSERT_NO_FATAL_FAILURE(showSettingsPage());
    }
    // Built anew from the path at each call, so a check looks at the stored settings and not at an
    // object opened before the page wrote them.
    vt::text::IniFile ini() const { return vt::text::IniFile(vt::orderlist::settingsPath(folder.path())); }
    void addWord(const QString& w)
    {
        // Goes through the box and the button, so the page's own handler adds the word and raises
        // FilterWordsChanged.
        form->Edit15->setText(w);
        pressOnPage(form->SpeedButton27);
    }
    // The relay bases: equal texts mean the newer interface is in use.
    void useNewerBase(bool newer)
    {
        form->Label61->setText("http://relay/ordhub/");
        form->Label65->setText(newer ? "http://relay/ordhub/" : "http://relay/ordhub/qx/");
    }
};

TEST_F(SettingsPage, FormatBoxesStartAsDesignedAndFeedTheBuilder)
{
    // Filling the page at opening must not count as a user change, or the exit step would write
    // settings nobody touched.
    EXPECT_EQ(form->ContentsOptionsChanged, 0);
    EXPECT_EQ(form->FilterWordsChanged, 0);
    ASSERT_NE(form->CheckBox49, nullptr);
    EXPECT_FALSE(form->CheckBox49->isChecked());
    // The page's options are what the settings file would say with no keys at all.
    vt::orderlist::ContentsOptions d = vt::orderlist::readContentsOptions(ini());
    vt::orderlist::ContentsOptions shown = form->ContentsOptionsSource();
    EXPECT_EQ(shown.title, d.title);
    EXPECT_EQ(shown.props, d.props);
    EXPECT_EQ(shown.code, d.code);
    EXPECT_EQ(shown.quantity, d.quantity);
    EXPECT_EQ(shown.numbered, d.numbered);
    EXPECT_EQ(shown.multi, d.multi);
    EXPECT_EQ(shown.joiner, d.joiner);
    EXPECT_EQ(shown.shortNames, d.shortNames);

    // What the user sets is what the merge step's builder gets.
    tick(form->CheckBox42);
    tick(form->CheckBox84);
    form->ComboBox12->setCurrentIndex(1);
    addWord("100%棉");
    addWord("O'Brien");
    // The snapshot holds the words as well as the options; they arrive in the order added, with
    // the % and the quote unchanged.
    const vt::orderlist::ContentsOptions o = form->TakeContentsSnapshot().options;
    EXPECT_TRUE(o.code);
    EXPECT_TRUE(o.shortNames);
    EXPECT_EQ(o.joiner, 1);
    EXPECT_EQ(o.filterWords, (QStringList{"100%棉", "O'Brien"}));
}

// Index 2 of ComboBox12 is 品名加等 and index 0 is 换行; CheckBox45 is 多项. The first half relies on 多项
// being ticked when the page opens.
TEST_F(SettingsPage, SeparatorRulesOfTheFormatBoxes)
{
    // 品名加等 with 多项: ticking 规格属性, 商家编码 or *数量 goes back to 换行.
    for (QCheckBox* box : {form->CheckBox41, form->CheckBox42, form->CheckBox43}) {
        SCOPED_TRACE(box->text().toStdString());
        box->setChecked(false);
        form->ComboBox12->setCurrentIndex(2);
        tick(box);
        EXPECT_EQ(form->ComboBox12->currentIndex(), 0);
        // Clearing it does not switch back.
        form->ComboBox12->setCurrentIndex(2);
        // 多项 goes off before the second press, which unticks the box, so index 2 has to survive.
        form->CheckBox45->setChecked(false);
        tick(box);
        EXPECT_EQ(form->ComboBox12->currentIndex(), 2);
        form->CheckBox45->setChecked(true);
    }
    // Ticking 多项 with 品名加等 leaves only 品名.
    form->CheckBox45->setChecked(false);
    form->ComboBox12->setCurrentIndex(2);
    form->CheckBox40->setChecked(false);
    for (QCheckBox* b : {form->CheckBox41, form->CheckBox42, form->CheckBox43})
        b->setChecked(true);
    // Chosen again because ticking the boxes above may have moved the index; the press on 多项 must
    // start from 品名加等.
    form->ComboBox12->setCurrentIndex(2);
    tick(form->CheckBox45);
    EXPECT_TRUE(form->CheckBox40->isChecked());
    EXPECT_FALSE(form->CheckBox41->isChecked());
    EXPECT_FALSE(form->CheckBox42->isChecked());
    EXPECT_FALSE(form->CheckBox43->isChecked());
    EXPECT_EQ(form->ComboBox12->currentIndex(), 2);
}

TEST_F(SettingsPage, EachControlRaisesItsFlags)
{
    struct Case {
        const char* what;
        std::function<void(TForm1*)> act;
        int options;
        int words;
    };
    // options and words are the flag values after one action. Deleting raises both flags even
    // though the list is empty at that point, while adding raises just the words flag. CheckBox40
    // starts ticked, so setChecked(true) changes nothing and Qt sends no toggled signal.
    const Case cases[] = {
        {"品名", [this](TForm1* f) { tick(f->CheckBox40); }, 1, 0},
        {"规格属性", [this](TForm1* f) { tick(f->CheckBox41); }, 1, 0},
        {"商家编码", [this](TForm1* f) { tick(f->CheckBox42); }, 1, 0},
        {"*数量", [this](TForm1* f) { tick(f->CheckBox43); }, 1, 0},
        {"序号", [this](TForm1* f) { tick(f->CheckBox44); }, 1, 0},
        {"多项", [this](TForm1* f) { tick(f->CheckBox45); }, 1, 0},
        {"使用简称", [this](TForm1* f) { tick(f->CheckBox84); }, 1, 0},
        {"separator picked", [](TForm1* f) { vt::test::pickFromList(f->ComboBox12, 1); }, 1, 0},
        {"word added", [this](TForm1* f) { pressOnPage(f->SpeedButton27); }, 0, 1},
        {"word deleted", [this](TForm1* f) { pressOnPage(f->SpeedButton28); }, 1, 1},
        {"ticked to the same state", [](TForm1* f) { f->CheckBox40->setChecked(true); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window per case starts both flags at 0, so no case inherits a flag from the one
        // before.
        ASSERT_NO_FATAL_FAILURE(openPage());
        c.act(form);
        EXPECT_EQ(form->ContentsOptionsChanged, c.options);
        EXPECT_EQ(form->FilterWordsChanged, c.words);
    }
}

TEST_F(SettingsPage, FilterWordsAddDeleteAndPick)
{
    addWord("颜色分类：");
    EXPECT_EQ(form->Edit15->text(), "颜色分类:"); // written back with an ASCII colon
    addWord("5'--");
    addWord(""); // nothing is validated
    addWord("5'--");
    // The empty word and the second 5'-- both count: the list drops neither blanks nor duplicates.
    ASSERT_EQ(form->ListBox2->count(), 4);
    EXPECT_EQ(form->ListBox2->item(0)->text(), "颜色分类:");

    // Deleting with no word selected removes nothing.
    form->ListBox2->clearSelection();
    pressOnPage(form->SpeedButton28);
    EXPECT_EQ(form->ListBox2->count(), 4);

    // A clicked word goes into the box; 删除 removes exactly that one.
    QListWidgetItem* second = form->ListBox2->item(1);
    pressOnPage(form->ListBox2->viewport(), form->ListBox2->visualItemRect(second).center());
    EXPECT_EQ(form->Edit15->text(), "5'--");
    pressOnPage(form->SpeedButton28);
    // Deletion goes by row and not by text: of 颜色分类:, 5'--, the empty word and 5'--, row 1 goes
    // and the equal word at the end stays.
    ASSERT_EQ(form->ListBox2->count(), 3);
    EXPECT_EQ(form->ListBox2->item(1)->text(), "");
    EXPECT_EQ(form->ListBox2->item(2)->text(), "5'--");
}

TEST_F(SettingsPage, ExitWritesOnlyTheChangedGroups)
{
    // Nothing changed: no contents keys.
    form->WriteExitSettings();
    EXPECT_FALSE(ini().valueExists("secna", "item1"));
    EXPECT_FALSE(ini().sectionExists("secl2"));

    // A longer earlier list: its keys past the new count stay, the count says where to stop.
    {
        vt::text::IniFile i = ini();
        vt::orderlist::writeList(i, "secl2", {"a", "b", "c"});
    }
    addWord("100%棉");
    form->WriteExitSettings();
    // One word was written over a list of three, so item0 is new and item2 still holds c; a reader
    // has to stop at count.
    EXPECT_EQ(ini().readInteger("secl2", "count", -1), 1);
    EXPECT_EQ(ini().readString("secl2", "item0"), "100%棉");
    EXPECT_EQ(ini().readString("secl2", "item2"), "c");
    EXPECT_FALSE(ini().valueExists("secna", "item1")); // adding a word is no format change

    // CheckBox40 starts ticked, so this press clears it, while the next two boxes start clear and
    // become ticked.
    tick(form->CheckBox40);
    tick(form->CheckBox42);
    tick(form->CheckBox84);
    form->ComboBox12->setCurrentIndex(1);
    // The flag is lowered by hand and the list emptied, so a word list written by mistake would
    // show up as count 0 in place of 1.
    form->FilterWordsChanged = 0;
    form->ListBox2->clear();
    form->WriteExitSettings();
    const char* expected[] = {"0", "1", "1", "1", "0", "1", "1", "1"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ini().readString("secna", QStringLiteral("item%1").arg(i + 1)), expected[i]) << i + 1;
    EXPECT_EQ(ini().readInteger("secl2", "count", -1), 1); // words unchanged: not written

    // What was written reads back as the options shown.
    const vt::orderlist::ContentsOptions back = vt::orderlist::readContentsOptions(ini());
    EXPECT_FALSE(back.title);
    EXPECT_TRUE(back.code);
    EXPECT_TRUE(back.shortNames);
    EXPECT_EQ(back.joiner, 1);
}

// The radio index and DownloadMode differ by one: index 0, 1 and 2 give mode -1, 0 and 1. With the
// older base an interface choice falls back to index 0 and DownloadMode is left as it was.
TEST_F(SettingsPage, DownloadModeNeedsTheNewerBase)
{
    struct Case {
        const char* what;
        bool newer;
        bool shown; // pressed on the shown page; else set from code as start-up does
        int click;
        int shownIndex;
        int mode; // DownloadMode after the click
        bool message;
        const char* caption;
        const char* hint;
    };
    // Mode 7 is the marker set before the press, so seeing it afterwards means the handler did not
    // write the mode. A refused choice still sets the caption to 下载 but leaves the hint; 极速接口 on
    // the newer base touches neither.
    const Case cases[] = {
        {"newer, 普通接口", true, true, 1, 1, 0, false, "下载", "订单同步下载"},
        {"newer, 极速接口 leaves caption and hint", true, true, 2, 2, 1, false, "刷新", "订单同步刷新"},
        {"newer, 普通抓取", true, true, 0, 0, -1, false, "下载", "订单同步下载"},
        {"older, 极速接口 refused on a shown window", false, true, 2, 0, 7, true, "下载", "订单同步刷新"},
        {"older, 普通接口 at start-up: no message", false, false, 1, 0, 7, false, "下载", "订单同步刷新"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.shown)
            ASSERT_NO_FATAL_FAILURE(openPage());
        else
            openWindow();
        useNewerBase(c.newer);
        form->DownloadMode = 7;
        form->SpeedButton10->setText("刷新");
        form->SpeedButton10->setToolTip("订单同步刷新");
        // Index 0 has to be left first, or pressing it would be no change. Moving to index 2 runs
        // the handler, which is why the mode, caption and hint are set again below.
        if (c.click == 0)
            form->RadioGroup1->setItemIndex(2); // start from another mode
        form->DownloadMode = 7;
        form->SpeedButton10->setText("刷新");
        form->SpeedButton10->setToolTip("订单同步刷新");
        vt::ui::Script script;
        if (c.shown)
            tick(form->RadioGroup1->button(c.click));
        else
            form->RadioGroup1->setItemIndex(c.click);
        EXPECT_EQ(form->RadioGroup1->itemIndex(), c.shownIndex);
        EXPECT_EQ(form->RadioGroup1->property("ItemIndex").toInt(), c.shownIndex);
        EXPECT_EQ(form->DownloadMode, c.mode);
        EXPECT_EQ(script.texts(), c.message ? QStringList{"用接口下载订单需使用新接口获取授权！"} : QStringList{});
        EXPECT_EQ(form->SpeedButton10->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(form->SpeedButton10->toolTip(), QString::fromUtf8(c.hint));
    }
}

TEST_F(SettingsPage, DownloadModeIsStoredAtExitAndReadByIndexProperty)
{
    // Without the newer base, index 2 would be refused and fall back to 0.
    useNewerBase(true);
    form->RadioGroup1->setProperty("ItemIndex", 2); // as the template window loads it
    EXPECT_EQ(form->DownloadMode, 1);
    form->WriteExitSettings();
    // The file holds the index plus one: index 2 is stored as 3, although DownloadMode is 1.
    EXPECT_EQ(ini().readInteger("secna", "radiog", -1), 3);
}

TEST_F(SettingsPage, KeepDaysArrowsStayWithinOneToNinetyNine)
{
    struct Case {
        const char* before;
        bool up;
        const char* after;
    };
    // The results follow from bringing the number into 1 to 99, stepping it, then limiting it
    // again. 150 down: 99, then 98. 150 up: 99, 100, back to 99. 0 down: 1, 0, back to 1. -5 up:
    // 1, then 2. Empty text steps up to 2 as well, so it counts as the lowest value.
    const Case cases[] = {
        {"9", true, "10"}, {"10", false, "9"}, {"99", true, "99"}, {"1", false, "1"}, {"98", true, "99"},
        {"2", false, "1"}, {"150", true, "99"}, {"150", false, "98"}, {"0", false, "1"}, {"-5", true, "2"},
        {"", true, "2"},
    };
    auto* up = form->UpDown1->findChild<QToolButton*>("UpDown1Up");
    auto* down = form->UpDown1->findChild<QToolButton*>("UpDown1Down");
    ASSERT_TRUE(up && down);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.up ? " up" : " down"));
        form->Edit20->setText(c.before);
        pressOnPage(c.up ? up : down);
        EXPECT_EQ(form->Edit20->text(), c.after);
    }
}

TEST_F(SettingsPage, KeepDaysFromTheFileAreBroughtIntoRange)
{
    // 0 is below the range and 250 above it, so they show as 1 and 99; 14 passes unchanged.
    for (const auto& [stored, shown] : {std::pair{0, "1"}, std::pair{250, "99"}, std::pair{14, "14"}}) {
        ini().writeInteger("secm", "days", stored);
        openWindow();
        form->ReadStartupSettings();
        EXPECT_EQ(form->Edit20->text(), shown) << stored;
    }
}

TEST_F(SettingsPage, ShipPromptOptionIsStoredAndMirrored)
{
    tick(form->CheckBox48);
    EXPECT_EQ(ini().readInteger("pacid", "f1ck48", -1), 1);

    // Once the ship prompt exists, its 以后不再提示 shows the opposite.
    form->f29ck1 = 0;
    Form29 = new TForm29(form);
    Form29->FormCreate();
    ASSERT_EQ(form->ShipPromptLinked, 1);
    ASSERT_FALSE(Form29->CheckBox1->isChecked());
    QList<int> armedSeen;
    // Records ShipOptionLinked at the moment the prompt's box toggles. It has to be 0 while
    // CheckBox48 drives the box, which keeps the mirrored change from travelling back to
    // CheckBox48.
    QObject::connect(Form29->CheckBox1, &QCheckBox::toggled, Form29, [&] { armedSeen << Form29->ShipOptionLinked; });
    tick(form->CheckBox48); // unticked
    EXPECT_EQ(ini().readInteger("pacid", "f1ck48", -1), 0);
    EXPECT_TRUE(Form29->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox48->isChecked()); // the prompt's box does not set CheckBox48 back
    tick(form->CheckBox48); // ticked
    EXPECT_FALSE(Form29->CheckBox1->isChecked());
    EXPECT_TRUE(form->CheckBox48->isChecked());
    // Two presses gave two toggles, so the mirroring caused no extra ones, and both ran with the
    // link lowered; it is 1 again afterwards.
    EXPECT_EQ(armedSeen, (QList<int>{0, 0}));
    EXPECT_EQ(Form29->ShipOptionLinked, 1);
    // The prompt's own handler stored its box each time.
    EXPECT_EQ(ini().readInteger("pacid", "f29ck1", -1), 0);
    delete Form29;
}

TEST_F(SettingsPage, HelpPanelOpensAndCloses)
{
    EXPECT_FALSE(form->Panel56->isVisibleTo(form->TabSheet3));
    pressOnPage(form->SpeedButton39);
    EXPECT_TRUE(form->Panel56->isVisibleTo(form->TabSheet3));
    const int ppi = vt::ui::screenPpi();
    // The position is designed for 96 ppi and scaled by integer arithmetic: (8, 336) at 96, (12,
    // 504) at 144.
    EXPECT_EQ(form->Panel56->pos(), QPoint(ppi * 8 / 96, ppi * 336 / 96));
    // The shown text can carry joiners that keep words whole, so they are stripped before
    // comparing.
    EXPECT_TRUE(vt::ui::withoutJoiners(form->RichEdit1->toPlainText()).startsWith("　　快递单打印后可在已打印中查看"));
    pressOnPage(form->Button1);
    EXPECT_FALSE(form->Panel56->isVisibleTo(form->TabSheet3));
}

// The help is one paragraph that the panel wraps between words, at its own width and narrower:
// no line ends inside a word.
TEST_F(SettingsPage, HelpTextWrapsBetweenWords)
{
    pressOnPage(form->SpeedButton39);
    ASSERT_TRUE(form->Panel56->isVisibleTo(form->TabSheet3));
    EXPECT_FALSE(form->RichEdit1->toPlainText().contains('\n'));
    const QStringList words = {"再次", "7天", "打印记录", "历史订单", "起止日期", "保留天数", "快递单", "最新订单",
                               "基础设置", "开始", "计算的", "处理", "速度", "数据库", "查看", "清除", "查询"};
    const QSize size = form->Panel56->size();
    // A panel 600 wide would be tried at 600, 500 and 400, which moves the line ends to other
    // places in the text.
    for (const int width : {size.width(), size.width() * 5 / 6, size.width() * 2 / 3}) {
        SCOPED_TRACE(width);
        form->Panel56->resize(width, size.height() * 2);
        QApplication::processEvents();
        QStringList lines;
        for (QTextBlock b = form->RichEdit1->document()->begin(); b.isValid(); b = b.next())
            for (int i = 0; i < b.layout()->lineCount(); ++i) {
                const QTextLine line = b.layout()->lineAt(i);
                lines << vt::ui::withoutJoiners(b.text().mid(line.textStart(), line.textLength())).trimmed();
            }
        // With too few lines there would be hardly a line end to test, and the loop below could
        // pass without showing anything.
        ASSERT_GE(lines.size(), 4) << lines.join('|').toStdString();
        // Tries each split of each word across neighbouring lines: for 打印记录 these are 打 / 印记录, 打印
        // / 记录 and 打印记 / 录. A line ending with the left part followed by one starting with the
        // right part is a cut word.
        for (int i = 0; i + 1 < lines.size(); ++i)
            for (const QString& w : words)
                for (int k = 1; k < w.size(); ++k)
                    EXPECT_FALSE(lines[i].endsWith(w.left(k)) && lines[i + 1].startsWith(w.mid(k)))
                        << w.toStdString() << " cut: " << lines[i].toStdString() << " / " << lines[i + 1].toStdString();
    }
    form->Panel56->resize(size);
}

// The page at 1024x768; VT_WRITE_DOCS writes docs/settings-page.png.
TEST_F(SettingsPage, Picture)
{
    addWord("颜色分类:");
    addWord("尺码:");
    for (const char* name : {"100%棉 纯色圆领短袖T恤 男女同款 夏季宽松打底衫", "O'Brien 渔夫帽 防晒 户外"}) {
        pressOnPage(form->SpeedButton64);
        // The button appends a row, so the new item is the last one and its name goes into column
        // 0.
        form->DBGridEh2->item(form->DBGridEh2->rowCount() - 1, 0)->setText(QString::fromUtf8(name));
    }
    form->DBGridEh2->item(0, 1)->setText("T恤");
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    // The page itself fits a 1024x768 screen.
    EXPECT_LE(form->TabSheet3->minimumSizeHint().width(), 1000);
    EXPECT_LE(form->TabSheet3->minimumSizeHint().height(), 700);
    form->resize(1024, 768);
    form->show();
    QCoreApplication::processEvents();
    // Every control of the page is inside the window.
    for (QWidget* w : {static_cast<QWidget*>(form->CheckBox44), static_cast<QWidget*>(form->SpeedButton28),
                       static_cast<QWidget*>(form->RadioGroup1), static_cast<QWidget*>(form->SpeedButton39),
                       static_cast<QWidget*>(form->Edit21), static_cast<QWidget*>(form->CheckBox49)}) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        // The page scrolls: each control can be brought into the window.
        if (auto* scroll = form->findChild<QScrollArea*>("SettingsScroll"))
            scroll->ensureWidgetVisible(w);
        EXPECT_TRUE(form->rect().contains(w->mapTo(form, w->rect().bottomRight()))) << w->objectName().toStdString();
    }
    const QImage shot = form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // An ordinary run leaves the docs folder alone; the picture is saved just when VT_WRITE_DOCS
    // is set to a non-empty value.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/settings-page.png"));
    }
}

} // namespace

// The navigation bar, the extension page with its feedback form, the help page and notices.
#include "app/NavigationSlice.h"
#include "transfer/FileWork.h"
#include "app/TForm1.h"
#include "app/TForm17.h"
#include "orderlist/TForm3.h"
#include "orderlist/Rights.h"
#include "orderlist/Settings.h"
#include "platform/browser/Browser.h"
#include "platform/net/HttpClient.h"
#include "platform/os/Archive.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/TextBoxes.h"
#include "platform/ui/WindowFit.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives null when the window is not a TForm1; SelectPageItem checks for that before it turns the
// page.
TForm1* mainForm(QMainWindow* w) { return qobject_cast<TForm1*>(w); }

const QColor kBarColour(38, 104, 178);
// Rows 28 and 29, just under rows 0 to 27 where itemPicture puts the text, so drawing or erasing
// the highlight leaves the letters alone. It ends at column 124, inside the 136-pixel width of the
// page items.
const QRect kHighlight(51, 28, 74, 2);
const QRect kDot(29, 2, 6, 6);
// A patch of bare bar colour as large as kDot: columns 1 to 6, while the white mark starts at
// column 8. RemoveNoticeDot lays it over the dot at columns 29 to 34, so a change to the mark or
// the dot must keep both rectangles fitting.
const QRect kPlain(1, 2, 6, 6);

// A bar item's picture: its text in white on the bar colour.
QPixmap itemPicture(const QString& text, int width)
{
    QImage img(width, 35, QImage::Format_RGB32);
    img.fill(kBarColour);
    QPainter p(&img);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, width, 28), Qt::AlignCenter, text);
    return QPixmap::fromImage(img);
}

// The 公告 picture: a bell-like mark and the red dot at its top right.
QPixmap noticePicture()
{
    QImage img(36, 35, QImage::Format_RGB32);
    img.fill(kBarColour);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 9, 14, 15), 6, 6);
    p.drawRect(QRectF(8, 20, 18, 4));
    p.drawEllipse(QRectF(15, 24, 4, 4));
    p.setBrush(QColor(230, 20, 20));
    // Half a pixel less to the right and below keeps the smoothed edge within kDot, so a patch of
    // kDot's size covers the whole dot.
    p.drawEllipse(QRectF(kDot).adjusted(0, 0, -0.5, -0.5));
    return QPixmap::fromImage(img);
}

// The source patch is a copy of its own, taken before the painter opens, so both labels may be the
// same one, as in RemoveNoticeDot.
void copyRect(QLabel* to, const QLabel* from, const QRect& fromRect, const QPoint& at)
{
    QImage img = to->pixmap().toImage();
    const QImage src = from->pixmap().toImage().copy(fromRect);
    QPainter p(&img);
    p.drawImage(at, src);
    p.end();
    to->setPixmap(QPixmap::fromImage(img));
}

// Runs a callback on a resize or a double click of the watched widget.
class EventHook : public QObject {
public:
    EventHook(QObject* parent, QEvent::Type type, std::function<void()> f) : QObject(parent), type_(type), f_(std::move(f)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == type_)
            f_();
        // The base class returns false, so the watched widget still handles the event after the
        // callback has run.
        return QObject::eventFilter(o, e);
    }

private:
    QEvent::Type type_;
    std::function<void()> f_;
};

const char* const kOwnerText = "Vantrel 开发组";

} // namespace

void NavigationSlice::BuildNavigation(QWidget* extensionPage, QWidget* helpPage)
{
    QObject* ctx = MainWindow;

    // The bar above the page control.
    NavigationBar = new QWidget;
    NavigationBar->setObjectName("NavigationBar");
    NavigationBar->setAutoFillBackground(true);
    QPalette pal = NavigationBar->palette();
    pal.setColor(QPalette::Window, kBarColour);
    NavigationBar->setPalette(pal);
    auto* bar = new QHBoxLayout(NavigationBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    // Each row holds the addresses of the member pointers, so the loop below can fill in the
    // members themselves. The order of the rows is the order on the bar.
    struct Item { QLabel** image; QToolButton** button; const char* imageName; const char* buttonName; const char* text; };
    const Item items[] = {
        {&Image1, &SpeedButton1, "Image1", "SpeedButton1", "订单处理"},
        {&Image2, &SpeedButton2, "Image2", "SpeedButton2", "基础设置"},
        {&Image3, &SpeedButton3, "Image3", "SpeedButton3", "打印记录"},
        {&Image4, &SpeedButton44, "Image4", "SpeedButton44", "数据统计"},
        {&Image5, &SpeedButton21, "Image5", "SpeedButton21", "功能扩展"},
        {&Image6, &SpeedButton26, "Image6", "SpeedButton26", "帮 助"},
        {&Image7, &SpeedButton56, "Image7", "SpeedButton56", "公告"},
    };
    for (const Item& it : items) {
        const bool notice = it.image == &Image7;
        const int width = notice ? 36 : 136;
        // The holder has no layout: picture and button share one rectangle, and the button,
        // created second, lies on top and takes the clicks.
        auto* holder = new QWidget;
        holder->setFixedSize(width, 35);
        *it.image = new QLabel(holder);
        (*it.image)->setObjectName(QString::fromLatin1(it.imageName));
        (*it.image)->setPixmap(notice ? noticePicture() : itemPicture(QString::fromUtf8(it.text), width));
        (*it.image)->setGeometry(0, 0, width, 35);
        *it.button = new QToolButton(holder);
        (*it.button)->setObjectName(QString::fromLatin1(it.buttonName));
        (*it.button)->setToolTip(QString::fromUtf8(it.text));
        (*it.button)->setAutoRaise(true);
        (*it.button)->setStyleSheet("QToolButton { background: transparent; border: none; }");
        (*it.button)->setCursor(Qt::PointingHandCursor);
        (*it.button)->setGeometry(0, 0, width, 35);
        // The stretch before the last item pushes it to the right end. The fixed items need 6 x
        // 136 + 36 = 852 pixels; the stretch takes what is left.
        if (notice)
            bar->addStretch(1);
        bar->addWidget(holder);
    }
    // 订单处理 starts selected, with its highlight drawn.
    SelectPageItem(SpeedButton1, 0);

    // The bar goes above the page control.
    QWidget* pages = MainWindow->takeCentralWidget();
    // The page control was taken out first because setCentralWidget deletes a central widget that
    // is still installed. Adding it to the new column gives it a parent again.
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(NavigationBar);
    column->addWidget(pages, 1);
    MainWindow->setCentralWidget(central);

    // The main window is the context object of these connections, so they end with it and no click
    // reaches the captured slice afterwards.
    QObject::connect(SpeedButton1, &QToolButton::clicked, ctx, [this] { SpeedButton1Click(); });
    QObject::connect(SpeedButton2, &QToolButton::clicked, ctx, [this] { SpeedButton2Click(); });
    QObject::connect(SpeedButton3, &QToolButton::clicked, ctx, [this] { SpeedButton3Click(); });
    QObject::connect(SpeedButton44, &QToolButton::clicked, ctx, [this] { SpeedButton44Click(); });
    QObject::connect(SpeedButton21, &QToolButton::clicked, ctx, [this] { SpeedButton21Click(); });
    QObject::connect(SpeedButton26, &QToolButton::clicked, ctx, [this] { SpeedButton26Click(); });
    QObject::connect(SpeedButton56, &QToolButton::clicked, ctx, [this] { SpeedButton56Click(); });

    // Extension page: the menu column and the feedback panel. Buttons other commands put in the
    // page's layout before it was built (数据备份, 数据恢复) join the menu column.
    QList<QAbstractButton*> earlier;
    if (QLayout* old = extensionPage->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                if (auto* b = qobject_cast<QAbstractButton*>(w))
                    earlier << b;
                w->hide();
            }
            // Deleting a layout item leaves its widget alive, so the buttons gathered in `earlier`
            // can be added to the new menu column.
            delete item;
        }
        // A widget can have only one layout; the old one must be gone before the QHBoxLayout below
        // is given to the page.
        delete old;
    }
    auto* ext = new QHBoxLayout(extensionPage);
    auto* menuBox = new QFrame;
    menuBox->setObjectName("ExtensionMenuPanel");
    menuBox->setFrameShape(QFrame::StyledPanel);
    menuBox->setFixedWidth(vt::ui::scaled(160));
    ExtensionMenu = new QVBoxLayout(menuBox);
    VersionLabel = new QLabel;
    VersionLabel->setObjectName("VersionLabel");
    VersionLabel->setAlignment(Qt::AlignCenter);
    SpeedButton35 = new QPushButton(QStringLiteral("软件升级"));
    SpeedButton35->setObjectName("SpeedButton35");
    SpeedButton36 = new QPushButton(QStringLiteral("意见建议"));
    SpeedButton36->setObjectName("SpeedButton36");
    ExtensionMenu->addWidget(VersionLabel);
    ExtensionMenu->addWidget(SpeedButton35);
    ExtensionMenu->addWidget(SpeedButton36);
    for (QAbstractButton* b : earlier) {
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        ExtensionMenu->addWidget(b);
    }
    ExtensionMenu->addStretch(1);
    ext->addWidget(menuBox);

    Panel38 = new QFrame(extensionPage);
    Panel38->setObjectName("Panel38");
    // No layout manages this form inside Panel38: its size is set here, and CentreFeedbackForm
    // sets its x.
    Panel35 = new QFrame(Panel38);
    Panel35->setObjectName("Panel35");
    Panel35->resize(vt::ui::scaled(529), vt::ui::scaled(481));
    // The panel is never narrower or lower than the form it centres.
    Panel38->setMinimumSize(Panel35->size());
    auto* form = new QVBoxLayout(Panel35);
    form->addWidget(new QLabel(QStringLiteral("如有问题，除联系客服外，也可在此留言。您的意见和建议，包括现有功能完善和其它功")));
    form->addWidget(new QLabel(QStringLiteral("能的增加等内容提交后，开发人员会得到短信提醒。这里的每一条留言我们都会认真对待。")));
    Memo1 = new vt::ui::PlainTextBox;
    Memo1->setObjectName("Memo1");
    Memo1->setFixedSize(vt::ui::scaled(499), vt::ui::scaled(249));
    form->addWidget(Memo1);
    auto* contact = new QHBoxLayout;
    contact->addWidget(new QLabel(QStringLiteral("联系方式：")));
    Edit18 = new QLineEdit;
    Edit18->setObjectName("Edit18");
    contact->addWidget(Edit18, 1);
    SpeedButton42 = new QPushButton(QStringLiteral("提交"));
    SpeedButton42->setObjectName("SpeedButton42");
    contact->addWidget(SpeedButton42);
    form->addLayout(contact);
    form->addStretch(1);
    // The owner line sits at the form's bottom; 意见建议 centres it under the text box.
    Label37 = new QLabel(QString::fromUtf8(kOwnerText), Panel35);
    Label37->setObjectName("Label37");
    Label37->setStyleSheet("color: #a0a0a0;");
    // The label is outside the form's layout, so it must take its own size before its height is
    // used. Unscaled and with a label 16 high, the next line gives y = 481 - 16 - 8 = 457.
    Label37->adjustSize();
    Label37->move(vt::ui::scaled(15), Panel35->height() - Label37->height() - vt::ui::scaled(8));
    Panel38->hide();
    ext->addWidget(Panel38, 1);
    // Filler and feedback panel have the same stretch. A hidden widget takes no room in a layout,
    // so whichever of the two is shown gets the full width beside the menu.
    auto* rightFill = new QWidget;
    rightFill->setObjectName("ExtensionRight");
    ext->addWidget(rightFill, 1);
    // The empty right side gives way to the feedback panel.
    Panel38->installEventFilter(new EventHook(Panel38, QEvent::Show, [rightFill] { rightFill->hide(); }));
    Panel38->installEventFilter(new EventHook(Panel38, QEvent::Hide, [rightFill] { rightFill->show(); }));
    // A resize event arrives when the new size is already set, so CentreFeedbackForm reads the new
    // width.
    Panel38->installEventFilter(new EventHook(Panel38, QEvent::Resize, [this] { CentreFeedbackForm(); }));

    QObject::connect(SpeedButton35, &QPushButton::clicked, ctx, [this] { SpeedButton35Click(); });
    QObject::connect(SpeedButton36, &QPushButton::clicked, ctx, [this] { SpeedButton36Click(); });
    QObject::connect(SpeedButton42, &QPushButton::clicked, ctx, [this] { SpeedButton42Click(); });

    // Help page: the browser fills it above a 21-pixel footer.
    auto* help = new QVBoxLayout(helpPage);
    help->setContentsMargins(0, 0, 0, 0);
    help->setSpacing(0);
    // Holds the browser's place. ShowHelpPage deletes item 0 of the layout and inserts the browser
    // there, so this stretch must stay the first item.
    help->addStretch(1);
    auto* footer = new QWidget;
    footer->setFixedHeight(vt::ui::scaled(21));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(4, 0, 4, 0);
    Label39 = new QLabel(QStringLiteral("Vantrel"));
    Label39->setObjectName("Label39");
    QFont small = Label39->font();
    small.setPointSize(8);
    Label39->setFont(small);
    footerRow->addWidget(Label39);
    footerRow->addStretch(1);
    help->addWidget(footer);
    // QLabel has no signal for a double click, hence the event hook.
    Label39->installEventFilter(new EventHook(Label39, QEvent::MouseButtonDblClick, [this] { Label39DblClick(); }));

    // SpeedButton62 is made elsewhere; it is connected only if it exists by the time this method
    // runs.
    if (SpeedButton62)
        QObject::connect(SpeedButton62, &QPushButton::clicked, ctx, [this] { SpeedButton62Click(); });
}

// Works in two passes: the first wipes the strip of the item selected before, the second paints
// the new one. The order matters: going from SpeedButton2 to SpeedButton1, the wipe copies its
// plain strip from Image1, which must not have its highlight yet.
void NavigationSlice::SelectPageItem(QToolButton* item, int page)
{
    const std::pair<QToolButton*, QLabel*> items[] = {{SpeedButton1, Image1},  {SpeedButton2, Image2},
                                                       {SpeedButton3, Image3},  {SpeedButton44, Image4},
                                                       {SpeedButton21, Image5}, {SpeedButton26, Image6}};
    for (const auto& [button, image] : items) {
        // Leaves just the previously selected item, and not even that when it is selected again.
        // On the first call nothing was selected, so nothing is wiped.
        if (button == item || button != SelectedPageItem)
            continue;
        // The plain strip comes from a picture that is not highlighted: Image1 serves for the
        // other items, and Image2 for Image1 itself.
        const QLabel* plain = button == SpeedButton1 ? Image2 : Image1;
        copyRect(image, plain, kHighlight, kHighlight.topLeft());
    }
    // Stays null when `item` is not in the table; then no item is highlighted, though the page is
    // still turned.
    if (SelectedPageItem != item)
        SelectedPageItem = nullptr;
    for (const auto& [button, image] : items) {
        if (button != item)
            continue;
        SelectedPageItem = button;
        QImage img = image->pixmap().toImage();
        QPainter p(&img);
        p.fillRect(kHighlight, Qt::white);
        p.end();
        image->setPixmap(QPixmap::fromImage(img));
    }
    if (TForm1* f = mainForm(MainWindow))
        f->PageControl1->setCurrentIndex(page);
}

void NavigationSlice::SpeedButton1Click()
{
    // Yes presses the save button and leaves the flag to its handler; No clears it here, so the
    // question is not asked again for the same change. Either way the method goes on to the goods
    // question and the page.
    if (SenderChanged > 0) {
        if (vt::ui::messageBox(QStringLiteral("寄件信息已更改，是否保存？"), QStringLiteral("提示"), vt::ui::Buttons::YesNo,
                               vt::ui::Icon::Question) == vt::ui::Yes)
            SpeedButton9->click();
        else
            SenderChanged = 0;
    }
    if (GoodsChanged > 0) {
        // Cleared before the question, so it is zero for both answers and already zero when the
        // handler of SpeedButton18 runs.
        GoodsChanged = 0;
        if (vt::ui::messageBox(QStringLiteral("库存商品信息已更改，是否保存？"), QStringLiteral("提示"), vt::ui::Buttons::YesNo,
                               vt::ui::Icon::Question) == vt::ui::Yes)
            SpeedButton18->click();
    }
    SelectPageItem(SpeedButton1, 0);
}

void NavigationSlice::SpeedButton2Click()
{
    // Without the right nothing moves: highlight and page stay as they were.
    if (!vt::orderlist::checkRight(vt::orderlist::Right::sysedit))
        return;
    // An empty grid stands for a list not opened yet, so a list that has no rows is opened again
    // on each visit.
    if (DBGridEh2->rowCount() == 0)
        OpenGoodsList();
    SelectPageItem(SpeedButton2, 2);
    // Cleared last, so a change counted while the list was opened or the page turned does not make
    // SpeedButton1Click ask about saving.
    GoodsChanged = 0;
}

// Page numbers follow the page control, not the bar: the items from left to right open pages 0, 2,
// 1, 3, 4 and 5.
void NavigationSlice::SpeedButton3Click() { SelectPageItem(SpeedButton3, 1); }

void NavigationSlice::SpeedButton44Click()
{
    SelectPageItem(SpeedButton44, 3);
    // Runs after the page has been turned, so the command starts with its page selected.
    StatisticsCommand();
}

void NavigationSlice::SpeedButton21Click()
{
    // The table is read only when it is open and has a row. An empty name or admin leaves the
    // contact field as it is; another name replaces its text on each visit to the page.
    const QString nick = ADOTable1.active() && !ADOTable1.isEmpty() ? ADOTable1.asString("用户名") : QString();
    if (!nick.isEmpty() && nick != QStringLiteral("admin"))
        Edit18->setText(nick);
    if (Form3)
        VersionLabel->setText(QStringLiteral("版本：") + Form3->ProgramVersion);
    SelectPageItem(SpeedButton21, 4);
}

QString NavigationSlice::MakerHost() const
{
    QString host = vt::text::IniFile(vt::orderlist::settingsPath(ProgramFolder))
                       .readString(QStringLiteral("login"), QStringLiteral("host"), QStringLiteral("http://www.vantrel.com/"))
                       .trimmed();
    // Callers append paths such as help/help.zip directly. The value is trimmed before this test,
    // so "abc " becomes "abc/" and "abc/ " gets no second slash.
    if (!host.endsWith(QLatin1Char('/')))
        host += QLatin1Char('/');
    return host;
}

namespace {

void saveWhole(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and puts it in place on commit. A short write or failed
    // commit throws and leaves a file already at `path` as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error(QStringLiteral("无法写入文件 %1").arg(path).toStdString());
}

vt::net::HttpSettings helpHttpSettings()
{
    vt::net::HttpSettings s;
    s.connectTimeoutMs = 10000;
    s.timeoutMs = 60000;       // one help file
    s.stallTimeoutMs = 15000;  // no byte for this long: the host is gone
    return s;
}

// How fetching the help files ended: the failure's text (empty when all came), and whether the
// network was the cause.
struct HelpFetch {
    QString failure;
    // True for one case only, a request that failed with no answer from the host; FetchHelpFiles
    // then shows no error box.
    bool network = false;
};

// Fetches help.html and the demo pages not there yet. An empty reply is no help page: nothing is
// stored for it.
HelpFetch fetchHelp(const vt::net::HttpClient& client, const QString& host, const QString& folder)
{
    // Runs on the worker thread and touches no widget: HTTP and standard exceptions become the
    // returned HelpFetch, which FetchHelpFiles shows later.
    try {
        // Despite its name on the host, this reply is not unpacked: its bytes are stored as
        // help.html just as they come.
        const QByteArray page = client.get(host + QStringLiteral("help/help.zip"));
        if (page.trimmed().isEmpty())
            return {QStringLiteral("服务器返回的帮助文件是空的，请稍后再试。")};
        saveWhole(folder + QStringLiteral("help.html"), page);
        // Pages already there are skipped. If demo2 fails, demo and demo1 stay, and another run
        // starts at demo2.
        for (const char* n : {"demo", "demo1", "demo2", "demo3", "demo4"}) {
            const QString name = QString::fromLatin1(n);
            if (QFile::exists(folder + name + QStringLiteral(".html")))
                continue;
            const QString archive = folder + name + QStringLiteral(".7z");
            // For demo1 the host's help/demo1.zip is stored as demo1.7z and unpacked into the same
            // folder; the test above then looks for demo1.html.
            saveWhole(archive, client.get(host + QStringLiteral("help/") + name + QStringLiteral(".zip")));
            vt::os::ExtractLimits limits;
            limits.maxMember = 64LL * 1024 * 1024;
            limits.maxTotal = 128LL * 1024 * 1024;
            // The help folder lies in the program folder, whose scratch list records the extraction.
            const vt::os::ArchiveResult r = vt::os::extractArchive(archive, folder, {}, {}, limits, nullptr,
                                                                   QDir::cleanPath(folder + QStringLiteral("..")) + u'/');
            // Thrown as a plain runtime error, so it ends in the handler for unpacking and saving,
            // not in the one for HTTP.
            if (!r.ok)
                throw std::runtime_error((name + QStringLiteral(".7z: ") + r.message).toStdString());
        }
    } catch (const vt::net::HttpError& e) {
        // Tested first, because a stopped request also arrives here as an HttpError and would
        // otherwise be told as a network failure.
        if (client.aborted())
            return {QStringLiteral("已停止")};
        // A host that answered with a failure is no missing network: its answer is the reason.
        if (e.status() != 0 || e.tooLarge())
            return {e.message()};
        // Status 0 without an oversized reply means no usable answer came. A 404, for example, has
        // left above with its own message and `network` false.
        return {QStringLiteral("无法从服务器下载帮助文件，请检查网络是否已连接，稍后再试。\n\n详细信息：") + e.message(), true};
    } catch (const std::exception& e) {
        // The downloads have their own handler, so what arrives here comes mainly from saveWhole
        // or the extraction, and the text speaks of the folder and the disk.
        return {QStringLiteral("帮助文件无法解压或保存，请确认程序文件夹可以写入、磁盘有剩余空间后再试。\n\n详细信息：")
                + QString::fromUtf8(e.what())};
    }
    return {};
}

} // namespace

bool NavigationSlice::HelpFetchRunning() const
{
    return HelpWork && HelpWork->running();
}

void NavigationSlice::FetchHelpFiles(std::function<void()> then)
{
    // One fetch at a time: a call during a running one returns at once and its `then` is not run.
    if (HelpFetchRunning())
        return;
    const QString folder = ProgramFolder + QStringLiteral("help/");
    QDir().mkpath(folder);
    if (Form3) {
        Form3->ShowBusy(QStringLiteral("文件正在更新..."));
        // The busy window's button stops the wait.
        Form3->UpdateClient.reset();
    }
    // The host is read before the work starts and captured by value, so the worker uses neither
    // the slice nor its settings.
    const QString host = MakerHost();
    auto client = std::make_shared<vt::net::HttpClient>(helpHttpSettings());
    auto failure = std::make_shared<HelpFetch>();
    if (!HelpWork)
        HelpWork = std::make_unique<vt::transfer::FileWork>();
    if (Form3) {
        // The same client is held by the window, the work and the finishing callback. Through this
        // pointer the window can reach the running request, and the shared ownership keeps the
        // client alive until all have let go.
        Form3->UpdateClient = client;
        Form3->Button1->setText(QStringLiteral("停止"));
        Form3->Button1->show();
    }
    HelpWork->start({}, [client, host, folder, failure] { *failure = fetchHelp(*client, host, folder); },
                    [failure, then, client] {
                        if (Form3) {
                            // Lets go only of this fetch's client; one that something else has put
                            // there since stays.
                            if (Form3->UpdateClient == client)
                                Form3->UpdateClient.reset();
                            Form3->Button1->hide();
                            // The feedback form and the program update use this window too, so the
                            // button's caption and the title are set back for them.
                            Form3->Button1->setText(QStringLiteral("OK"));
                            Form3->hide();
                            Form3->setWindowTitle(QStringLiteral("，请稍等..."));
                        }
                        // Without the network the help page says so itself.
                        if (!failure->failure.isEmpty() && !failure->network)
                            vt::ui::showError(QStringLiteral("帮助文件更新失败：") + failure->failure);
                        // Comes last, after the busy window is hidden and an error has been shown,
                        // so the page does not open behind either.
                        if (then)
                            then();
                    });
}

namespace {

// A page file that holds something to show: an empty or unreadable help.html is as good as none.
bool readablePage(const QString& path)
{
    QFile f(path);
    // Looks at the first 4096 bytes at most: a file holding just line breaks or blanks there
    // counts as empty, as does one that cannot be opened.
    return f.open(QIODevice::ReadOnly) && !f.read(4096).trimmed().isEmpty();
}

} // namespace

void NavigationSlice::SpeedButton26Click()
{
    // The page is turned before anything is fetched, so the help page is already selected behind
    // the busy window.
    SelectPageItem(SpeedButton26, 5);
    const QString folder = ProgramFolder + QStringLiteral("help/");
    if (!readablePage(folder + QStringLiteral("help.html"))) {
        // ShowHelpPage also runs after a failed fetch; it tests help.html again and falls back to
        // offline.html.
        FetchHelpFiles([this] { ShowHelpPage(); });
        return;
    }
    ShowHelpPage();
}

void NavigationSlice::ShowHelpPage()
{
    const QString folder = ProgramFolder + QStringLiteral("help/");
    // Until help.html has come from the maker's host, the page of the help shipped with the
    // program, which says that the rest needs the network.
    QString page = folder + QStringLiteral("help.html");
    if (!readablePage(page))
        page = folder + QStringLiteral("offline.html");
    if (!QFile::exists(page)) {
        vt::ui::showMessage(QStringLiteral("帮助内容需要联网下载，请连网后再点“帮 助”。"));
        return;
    }
    // Made once and kept; later calls only navigate, which brings the user back to the start page.
    if (!CppWebBrowser2) {
        TForm1* f = mainForm(MainWindow);
        CppWebBrowser2 = new vt::browser::BrowserView;
        CppWebBrowser2->setObjectName("CppWebBrowser2");
        auto* layout = qobject_cast<QVBoxLayout*>(f->TabSheet6->layout());
        delete layout->takeAt(0); // the stretch that held the place
        layout->insertWidget(0, CppWebBrowser2, 1);
    }
    CppWebBrowser2->navigate(QUrl::fromLocalFile(page).toString());
}

void NavigationSlice::HideFeedbackPanel() { Panel38->hide(); }

void NavigationSlice::AddExtensionCommand(QAbstractButton* command)
{
    command->setMinimumSize(0, 0);
    command->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Inserting at the index of SpeedButton36 pushes that button down, so commands keep the order
    // of the calls: A at 2 moves it to 3, then B goes in at 3. BuildNavigation must have run
    // before.
    ExtensionMenu->insertWidget(ExtensionMenu->indexOf(SpeedButton36), command);
    QObject::connect(command, &QAbstractButton::clicked, MainWindow, [this] { HideFeedbackPanel(); });
}

void NavigationSlice::CentreFeedbackForm()
{
    // With a panel 729 wide and a form 529 wide, x becomes 100. The panel's minimum size keeps the
    // result from going negative; y is left alone.
    Panel35->move((Panel38->width() - Panel35->width()) / 2, Panel35->y());
}

void NavigationSlice::SpeedButton36Click()
{
    // With the text box at x 9 and 499 wide, a label 99 wide moves to 9 + 200 = 209.
    Label37->move(Memo1->x() + (Memo1->width() - Label37->width()) / 2, Label37->y());
    Panel38->show();
    // The hook centres the form only when the panel's size changes; this call covers a panel shown
    // at the size it already had.
    CentreFeedbackForm();
}

void NavigationSlice::SpeedButton42Click()
{
    // Only a completely empty box is turned back; blanks or line breaks alone count as text.
    if (Memo1->toPlainText().isEmpty()) {
        vt::ui::showMessage(QStringLiteral("这里空空如也，请输入内容!"));
        return;
    }
    if (Edit18->text().isEmpty()) {
        vt::ui::showMessage(QStringLiteral("请输入旺旺、QQ、手机号或电子邮箱!"));
        return;
    }
    if (Form3)
        Form3->ShowBusy(QStringLiteral("正在提交..."));
    QString text = Memo1->toPlainText();
    // Line breaks are dropped without a blank in their place: "ab", a new line and "cd" are sent
    // as "abcd".
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // Form-encoded GBK, so "&", "=" and "%" arrive as typed.
    const QByteArray body = QByteArrayLiteral("val=5&username=") + vt::text::toGbk(Edit18->text()).toPercentEncoding()
        + QByteArrayLiteral("&textarea=") + vt::text::toGbk(text).toPercentEncoding();
    vt::net::HttpSettings s;
    s.connectTimeoutMs = 10000;
    s.timeoutMs = 30000;
    try {
        // The call blocks until the reply or a failure, which is why the busy window is shown
        // before it. The reply's content is not looked at: no HttpError means submitted. The text
        // stays in the form either way, so it can be sent again.
        vt::net::HttpClient(s).post(MakerHost() + QStringLiteral("notebsv.php"), body);
    } catch (const vt::net::HttpError&) {
        if (Form3)
            Form3->hide();
        vt::ui::showMessage(QStringLiteral("网络连接失败！"));
        return;
    }
    if (Form3)
        Form3->ShowResult(QStringLiteral("已提交！"));
}

void NavigationSlice::RemoveNoticeDot()
{
    // Source and target are the same picture and the patch is plain bar colour, so repeating the
    // call changes nothing.
    copyRect(Image7, Image7, kPlain, kDot.topLeft());
}

void NavigationSlice::SpeedButton56Click()
{
    RemoveNoticeDot();
    const QString newest = Form3 ? Form3->NewestVersion : QString();
    const QString own = Form3 ? Form3->ProgramVersion : QString();
    try {
        // Records the newest version as the last notice seen. A failed write is reported, but the
        // notice still opens.
        vt::orderlist::writeLastNotice(ProgramFolder, newest);
    } catch (const vt::text::IniFileError& e) {
        vt::ui::showError(e.message());
    }
    if (!Form17)
        Form17 = new TForm17;
    // Compared as text: own "120" and newest "125" open the notice for id 120, while equal
    // versions open the general page. Without Form3 both are empty and therefore equal.
    Form17->CppWebBrowser1->navigate(newest == own ? ServerBaseUrl + QStringLiteral("notice.html")
                                                   : ServerBaseUrl + QStringLiteral("notice.jsp?id=") + own);
    vt::ui::showAndFocus(Form17);
}

void NavigationSlice::Label39DblClick()
{
    // isHidden tells the label's own state, not whether it is on screen. The double click comes
    // from the help page while the label's page is out of view, so isVisible would be false here.
    if (!Label37->isHidden()) {
        Label37->hide();
    } else {
        Label37->setStyleSheet("color: black;");
        Label37->show();
    }
}

// 应用授权: the step buttons with their copy-link buttons, the carrier account boxes, the
// online application and the carrier-own confirmation.
#include "download/TForm6.h"

#include "download/DownloadSlice.h"
#include "download/BrowserSites.h"
#include "download/CarrierApplication.h"
#include "download/TForm9.h"
#include "platform/browser/Browser.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TextBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QUrl>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds the step, help and sender controls of the authorisation window and answers their clicks.
// The interface choice decides which half is live: the first two interfaces lead through three web
// pages, the other takes sender and account data. Step pages opened in the default browser set
// flags that unlock the copy-link buttons beside them. In the carrier-own road the online
// application must run first, because it stores the confirmation code that ConfirmCarrierOwn
// compares before it writes the template and shop rows. Grey text marks a hint, and that colour is
// the only record that a box holds no real input.
const QColor kHintGrey(162, 162, 162);

// The colour comparison is exact, so text that code puts into a box still coloured grey counts as
// a hint too, and callers then treat the box as empty.
bool showsHint(const QLineEdit* e)
{
    return e->palette().color(QPalette::Text) == kHintGrey;
}

// An empty hint still turns the box grey. The box then reads as having no input until clearHint
// gives it back its normal palette.
void setHint(QLineEdit* e, const QString& hint)
{
    QPalette p = e->palette();
    p.setColor(QPalette::Text, kHintGrey);
    e->setPalette(p);
    e->setText(hint);
}

// Entering a box that still shows its grey hint empties it and gives it the normal colour.
void clearHint(QLineEdit* edit)
{
    if (showsHint(edit)) {
        edit->clear();
        // A default palette drops the box's own colours, so it follows its parent and the style
        // again and showsHint turns false.
        edit->setPalette(QPalette());
    }
}

// The button has no parent yet; the layout it is added to gives it one, and with it an owner.
QToolButton* stepButton(const QString& caption, const char* name)
{
    auto* b = new QToolButton;
    b->setText(caption);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* link(const QString& caption, const char* name)
{
    // The "#" target leads nowhere: a click only emits linkActivated, which BuildStepControls
    // connects to the handler. The caption is escaped because the label reads its text as rich
    // text.
    auto* l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(caption.toHtmlEscaped()));
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return l;
}

// The addresses are loaded anew on each call, so a handler needing several keeps one copy. Without
// the download slice the load gets an empty folder.
vt::download::BrowserSites sites()
{
    return vt::download::BrowserSites::load(downloadSlice() ? downloadSlice()->ProgramFolder : QString());
}

// Shown by the three copy buttons while the flag that unlocks them is still 0.
QString copyAdvice()
{
    return QStringLiteral("请先点击左侧按钮，如果左侧按钮无法打开再复制此网址，否则无需复制！");
}

} // namespace

// Needs ComboBox1 to ComboBox3 and Edit3 to Edit6 to exist already, because the sender grid places
// them without creating them. The controls made here must in turn exist before RadioGroup3Click or
// any step handler runs.
void TForm6::BuildStepControls(QVBoxLayout* main)
{
    auto* stepsBox = new QGroupBox(QStringLiteral("授权步骤"));
    Panel11 = stepsBox;
    Panel11->setObjectName(QStringLiteral("Panel11"));
    auto* steps = new QGridLayout(Panel11);
    SpeedButton6 = stepButton(QStringLiteral("申请淘外菜鸟账号"), "SpeedButton6");
    SpeedButton7 = stepButton(QStringLiteral("获取接口授权码"), "SpeedButton7");
    SpeedButton8 = stepButton(QStringLiteral("申请开通电子面单"), "SpeedButton8");
    SpeedButton12 = stepButton(QStringLiteral("复制"), "SpeedButton12");
    SpeedButton13 = stepButton(QStringLiteral("复制"), "SpeedButton13");
    SpeedButton11 = stepButton(QStringLiteral("复制"), "SpeedButton11");
    const QString copyHint = QStringLiteral("复制链接地址");
    SpeedButton12->setToolTip(copyHint);
    SpeedButton13->setToolTip(copyHint);
    SpeedButton11->setToolTip(copyHint);
    const QString rows[] = {QStringLiteral("第一步："), QStringLiteral("第二步："), QStringLiteral("第三步：")};
    QToolButton* step[] = {SpeedButton6, SpeedButton7, SpeedButton8};
    // The three arrays run in step order, not in the order of the names: the copy button of step 3
    // is SpeedButton11. Index i must mean the same step in all of them.
    QToolButton* copy[] = {SpeedButton12, SpeedButton13, SpeedButton11};
    const QString hints[] = {
        QStringLiteral("如已有菜鸟账号可跳过此步，如有淘宝买家账号仍需重新注册，全部用菜鸟账号登录。"),
        QStringLiteral("免费获取菜鸟官方授权码后粘贴到下面进入第3步,如未成功再次获取即可，如反应慢请静等片刻"),
        QStringLiteral("如已开通，此步骤可省略，快递费用与网点协商")};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(rows[i]));
        step[i]->setMinimumSize(140, 30);
        copy[i]->setMinimumHeight(30);
        l->addWidget(step[i]);
        l->addWidget(copy[i]);
        auto* hint = new QLabel(hints[i]);
        hint->setWordWrap(true);
        l->addWidget(hint, 1);
        // With its hint hidden the row keeps its buttons beside the step's name.
        l->addStretch(0);
        steps->addWidget(row, i, 0);
        if (i == 0)
            Panel12 = row;
        if (i == 1)
            Label50 = hint;
    }
    // The shown steps stand at the top of the box, one under the other, whichever row is hidden.
    steps->setRowStretch(3, 1);
    main->addWidget(Panel11, 2);

    // Help panel: lies over the window's body while shown.
    Panel6 = new QFrame(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setFrameShape(QFrame::Box);
    Panel6->setAutoFillBackground(true);
    auto* helpLayout = new QVBoxLayout(Panel6);
    Memo1 = new vt::ui::PlainTextBox;
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral(
        "授权说明：\n"
        "1、淘宝天猫接口：淘宝、天猫店铺使用。用店铺主账号登录授权后，可下载订单、回填发货，并使用淘宝电子面单。\n"
        "2、非淘菜鸟接口：其它平台店铺或没有店铺的商家使用。先申请菜鸟账号，获取菜鸟授权码后粘贴到授权码框，"
        "再申请开通电子面单，即可使用菜鸟电子面单。\n"
        "3、快递自有接口：使用快递公司自己的电子面单系统。向快递网点索取客户编码和密码，填写寄件人信息后在线申请，"
        "收到的授权码粘贴到授权码框确定即可。\n"
        "授权码粘贴后点击确定，提示授权成功即可使用。"));
    helpLayout->addWidget(Memo1, 1);
    Label57 = link(QStringLiteral("1、点击查看淘宝天猫接口演示教程"), "Label57");
    Label58 = link(QStringLiteral("2、点击查看非淘菜鸟接口演示教程"), "Label58");
    helpLayout->addWidget(Label57);
    helpLayout->addWidget(Label58);
    Button1 = new QPushButton(QStringLiteral("关闭"));
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(Button1);
    helpLayout->addLayout(closeRow);
    // The panel is a child of the window but stands in no layout, so it keeps this size and the
    // place SpeedButton9Click gives it.
    Panel6->resize(520, 340);
    Panel6->hide();

    // Sender block of the carrier-own interface: the address, the sender and the carrier
    // account boxes of the online application.
    auto* senderBox = new QGroupBox(QStringLiteral("寄件人信息"));
    Panel9 = senderBox;
    Panel9->setObjectName(QStringLiteral("Panel9"));
    auto* sender = new QGridLayout(Panel9);
    // Columns 1, 3 and 5 hold the input boxes and share the spare width; the caption columns
    // between them stay narrow.
    sender->setColumnStretch(1, 1);
    sender->setColumnStretch(3, 1);
    sender->setColumnStretch(5, 1);
    auto label = [](const QString& text) {
        auto* l = new QLabel(text);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    Label52 = label(QStringLiteral("客户编码："));
    Edit7 = new QLineEdit;
    Edit7->setObjectName(QStringLiteral("Edit7"));
    Label53 = label(QStringLiteral("密码："));
    Edit8 = new QLineEdit;
    Edit8->setObjectName(QStringLiteral("Edit8"));
    Edit8->setEchoMode(QLineEdit::Password);
    Label54 = label(QStringLiteral("快递网点："));
    Edit9 = new QLineEdit;
    Edit9->setObjectName(QStringLiteral("Edit9"));
    Label56 = new QLabel(QStringLiteral("快递网点系统内显示的正式名称或编号"));
    SpeedButton1 = stepButton(QStringLiteral("在线申请"), "SpeedButton1");
    SpeedButton1->setMinimumSize(96, 30);
    Label55 = link(QStringLiteral("点此查看获取客户编码和密码流程"), "Label55");
    // Each caption goes to the given column and its box to the next one, over span columns. 具体地址
    // with row 1, column 0, span 5 puts its box over columns 1 to 5, the full width beside the
    // caption.
    const struct { QString caption; QWidget* field; int row; int column; int span; } fields[] = {
        {QStringLiteral("省："), ComboBox1, 0, 0, 1},
        {QStringLiteral("市："), ComboBox2, 0, 2, 1},
        {QStringLiteral("区县："), ComboBox3, 0, 4, 1},
        {QStringLiteral("具体地址："), Edit3, 1, 0, 5},
        {QStringLiteral("寄件人："), Edit4, 2, 0, 1},
        {QStringLiteral("手机："), Edit5, 2, 2, 1},
        {QStringLiteral("固话："), Edit6, 2, 4, 1},
    };
    for (const auto& f : fields) {
        sender->addWidget(label(f.caption), f.row, f.column);
        sender->addWidget(f.field, f.row, f.column + 1, 1, f.span);
    }
    // The account boxes are placed outside the table because RadioGroup3Click shows and hides
    // their captions along with them, so the caption labels must be kept as fields.
    sender->addWidget(Label52, 3, 0);
    sender->addWidget(Edit7, 3, 1);
    sender->addWidget(Label53, 3, 2);
    sender->addWidget(Edit8, 3, 3);
    sender->addWidget(Label54, 3, 4);
    sender->addWidget(Edit9, 3, 5);
    auto* apply = new QHBoxLayout;
    apply->addWidget(Label56);
    apply->addStretch(1);
    apply->addWidget(Label55);
    apply->addSpacing(16);
    apply->addWidget(SpeedButton1);
    sender->addLayout(apply, 4, 0, 1, 6);
    main->addWidget(Panel9, 2);
    // Events of these two boxes pass through the window's eventFilter first. They are the two
    // boxes that setHint colours.
    Edit7->installEventFilter(this);
    Edit9->installEventFilter(this);

    Edit1 = new QLineEdit(this);
    Edit1->hide();

    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8Click(); });
    connect(SpeedButton12, &QToolButton::clicked, this, [this] { SpeedButton12Click(); });
    connect(SpeedButton13, &QToolButton::clicked, this, [this] { SpeedButton13Click(); });
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { SpeedButton11Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Label55, &QLabel::linkActivated, this, [this] { Label55Click(); });
    connect(Label57, &QLabel::linkActivated, this, [this] { Label57Click(); });
    // Closing the help only hides the panel, so the next press of the help button shows the same
    // one again.
    connect(Button1, &QPushButton::clicked, Panel6, &QWidget::hide);
    connect(Label58, &QLabel::linkActivated, this, [this] { Label58Click(); });
}

// Lays out the window for the chosen interface and carrier. Which account boxes are visible
// afterwards is more than looks: SpeedButton1Click and ConfirmCarrierOwn read visibility to decide
// what is required and what is saved.
void TForm6::RadioGroup3Click()
{
    // The two carrier groups exclude each other. Later code asks RadioGroup4 first, so a selection
    // left there would win over the carrier just picked.
    RadioGroup4->setItemIndex(-1);
    const int mode = RadioGroup2->itemIndex();
    // Any other index, also -1 for no choice, goes on to the carrier-own layout.
    if (mode == 0 || mode == 1) {
        Panel11->show();
        Panel9->hide();
        return;
    }
    Panel11->hide();
    Panel9->show();
    // The counts passed to show must equal the lengths of these arrays: 2, 2 and 3.
    QWidget* account[] = {Label52, Edit7};
    QWidget* password[] = {Label53, Edit8};
    QWidget* branch[] = {Label54, Label56, Edit9};
    auto show = [](QWidget* const* ws, int n, bool on) {
        for (int i = 0; i < n; ++i)
            ws[i]->setVisible(on);
    };
    const int c = RadioGroup3->itemIndex();
    // These carriers, and no carrier at all, use no account data. With index 5, for example, the
    // method ends here, and ConfirmCarrierOwn later finds no visible box and asks for none.
    if (c < 0 || c == 0 || (c >= 4 && c <= 7)) {
        show(account, 2, false);
        show(password, 2, false);
        show(branch, 3, false);
        return;
    }
    // What was typed for the previous carrier must not be saved under the new one.
    Edit7->clear();
    Edit8->clear();
    Edit9->clear();
    setHint(Edit7, QString());
    setHint(Edit9, QString());
    // Per carrier: account hint, password shown, branch shown (or its hint).
    struct Boxes {
        int index;
        const char16_t* account;
        bool password;
        bool branch;
        const char16_t* branchHint;
    };
    // Row 15 shows the account box without a hint, hides the password and shows the branch box
    // with 网点编号. Indexes 1 to 3 and 8 to 22 each have a row; a further carrier needs one as well,
    // since without it the boxes keep the visibility of the previous choice.
    static const Boxes table[] = {
        {1, u"", true, false, u""},           {2, u"", true, true, u""},          {3, u"", true, true, u""},
        {8, u"大客户号,广东网点不需要", false, false, u""}, {9, u"", true, false, u""}, {10, u"", false, true, u""},
        {11, u"", true, true, u""},           {12, u"客户简称", true, true, u""}, {13, u"客户姓名", true, true, u""},
        {14, u"月结编码", false, false, u""}, {15, u"", false, true, u"网点编号"}, {16, u"账号名称", true, false, u""},
        {17, u"客户名称", true, true, u""},   {18, u"", false, false, u""},       {19, u"", true, false, u""},
        {20, u"", false, true, u"网点编号"},  {21, u"", false, true, u""},        {22, u"", true, false, u""},
    };
    for (const Boxes& b : table) {
        if (b.index != c)
            continue;
        // The account box has no column in the table because each carrier listed there shows it.
        show(account, 2, true);
        show(password, 2, b.password);
        show(branch, 3, b.branch);
        setHint(Edit7, QString::fromUtf16(b.account));
        setHint(Edit9, QString::fromUtf16(b.branchHint));
    }
    Label55->show();
}

// Picks a carrier from the group that needs no account data. With the boxes hidden, the
// application sends no request and the confirmation requires neither account nor password.
void TForm6::RadioGroup4Click()
{
    // With nothing selected here, the boxes and the other group stay as they are.
    if (RadioGroup4->itemIndex() < 0)
        return;
    // The casts give the list a single element type; labels and line edits would not deduce to one
    // otherwise.
    for (QWidget* w : {static_cast<QWidget*>(Label52), static_cast<QWidget*>(Edit7), static_cast<QWidget*>(Label53),
                       static_cast<QWidget*>(Edit8), static_cast<QWidget*>(Label54), static_cast<QWidget*>(Edit9),
                       static_cast<QWidget*>(Label56)})
        w->hide();
    RadioGroup3->setItemIndex(-1);
    Panel11->hide();
}

// Only item 0 uses the program's own window; item 1 and an empty selection both go to the default
// browser.
void TForm6::OpenStepPage(const QString& address)
{
    if (RadioGroup1->itemIndex() == 0)
        twoBrowserWindow()->OpenPage(address);
    else
        vt::browser::openOutside(address);
}

// Step 1 belongs to the gateway interface, so the platform interface (index 0) leaves at once.
void TForm6::SpeedButton6Click()
{
    if (RadioGroup2->itemIndex() == 0)
        return;
    // The sites calls with an argument get false when a page is opened from here and true when its
    // link is copied.
    const QString address = sites().logisticsRegister(false);
    if (RadioGroup1->itemIndex() == 1) {
        vt::ui::showMessage(QStringLiteral("即将打开默认浏览器，注册成功后请关闭浏览器进入第二步点获取淘外菜鸟授权按钮。\n"
                                           "如果默认IE无法使用请点右侧按钮复制网址换一个浏览器打开。"));
        // Unlocks the copy buttons of step 1 and step 3, which share this flag.
        BrowserStepOpened = 1;
    }
    OpenStepPage(address);
}

// Step 2 serves both interfaces and only the address differs. It has a flag of its own, which
// unlocks the copy button of this step alone.
void TForm6::SpeedButton7Click()
{
    const bool platform = RadioGroup2->itemIndex() == 0;
    const vt::download::BrowserSites s = sites();
    if (RadioGroup1->itemIndex() == 1) {
        BrowserGrantOpened = 1;
        if (!platform)
            vt::ui::showMessage(QStringLiteral("如果因系统延迟反应慢出现异常，重新进入第二步再次点击获取淘外菜鸟授权按钮即可。"));
    }
    OpenStepPage(platform ? s.platformGrant() : s.gatewayGrant(false));
}

bool TForm6::GrantPresent(bool httpAllowed) const
{
    // The row is read only once the table is known to be open and not empty. A shop row of type OT
    // with a filled sesst is enough, whatever the code box holds.
    if (downloadSlice() && downloadSlice()->ADOTable1.active() && !downloadSlice()->ADOTable1.isEmpty()
        && downloadSlice()->ADOTable1.asString(QStringLiteral("type")) == QLatin1String("OT")
        && !downloadSlice()->ADOTable1.asString(QStringLiteral("sesst")).isEmpty())
        return true;
    const QString code = Edit2->text();
    // The limit is strict: 81 characters pass and 80 do not. The "http" test keeps a pasted web
    // address from passing as a code.
    return code.size() > 80 && (httpAllowed || !code.contains(QLatin1String("http")));
}

// The platform interface opens its page straight away; the gateway interface first needs a grant,
// either in the shop row or in the code box.
void TForm6::SpeedButton8Click()
{
    const vt::download::BrowserSites s = sites();
    if (RadioGroup2->itemIndex() == 0) {
        if (RadioGroup1->itemIndex() == 1)
            BrowserStepOpened = 1;
        OpenStepPage(s.waybillActivation());
        return;
    }
    if (!GrantPresent(false)) {
        vt::ui::showMessage(QStringLiteral("请先获取授权，把授权码粘贴到下面文字框再点此按钮！"));
        return;
    }
    if (RadioGroup1->itemIndex() == 1)
        BrowserStepOpened = 1;
    OpenStepPage(s.subscription(false));
}

// The common end of the three copy buttons. The clipboard takes the address directly, while the
// hidden Edit1 merely holds the same text.
void TForm6::CopyLink(const QString& address)
{
    Edit1->setText(address);
    Edit1->selectAll();
    QApplication::clipboard()->setText(address);
    vt::ui::showMessage(
        QStringLiteral("链接已复制，如果左侧按钮无法打开请将此网址粘贴到一个有极速模式的常用浏览器中手动打开！"));
}

void TForm6::SpeedButton12Click()
{
    if (RadioGroup2->itemIndex() == 0)
        return;
    if (!BrowserStepOpened) {
        vt::ui::showMessage(copyAdvice());
        return;
    }
    // Copying the registration link also unlocks the copy button of step 2, so a user working in
    // another browser can go on without pressing the step 2 button first.
    BrowserGrantOpened = 1;
    CopyLink(sites().logisticsRegister(true));
}

// The flag is set by step 2 opened in the default browser or by a registration link already
// copied.
void TForm6::SpeedButton13Click()
{
    if (!BrowserGrantOpened) {
        vt::ui::showMessage(copyAdvice());
        return;
    }
    const vt::download::BrowserSites s = sites();
    CopyLink(RadioGroup2->itemIndex() == 0 ? s.platformGrant() : s.gatewayGrant(true));
}

// Opening step 1 or step 3 in the default browser unlocks this button. The grant check is looser
// than in SpeedButton8Click: a long text containing "http" is accepted here.
void TForm6::SpeedButton11Click()
{
    if (!BrowserStepOpened) {
        vt::ui::showMessage(copyAdvice());
        return;
    }
    const vt::download::BrowserSites s = sites();
    if (RadioGroup2->itemIndex() == 0) {
        CopyLink(s.waybillActivation());
        return;
    }
    if (!GrantPresent(true)) {
        vt::ui::showMessage(QStringLiteral("请先获取授权！"));
        return;
    }
    CopyLink(s.subscription(true));
}

// Checks the sender data, saves the branch, sends the application where the carrier has one, and
// then makes the confirmation code. Each failed check or database error leaves before that code is
// made, so ApplicationCode keeps its earlier value.
void TForm6::SpeedButton1Click()
{
    if (!downloadSlice())
        return;
    vt::download::CarrierApplication a;
    a.province = ComboBox1->currentText();
    a.city = ComboBox2->currentText();
    a.district = ComboBox3->currentText();
    a.street = Edit3->text();
    a.sender = Edit4->text();
    a.mobile = Edit5->text();
    a.landline = Edit6->text();
    // A visible branch box means the carrier requires a branch; RadioGroup3Click decides that.
    const bool branchAsked = Edit9->isVisible();
    a.branch = branchAsked && !showsHint(Edit9) ? Edit9->text() : QString();
    // Every check runs before anything is written.
    if (branchAsked && (a.branch.isEmpty() || a.branch == QStringLiteral("网点编号"))) {
        vt::ui::showMessage(QStringLiteral("快递网点必须录入！"));
        return;
    }
    // An empty text means the sender data is accepted; otherwise the text is the message to show.
    const QString refusal = a.senderRefusal();
    if (!refusal.isEmpty()) {
        vt::ui::showMessage(refusal);
        return;
    }
    QString postcode;
    try {
        // An address without a postcode and an unreadable region table get different messages, and
        // both stop before the first write.
        if (!a.postcode(downloadSlice()->ADOConnection2, &postcode)) {
            vt::ui::showMessage(QStringLiteral("地址录入有误！"));
            return;
        }
    } catch (const vt::db::DbError& e) {
        vt::ui::showMessage(QStringLiteral("地区表读取失败！\n") + e.message());
        return;
    }
    // An empty code means nothing is sent to the carrier. That holds for each carrier of
    // RadioGroup4, and the mobile number is then not demanded by the check below.
    const QString code = RadioGroup4->itemIndex() >= 0 ? QString()
                                                       : vt::download::carrierApplicationCode(RadioGroup3->itemIndex());
    if (!code.isEmpty() && a.mobile.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("手机号用于接收开通短信和重要信息必须录入！"));
        Edit5->setFocus();
        return;
    }
    if (branchAsked) {
        try {
            // The carrier name comes from RadioGroup3 alone, because RadioGroup4Click hides the
            // branch box and this block is then skipped.
            downloadSlice()->ADOConnection2.exec(
                QStringLiteral("update report set typtext3=:b where (group='热敏' and gname=:g)"),
                {{":b", a.branch}, {":g", RadioGroup3->itemText()}});
        } catch (const vt::db::DbError& e) {
            vt::ui::showMessage(QStringLiteral("快递网点保存失败！\n") + e.message());
            return;
        }
        downloadSlice()->ReopenTemplateList();
    }
    // This is the download slice's Edit5, not the mobile box of this window. ConfirmCarrierOwn
    // takes the postcode for the shop row from it.
    if (downloadSlice()->Edit5)
        downloadSlice()->Edit5->setText(postcode);

    if (!code.isEmpty()) {
        const QString reply = downloadSlice()->waybgetk(a.request(code), QStringLiteral("1107"));
        if (vt::download::applicationAccepted(reply))
            vt::ui::showMessage(QStringLiteral("已成功提交，请等待审核结果！"));
        else
            vt::ui::showMessage(reply);
    } else {
        // Nothing was sent, so there is no reply to show; the window's thread waits half a second
        // and goes on as after a submission.
        QThread::msleep(500);
    }
    const QString address = a.province + a.city + a.district + a.street;
    if (downloadSlice()->Edit3)
        downloadSlice()->Edit3->setText(address);
    const QString carrier = RadioGroup4->itemIndex() >= 0 ? RadioGroup4->itemText() : RadioGroup3->itemText();
    // The code is worked out from the carrier, address, sender and both phone numbers. It is kept
    // in ApplicationCode and also put into the code box, so pressing 确定 with the box unchanged
    // finds a match.
    ApplicationCode = vt::download::applicationConfirmationCode(carrier, address, a.sender, a.mobile, a.landline);
    Edit2->setText(ApplicationCode);
    if (downloadSlice()->Edit1)
        downloadSlice()->Edit1->setText(a.sender);
    if (downloadSlice()->Edit10)
        downloadSlice()->Edit10->setText(a.mobile);
    if (downloadSlice()->Edit4)
        downloadSlice()->Edit4->setText(a.landline);
}

void TForm6::Label55Click()
{
    // Each row has either a page or a message and leaves the other null; the loop tests the page
    // first. Index 15 opens an.html, index 14 shows its text, and an index without a row, such as
    // 9, reaches the general message at the end.
    static const struct {
        int index;
        const char* page;
        const char16_t* message;
    } help[] = {
        {1, "zt.html", nullptr},
        {2, "yt.html", nullptr},
        {3, "ht.html", nullptr},
        {10, nullptr, u"在线申请审核通过后将收到内有客户编码的短信，输入客户编码后点确定即可！"},
        {11, "yd.html", nullptr},
        {12, "st.html", nullptr},
        {13, "tt.html", nullptr},
        {14, nullptr, u"联系快递网点开通后，在软件客户编码中输入月结编码点确定即可！"},
        {15, "an.html", nullptr},
        {16, nullptr, u"联系快递网点开通后，在软件中输入账号名称和密码Key值点确定即可！"},
        {17, "gt.html", nullptr},
        {18, nullptr, u"联系快递网点开通后让网点提供客户号，输入到软件中即可！"},
        {20, nullptr, u"联系快递网点开通后让网点提供客户号和网点编号，输入到软件中即可！"},
        {21, nullptr, u"联系快递网点开通后让网点提供商户代码和网点名称，在软件中输入后点确定即可！"},
    };
    const int c = RadioGroup3->itemIndex();
    for (const auto& h : help) {
        if (h.index != c)
            continue;
        if (h.page)
            vt::browser::openOutside(sites().carrierHelp(QString::fromLatin1(h.page)));
        else
            vt::ui::showMessage(QString::fromUtf16(h.message));
        return;
    }
    vt::ui::showMessage(QStringLiteral("此快递电子面单接口暂时不可直接对接使用，请使用菜鸟接口！"));
}

void TForm6::SpeedButton9Click()
{
    // The position is in window coordinates. With its size of 520 by 340 the panel reaches to 771,
    // 429, and raise puts it above the controls that share this space.
    Panel6->move(251, 89);
    Panel6->raise();
    Panel6->show();
}

void TForm6::Label57Click()
{
    // The path is joined without a separator, so ProgramFolder has to end with one. The tutorial
    // opens in the program's own window whatever RadioGroup1 says.
    if (downloadSlice())
        twoBrowserWindow()->OpenPage(QUrl::fromLocalFile(downloadSlice()->ProgramFolder + QStringLiteral("help/demo.html")).toString());
}

void TForm6::Label58Click()
{
    if (downloadSlice())
        twoBrowserWindow()->OpenPage(QUrl::fromLocalFile(downloadSlice()->ProgramFolder + QStringLiteral("help/demo5.html")).toString());
}

// Runs in a fixed order: code, required boxes, shop row present, template update, template code
// read back, shop row written. The caller must make sure the download slice exists, since it is
// used here without a test.
bool TForm6::ConfirmCarrierOwn(const QString& code)
{
    // The empty test comes first because an empty code box would otherwise equal an
    // ApplicationCode that was never made.
    if (ApplicationCode.isEmpty() || code != ApplicationCode) {
        vt::ui::showMessage(QStringLiteral("  授权码不正确！  "));
        return false;
    }
    const bool accountShown = Edit7->isVisible();
    const bool passwordShown = Edit8->isVisible();
    // A hint such as 客户简称 is not an account, so a grey box counts as empty.
    const QString account = accountShown && !showsHint(Edit7) ? Edit7->text() : QString();
    // Carrier 8 needs no account in 广东省, as its hint says. The update below then stores an empty
    // account for it.
    if (accountShown && account.isEmpty()
        && !(RadioGroup3->itemIndex() == 8 && ComboBox1->currentText() == QStringLiteral("广东省"))) {
        vt::ui::showMessage(QStringLiteral("客户编码必须录入！"));
        return false;
    }
    if (passwordShown && Edit8->text().isEmpty()) {
        vt::ui::showMessage(QStringLiteral("密码必须录入！"));
        Edit8->setFocus();
        return false;
    }
    vt::db::Dataset& t = downloadSlice()->ADOTable1;
    // Without a current shop row there is nothing to write to, so this ends before the template is
    // touched.
    if (!t.active() || t.isEmpty())
        return false;
    const QString name = RadioGroup4->itemIndex() >= 0 ? RadioGroup4->itemText() : RadioGroup3->itemText();
    vt::db::Connection& db = downloadSlice()->ADOConnection2;
    try {
        const vt::db::Params g{{":g", name}};
        // The order of the cases matters. The two postal names get fixed codes whatever boxes are
        // shown, and the password case precedes the account case because a carrier with a password
        // shows both boxes and would otherwise lose the password.
        if (name == QStringLiteral("邮政包裹"))
            db.exec(QStringLiteral("update report set code='YZPY',numbo='KT' where (group='热敏' and gname=:g)"), g);
        else if (name == QStringLiteral("邮政"))
            db.exec(QStringLiteral("update report set code='YZBK',numbo='KT' where (group='热敏' and gname=:g)"), g);
        else if (passwordShown)
            db.exec(QStringLiteral("update report set typtext1=:a,typtext2=:p,numbo='KT' where (group='热敏' and gname=:g)"),
                    {{":a", account}, {":p", Edit8->text()}, {":g", name}});
        else if (accountShown)
            db.exec(QStringLiteral("update report set typtext1=:a,numbo='KT' where (group='热敏' and gname=:g)"),
                    {{":a", account}, {":g", name}});
        else
            db.exec(QStringLiteral("update report set numbo='KT' where (group='热敏' and gname=:g)"), g);
    } catch (const vt::db::DbError& e) {
        vt::ui::showMessage(QStringLiteral("快递账号保存失败！\n") + e.message());
        return false;
    }
    downloadSlice()->ReopenTemplateList();
    QString carrierCode;
    bool templateFound = false;
    {
        vt::db::Dataset r(&db);
        // Read after the update, so that a postal code just written, YZPY or YZBK, is the one that
        // reaches the shop row.
        r.setSql(QStringLiteral("select code from report where gname=:g and group='热敏'"));
        r.setParam(QStringLiteral(":g"), name);
        // A failure to open is not reported: templateFound stays false and the shop row is saved
        // with its 快递 unchanged.
        try {
            r.open();
            templateFound = !r.isEmpty();
            if (templateFound)
                carrierCode = r.asString(QStringLiteral("code"));
        } catch (const vt::db::DbError&) {
        }
    }
    const QString mobile = Edit5->text();
    const QString landline = Edit6->text();
    try {
        t.edit();
        t.setValue(QStringLiteral("密码"), QStringLiteral("1"));
        t.setValue(QStringLiteral("详址"), Edit3->text());
        t.setValue(QStringLiteral("城市"), ComboBox2->currentText());
        t.setValue(QStringLiteral("姓名"), Edit4->text());
        t.setValue(QStringLiteral("区县"), ComboBox3->currentText());
        t.setValue(QStringLiteral("手机"), mobile);
        t.setValue(QStringLiteral("固话"), landline);
        t.setValue(QStringLiteral("省"), ComboBox1->currentText());
        // The postcode was looked up by SpeedButton1Click and left in the slice's box.
        t.setValue(QStringLiteral("邮编"), downloadSlice()->Edit5 ? downloadSlice()->Edit5->text() : QString());
        // Joined in the same order as in the application: province, city, district, street, with
        // nothing between them.
        t.setValue(QStringLiteral("地址"),
                   ComboBox1->currentText() + ComboBox2->currentText() + ComboBox3->currentText() + Edit3->text());
        // The space is added in any case, so without a landline the value ends in a space.
        t.setValue(QStringLiteral("电话"), mobile + QLatin1Char(' ') + landline);
        // A grant already stored for the shop is kept; the confirmation code fills only an empty
        // field.
        if (t.asString(QStringLiteral("sesst")).isEmpty())
            t.setValue(QStringLiteral("sesst"), code);
        if (templateFound)
            t.setValue(QStringLiteral("快递"), carrierCode);
        t.post();
    } catch (const vt::db::DbError& e) {
        // Leaves edit mode and drops the values set so far, so the row is not left half changed in
        // the table.
        t.cancel();
        vt::ui::showMessage(e.message());
        return false;
    }
    return true;
}

// Must run before the user types, because text typed into a box that is still grey would be read
// as a hint and refused as missing.
void TForm6::Edit7Enter()
{
    clearHint(Edit7);
}

// From here on SpeedButton1Click takes the text of the box as the branch name or number.
void TForm6::Edit9Enter()
{
    clearHint(Edit9);
}

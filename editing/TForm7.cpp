/*
 * Builds and runs the frameless order-details window. fill copies one order into the fields and
 * remembers its row key, the stored order and the values shown; the two save buttons pass these to
 * the order-edit functions along with the edited values, then read the order again and refresh its
 * list row. A save therefore needs a fill that found the order in the list. The chat, carrier and
 * courier-site buttons work from the fields as they stand, saved or not. The editing slice
 * supplies the connection, the order list and the merge lock used throughout.
 */
#include "editing/TForm7.h"
#include "store/TemplateGroup.h"

#include "editing/EditingSlice.h"
#include "editing/OrderEdit.h"
#include "editing/TForm8.h"
#include "orderlist/OrderDetails.h"
#include "orderlist/OrderGridModel.h"
#include "platform/browser/Browser.h"
#include "platform/db/Dataset.h"
#include "platform/os/Os.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/TextBoxes.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

// The destructor resets this when it points at the window being destroyed; the constructor does
// not set it.
TForm7* Form7 = nullptr;

namespace {

// Read-only instead of disabled, so the text can still be selected and copied.
QLineEdit* field(bool editable)
{
    auto* e = new QLineEdit;
    e->setReadOnly(!editable);
    return e;
}

// The chat button's pictures: a speech bubble, coloured while the buyer is online.
QIcon chatPicture(bool online)
{
    // Everything below is a fraction of this scaled size. At 20 pixels the bubble's body runs from
    // 1 to 15 down and the tip of its tail lies at (4, 19).
    const int s = vt::ui::scaled(20);
    QPixmap pm(s, s);
    // A new pixmap has undefined content, so it is made transparent before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = online ? QColor(0xff, 0x73, 0x00) : QColor(0xa0, 0xa0, 0xa0);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1, 1, s - 2, s * 0.7), s * 0.2, s * 0.2);
    bubble.moveTo(s * 0.25, s * 0.65);
    bubble.lineTo(s * 0.2, s - 1);
    bubble.lineTo(s * 0.5, s * 0.68);
    p.drawPath(bubble);
    p.setBrush(Qt::white);
    // Three white dots at 0.3, 0.5 and 0.7 of the width: at 20 pixels they are centred on 6, 10
    // and 14.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(s * (0.3 + 0.2 * i), s * 0.36), s * 0.07, s * 0.07);
    return QIcon(pm);
}

QToolButton* textButton(const QString& text)
{
    auto* b = new QToolButton;
    b->setText(text);
    return b;
}

} // namespace

// Builds the whole window in code, group by group from top to bottom, then connects the buttons.
// Placing and registering come last, because FormCreate measures the finished layout.
TForm7::TForm7(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("订单详情"));
    setStyleSheet(QStringLiteral("TForm7 { background: #ffffff; border: 1px solid #3a78c3; }"));
    // Both pictures are drawn once and kept, so setOnline only swaps them.
    Image11 = chatPicture(true);
    Image12 = chatPicture(false);
    auto* outer = new QVBoxLayout(this);
    // One pixel is left free on each side for the border from the style sheet.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    auto* titleBar = new QHBoxLayout;
    titleBar->setSpacing(0);
    Image10 = new QLabel(QStringLiteral("订单详情"));
    Image10->setStyleSheet(QStringLiteral("QLabel { background: #3a78c3; color: white; font-weight: bold; padding: 6px; }"));
    // Without a system frame there is no title bar to drag, so this label does that job.
    vt::ui::dragWindowBy(Image10, this, {.systemMove = true, .consume = true});
    SpeedButton3 = textButton(QStringLiteral("×"));
    SpeedButton3->setStyleSheet(QStringLiteral("QToolButton { background: #3a78c3; color: white; border: none; padding: 4px 10px; }"
                                               "QToolButton:hover { background: #e81123; }"));
    SpeedButton3->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    titleBar->addWidget(Image10, 1);
    titleBar->addWidget(SpeedButton3);
    outer->addLayout(titleBar);

    auto* body = new QGridLayout;
    body->setContentsMargins(8, 6, 8, 8);
    body->setVerticalSpacing(4);
    outer->addLayout(body, 1);

    // 订单信息: three pairs a row.
    auto* order = new QGroupBox(QStringLiteral("订单信息"));
    auto* og = new QGridLayout(order);
    og->setVerticalSpacing(3);
    Edit1 = field(false);
    Edit2 = field(false);
    Edit3 = field(false);
    Edit12 = field(false);
    Edit4 = field(false);
    Edit10 = field(false);
    // These four are greyed out as well. The order number and the buyer's ID stay enabled, so they
    // can be selected and copied.
    for (QLineEdit* e : {Edit2, Edit3, Edit12, Edit10})
        e->setEnabled(false);
    SpeedButton17 = new QToolButton;
    SpeedButton17->setIcon(Image11);
    SpeedButton17->setAutoRaise(true);
    SpeedButton17->setToolTip(QStringLiteral("和买家旺旺聊天"));
    auto* buyer = new QHBoxLayout;
    buyer->setSpacing(2);
    buyer->addWidget(Edit4, 1);
    buyer->addWidget(SpeedButton17);
    // Pair number col takes two grid columns, the caption in col * 2 and the field next to it:
    // pair 2 uses columns 4 and 5. Pass either a layout or a widget and null for the other; the
    // layout wins if it is set.
    auto pair = [&](QGridLayout* g, const char* caption, int row, int col, QLayout* l, QWidget* w) {
        g->addWidget(new QLabel(QString::fromUtf8(caption)), row, col * 2);
        if (l)
            g->addLayout(l, row, col * 2 + 1);
        else
            g->addWidget(w, row, col * 2 + 1);
    };
    pair(og, "订单编号", 0, 0, nullptr, Edit1);
    pair(og, "创建时间", 0, 1, nullptr, Edit2);
    pair(og, "付款时间", 0, 2, nullptr, Edit3);
    pair(og, "退款状态", 1, 0, nullptr, Edit12);
    pair(og, "买家ID", 1, 1, buyer, nullptr);
    CheckBox1 = new QCheckBox(QStringLiteral("检查旺旺在线状态"));
    // Takes the two columns of the row's third pair.
    og->addWidget(CheckBox1, 1, 4, 1, 2);
    pair(og, "买家留言", 2, 0, nullptr, Edit10);
    // pair gave the field a single cell. It is taken out and put back across columns 1 to 5, so a
    // long buyer message gets the full row.
    og->removeWidget(Edit10);
    og->addWidget(Edit10, 2, 1, 1, 5);
    // The field columns share the spare width, while the caption columns stay as narrow as their
    // text.
    for (int c : {1, 3, 5})
        og->setColumnStretch(c, 1);
    body->addWidget(order, 0, 0, 1, 2);

    // 收件人信息.
    auto* recv = new QGroupBox(QStringLiteral("收件人信息"));
    auto* rg = new QGridLayout(recv);
    rg->setVerticalSpacing(3);
    Edit5 = field(true);
    Edit13 = field(true);
    Edit14 = field(true);
    Edit6 = field(true);
    Edit7 = field(true);
    Edit8 = field(true);
    Edit11 = field(true);
    Edit9 = field(true);
    pair(rg, "收件人", 0, 0, nullptr, Edit5);
    pair(rg, "手机", 0, 1, nullptr, Edit13);
    pair(rg, "固话", 0, 2, nullptr, Edit14);
    pair(rg, "省份", 1, 0, nullptr, Edit6);
    pair(rg, "城市", 1, 1, nullptr, Edit7);
    pair(rg, "区县", 1, 2, nullptr, Edit8);
    pair(rg, "街道乡镇", 2, 0, nullptr, Edit11);
    // Placed by hand because the detail field and its save button share one layout over three
    // columns, which pair cannot do.
    rg->addWidget(new QLabel(QStringLiteral("详细地址")), 2, 2);
    SpeedButton1 = textButton(QStringLiteral("确认修改"));
    auto* detail = new QHBoxLayout;
    detail->addWidget(Edit9, 1);
    detail->addWidget(SpeedButton1);
    rg->addLayout(detail, 2, 3, 1, 3);
    for (int c : {1, 3, 5})
        rg->setColumnStretch(c, 1);
    body->addWidget(recv, 1, 0, 1, 2);

    // 卖家备注 and 订单旗帜.
    auto* memo = new QGroupBox(QStringLiteral("卖家备注"));
    auto* mg = new QGridLayout(memo);
    ComboBox1 = new QComboBox;
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("买家网点自取"), QStringLiteral("指定快递"), QStringLiteral("须本人签收"),
                         QStringLiteral("修改收货地址"), QStringLiteral("修改属性"), QStringLiteral("赠品"), QStringLiteral("发票")});
    mg->addWidget(ComboBox1, 0, 0, 1, 7);
    mg->addWidget(new QLabel(QStringLiteral("订单旗帜")), 1, 0);
    // Flags counts from 0 but the flag value from 1, with 0 for no flag: the button at k stands
    // for flag k + 1 and sits in column k + 1, after the caption.
    for (int k = 0; k < 5; ++k) {
        Flags[k] = new QToolButton;
        Flags[k]->setText(QStringLiteral("⚑"));
        mg->addWidget(Flags[k], 1, k + 1);
    }
    connect(Flags[0], &QToolButton::clicked, this, [this] { Image4Click(); });
    connect(Flags[1], &QToolButton::clicked, this, [this] { Image5Click(); });
    connect(Flags[2], &QToolButton::clicked, this, [this] { Image6Click(); });
    connect(Flags[3], &QToolButton::clicked, this, [this] { Image7Click(); });
    connect(Flags[4], &QToolButton::clicked, this, [this] { Image8Click(); });
    SpeedButton2 = textButton(QStringLiteral("确认修改"));
    mg->addWidget(SpeedButton2, 1, 6, Qt::AlignRight);
    mg->setColumnStretch(6, 1);
    body->addWidget(memo, 2, 0);

    // 可达快递.
    auto* reach = new QGroupBox(QStringLiteral("可达快递"));
    auto* ag = new QGridLayout(reach);
    ag->setVerticalSpacing(3);
    Memo1 = new vt::ui::PlainTextBox;
    Memo2 = new vt::ui::PlainTextBox;
    for (QPlainTextEdit* m : {Memo1, Memo2}) {
        // Output only: SpeedButton18Click writes the carriers here and fill empties both boxes for
        // a new order.
        m->setReadOnly(true);
        m->setFixedHeight(vt::ui::scaled(34));
    }
    SpeedButton18 = textButton(QStringLiteral("查看"));
    ag->addWidget(new QLabel(QStringLiteral("常用")), 0, 0);
    ag->addWidget(Memo1, 0, 1);
    ag->addWidget(SpeedButton18, 0, 2, 2, 1, Qt::AlignTop);
    ag->addWidget(new QLabel(QStringLiteral("其它")), 1, 0);
    ag->addWidget(Memo2, 1, 1);
    auto* note = new QLabel(QStringLiteral("注：软件根据淘宝统一平台给出的数据做出的到达范围的判断不是100%准确，乡镇范围请查看快递官网最新数据"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #777;"));
    ag->addWidget(note, 2, 0, 1, 3);
    body->addWidget(reach, 2, 1);
    body->setColumnStretch(0, 2);
    body->setColumnStretch(1, 3);

    // 网点查询: the courier buttons.
    auto* sites = new QGroupBox(QStringLiteral("网点查询"));
    auto* sg = new QHBoxLayout(sites);
    sg->setSpacing(3);
    // Each row ties a caption to the member that receives the button and to its click handler. The
    // row order is the order on screen, not that of the member numbers. A new courier needs a row
    // here, the two members and a handler passing the same caption.
    const struct {
        const char* caption;
        QToolButton* TForm7::*button;
        void (TForm7::*click)();
    } couriers[] = {
        {"中通", &TForm7::SpeedButton6, &TForm7::SpeedButton6Click},
        {"申通", &TForm7::SpeedButton4, &TForm7::SpeedButton4Click},
        {"百世", &TForm7::SpeedButton5, &TForm7::SpeedButton5Click},
        {"圆通", &TForm7::SpeedButton7, &TForm7::SpeedButton7Click},
        {"韵达", &TForm7::SpeedButton8, &TForm7::SpeedButton8Click},
        {"顺丰", &TForm7::SpeedButton9, &TForm7::SpeedButton9Click},
        {"宅急送", &TForm7::SpeedButton10, &TForm7::SpeedButton10Click},
        {"天天", &TForm7::SpeedButton11, &TForm7::SpeedButton11Click},
        {"优速", &TForm7::SpeedButton12, &TForm7::SpeedButton12Click},
        {"快捷", &TForm7::SpeedButton13, &TForm7::SpeedButton13Click},
        {"全峰", &TForm7::SpeedButton14, &TForm7::SpeedButton14Click},
        {"国通", &TForm7::SpeedButton15, &TForm7::SpeedButton15Click},
        {"德邦", &TForm7::SpeedButton16, &TForm7::SpeedButton16Click},
    };
    for (const auto& c : couriers) {
        QToolButton* b = textButton(QString::fromUtf8(c.caption));
        b->setToolTip(QStringLiteral("在%1官网查询收件地址的网点").arg(QString::fromUtf8(c.caption)));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        this->*c.button = b;
        sg->addWidget(b);
        // The handler is copied into the lambda, as the table is local and gone once the
        // constructor returns.
        connect(b, &QToolButton::clicked, this, [this, run = c.click] { (this->*run)(); });
    }
    body->addWidget(sites, 3, 0, 1, 2);

    // 商品信息: the lines, then the money summary.
    auto* goods = new QGroupBox(QStringLiteral("商品信息"));
    auto* gl = new QVBoxLayout(goods);
    gl->setSpacing(2);
    // Starts without rows; fill sets their number. Column 0 holds the picture and so has no
    // heading.
    Goods = new QTableWidget(0, 6);
    Goods->setHorizontalHeaderLabels({QString(), QStringLiteral("品名"), QStringLiteral("规格"), QStringLiteral("单价"),
                                      QStringLiteral("数量"), QStringLiteral("金额")});
    Goods->verticalHeader()->hide();
    Goods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Goods->setSelectionMode(QAbstractItemView::NoSelection);
    Goods->setIconSize(QSize(vt::ui::scaled(40), vt::ui::scaled(40)));
    Goods->verticalHeader()->setDefaultSectionSize(vt::ui::scaled(44));
    QHeaderView* h = Goods->horizontalHeader();
    // Sets the mode of all columns at once, so it has to come before the two calls that let item
    // name and specification stretch.
    h->setSectionResizeMode(QHeaderView::ResizeToContents);
    h->setSectionResizeMode(1, QHeaderView::Stretch);
    h->setSectionResizeMode(2, QHeaderView::Stretch);
    Goods->setColumnWidth(0, vt::ui::scaled(46));
    Goods->setMinimumHeight(vt::ui::scaled(100));
    gl->addWidget(Goods, 1);
    auto* sum = new QHBoxLayout;
    sum->setSpacing(vt::ui::scaled(18));
    // Taken by reference to the pointer, so each new label is stored in the array itself.
    for (QLabel*& l : Summary) {
        l = new QLabel;
        sum->addWidget(l);
    }
    Summary[4]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Goes in before the fifth label and pushes it to the right edge, while the first four stay
    // together on the left.
    sum->insertStretch(4, 1);
    gl->addLayout(sum);
    body->addWidget(goods, 4, 0, 1, 2);
    body->setRowStretch(4, 1);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    // Closing only hides the window, so it can be shown again with its content.
    connect(SpeedButton3, &QToolButton::clicked, this, &QWidget::hide);
    connect(SpeedButton17, &QToolButton::clicked, this, [this] { SpeedButton17Click(); });
    connect(SpeedButton18, &QToolButton::clicked, this, [this] { SpeedButton18Click(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    ShowFlags();
    FormCreate();
    // The first window to come registers itself; one already registered is left in place. The
    // slice may be null here.
    if (EditingSlice* f = editingSlice(); f && !f->OrderDetailsWindow)
        f->OrderDetailsWindow = this;
    // Esc goes through the close button, so both ways out do the same.
    vt::ui::pressOnEscape(this, SpeedButton3);
}

TForm7::~TForm7()
{
    // Both pointers are cleared only if they name this window, so destroying one window does not
    // unregister another.
    if (Form7 == this)
        Form7 = nullptr;
    if (EditingSlice* f = editingSlice(); f && f->OrderDetailsWindow == this)
        f->OrderDetailsWindow = nullptr;
}

void TForm7::FormCreate()
{
    // At least the design height, and more when the layout asks for it, for instance with larger
    // fonts.
    resize(vt::ui::scaled(790), std::max(vt::ui::scaled(480), sizeHint().height()));
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect g = s->availableGeometry();
    // Centres the design size and then shifts it down by 50. At scale 1 on a free area of 1920 by
    // 1040, left is (1920 - 800) / 2 = 560 and top is (1040 - 516) / 2 + 50 = 312. A window 800
    // high would be held to 1040 - 800 = 240.
    const int left = (g.width() - vt::ui::scaled(800)) / 2;
    int top = (g.height() - vt::ui::scaled(516)) / 2 + vt::ui::scaled(50);
    // A window taller than the design keeps its bottom on the screen.
    top = std::max(0, std::min(top, g.height() - height()));
    // The free area need not start at zero, for instance with a taskbar on the left or at the top,
    // so its origin is added.
    move(g.left() + std::max(0, left), g.top() + top);
}

void TForm7::ShowFlags()
{
    // The chosen flag gets its own colour and the others grey: Flag 3 colours the button at index
    // 2, and Flag 0 leaves all five grey.
    for (int k = 0; k < 5; ++k)
        Flags[k]->setStyleSheet(QStringLiteral("QToolButton { font-size: 16px; color: %1; }")
                                    .arg(QLatin1String(Flag == k + 1 ? FlagColours[k] : "#c8c8c8")));
}

void TForm7::Image4Click() { FlagClick(1); }
void TForm7::Image5Click() { FlagClick(2); }
void TForm7::Image6Click() { FlagClick(3); }
void TForm7::Image7Click() { FlagClick(4); }
void TForm7::Image8Click() { FlagClick(5); }

void TForm7::FlagClick(int k)
{
    // A second click on the chosen flag takes it off again. Only the window changes here;
    // SpeedButton2Click writes the flag to the order.
    Flag = Flag == k ? 0 : k;
    ShowFlags();
}

// Shows one order and takes the snapshot that later saves start from. It may run again for the
// same order, and then overwrites edits not yet saved.
void TForm7::fill(const vt::orderlist::OrderDetails& d)
{
    // The carriers were worked out for the previous address and would be wrong beside a new one.
    Memo1->clear();
    Memo2->clear();
    Edit1->setText(d.Edit1);
    Edit2->setText(d.Edit2);
    Edit3->setText(d.Edit3);
    Edit12->setText(d.Edit12);
    Edit4->setText(d.Edit4);
    Edit10->setText(d.Edit10);
    Edit5->setText(d.Edit5);
    Edit13->setText(d.Edit13);
    Edit14->setText(d.Edit14);
    Edit6->setText(d.Edit6);
    Edit7->setText(d.Edit7);
    Edit8->setText(d.Edit8);
    Edit11->setText(d.Edit11);
    Edit9->setText(d.Edit9);
    ComboBox1->setEditText(d.ComboBox1);
    // A value outside 1 to 5 counts as no flag: 7 becomes 0. This keeps the save from passing on a
    // number that has no button.
    Flag = d.flag >= 1 && d.flag <= 5 ? d.flag : 0;
    ShowFlags();

    // Adds or drops rows to match. Cells of rows that remain are replaced by setItem, and the
    // table owns the items given to it.
    Goods->setRowCount(int(d.lines.size()));
    for (int i = 0; i < d.lines.size(); ++i) {
        const vt::orderlist::OrderDetailsLine& l = d.lines[i];
        auto* pic = new QTableWidgetItem;
        // A line without a picture still gets an item, just without an icon.
        if (!l.pictureFile.isEmpty())
            pic->setIcon(QIcon(QPixmap(l.pictureFile)));
        Goods->setItem(i, 0, pic);
        const QString texts[] = {l.item, l.sku, l.price, l.quantity, l.amount};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Text number c goes to column c + 1, after the picture. From c = 2 on the texts are
            // price, quantity and amount, which are aligned right; name and specification stay on
            // the left.
            item->setTextAlignment((c >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (l.refunded)
                item->setForeground(Qt::red);
            Goods->setItem(i, c + 1, item);
        }
    }
    for (int i = 0; i < 5; ++i)
        Summary[i]->setText(d.summary[i]);

    // The row every save writes, held by key, so a later change of the list never redirects a
    // save.
    ShownRowId = RowOfDetails(d.Edit1);
    // The order the row belonged to and the columns shown, as the list read them.
    ShownOrder = {};
    // The same field order as the Receiver built in SpeedButton1Click: name, mobile, phone,
    // province, city, district, town, detail. The two are passed to the save side by side, so
    // change both together.
    ShownReceiver = {d.Edit5, d.Edit13, d.Edit14, d.Edit6, d.Edit7, d.Edit8, d.Edit11, d.Edit9};
    // Taken from Flag after the range check above, not from the raw value in d.
    ShownFlag = Flag;
    ShownMemo = d.ComboBox1;
    const vt::orderlist::OrderList& orders = editingSlice()->orders();
    // Rows count from 1, and 0 or less means the key is not in the list. ShownOrder then stays
    // empty and its id does not match ShownRowId, which is what makes the save buttons refuse.
    if (const int r = orders.rowOf(ShownRowId); r > 0) {
        try {
            const auto shown = vt::orderlist::OrderTargets::ofListRows(editingSlice()->ADOConnection2, orders.rows(),
                                                                       {r}, vt::editing::detailsColumns());
            if (!shown.isEmpty())
                ShownOrder = shown.first();
        } catch (const vt::db::DbError&) {
            // unreadable now: a save finds the row not shown and writes nothing
        }
    }
}

// Finds the list row whose details are shown and returns its key, or 0 for none. It tries the
// current row, or the row that one stands for, then the row shown so far, and last the first row
// with the number. The first two count only if they carry the given order number.
qint64 TForm7::RowOfDetails(const QString& orderNumber) const
{
    const vt::orderlist::OrderList& orders = editingSlice()->orders();
    const vt::db::Dataset& list = orders.rows();
    const int no = list.fieldIndex(QStringLiteral("订单号"));
    const int id = list.fieldIndex(QStringLiteral("id"));
    // Without an open list, a number to look for and both columns, no row can be named.
    if (!list.active() || orderNumber.isEmpty() || no < 0 || id < 0)
        return 0;
    const int count = list.recordCount();
    // A plain scan from the top; returns the record number counted from 1, or 0 when nothing
    // matches.
    auto firstWithNumber = [&](const QString& n) {
        for (int r = 1; r <= count; ++r)
            if (list.valueAt(r, no).toString() == n)
                return r;
        return 0;
    };
    auto number = [&](qint64 row) { return orders.valueOf(row, QStringLiteral("订单号")).toString(); };
    // The row the list read the details from: the current order, except that a further line of a
    // merged order starts from its head (by key, whatever the sort) and the last row from the
    // first row whose 订单号 is its tid. Orders split from one another share their 订单号, so the
    // number alone does not name the row.
    const qint64 current = orders.currentId();
    // Example: records 1 and 2 of five share a number after a split, and the cursor is on 2.
    // Neither special case applies, so the key of record 2 is returned, where a search by number
    // would have given record 1.
    if (const int rec = orders.rowOf(current); rec >= 1) {
        qint64 row = current;
        if (vt::orderlist::OrderList::isFurtherLine(orders.valueOf(current, QStringLiteral("gid"))))
            row = orders.headOf(current);
        else if (rec == count)
            if (const int first = firstWithNumber(orders.valueOf(current, QStringLiteral("tid")).toString()))
                row = list.valueAt(first, id).toLongLong();
        // The cursor may have moved to another order since the details were read. The candidate is
        // then dropped and the search goes on below.
        if (row != 0 && number(row) == orderNumber)
            return row;
    }
    // A refill after the list's cursor moved on (a picture arriving): the order shown so far.
    if (ShownRowId != 0 && number(ShownRowId) == orderNumber)
        return ShownRowId;
    const int r = firstWithNumber(orderNumber);
    return r > 0 ? list.valueAt(r, id).toLongLong() : 0;
}

void TForm7::setOnline(bool online)
{
    SpeedButton17->setIcon(online ? Image11 : Image12);
    // Keeps the state readable on the button itself, as the icon alone cannot easily be asked for
    // it.
    SpeedButton17->setProperty("online", online);
}

bool TForm7::checksOnline() const
{
    return CheckBox1->isChecked();
}

QString TForm7::buyerId() const
{
    return Edit4->text();
}

bool TForm7::isShown() const
{
    return isVisible();
}

void TForm7::showDetails()
{
    // Shown first and raised after, so a window that is already visible but covered comes to the
    // front too.
    show();
    raise();
}

// Saves the edited receiver. The order of steps matters: write, take over the new values as shown,
// refresh the list row, and only then see to the waybill.
void TForm7::SpeedButton1Click()
{
    // A merge under way holds the file: what the seller typed stays to be saved after it.
    if (!editingSlice()->odedit() || editingSlice()->RefusedDuringMerge())
        return;
    // Either fill found no row, or the stored order could not be read at that time; both leave
    // nothing to check the save against.
    if (ShownRowId == 0 || ShownOrder.id != ShownRowId) {
        vt::ui::showMessage(QStringLiteral("订单列表中没有这个订单，无法保存！"));
        return;
    }
    // Region names repeated at the start of the detail are removed, since province, city, district
    // and town have fields of their own and would otherwise appear twice in the address.
    const QString detail =
        vt::editing::stripLeadingRegion(Edit9->text(), {Edit6->text(), Edit7->text(), Edit8->text(), Edit11->text()});
    const vt::editing::Receiver r{Edit5->text(), Edit13->text(), Edit14->text(), Edit6->text(),
                                  Edit7->text(), Edit8->text(), Edit11->text(), detail};
    bool written = false;
    try {
        // Gets the order and receiver as last shown beside the new one, so it can tell what the
        // user changed.
        written = vt::editing::saveReceiver(editingSlice()->ADOConnection2, editingSlice()->HistoryPath(), ShownOrder,
                                            ShownReceiver, r);
    } catch (const vt::orderlist::OrderRefused& e) {
        // Nothing was written; what the seller typed stays in the window.
        vt::ui::showMessage(e.summary());
        return;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    // Done even when nothing was written, so the field shows the detail in the form used for
    // saving.
    Edit9->setText(detail);
    // False means the call made no change, so there is nothing to refresh or pass on.
    if (!written)
        return;
    // The window shows what its order holds now.
    ShownReceiver = r;
    // The save has changed the order, so the snapshot is read again for the next save from this
    // window. If the reading fails, the receiver is still stored and the work goes on.
    try {
        vt::orderlist::OrderTargets::reread(editingSlice()->ADOConnection2, ShownOrder);
    } catch (const vt::db::DbError&) {
    }
    // The list reads the saved receiver first: the update sends the order as the list holds it.
    editingSlice()->RefreshShownRow(ShownRowId);
    // The waybill service gets the new receiver of a number issued on a thermal template.
    try {
        // Gives a row only if the order has a waybill number and its 快递 names a template in
        // report. Orders without either skip the update.
        vt::db::Dataset row(&editingSlice()->ADOConnection2);
        row.setSql(QStringLiteral("select r.[group] as g from shou s inner join report r on r.name=s.快递 "
                                  "where s.id=:id and s.快递单号<>''"));
        row.setParam(QStringLiteral(":id"), ShownRowId);
        row.open();
        // Other kinds of template need no update. A database error in this step is passed over
        // quietly, as the receiver is already saved.
        if (!row.isEmpty() && vt::store::thermalGroup(row.asString(QStringLiteral("g")))) {
            editingSlice()->WaybillUpdate(ShownRowId);
        }
    } catch (const vt::db::DbError&) {
    }
}

// Saves flag and seller's memo in one go, with the same checks and the same order of steps as the
// receiver, but without a waybill update.
void TForm7::SpeedButton2Click()
{
    // A merge under way holds the file: what the seller typed stays to be saved after it.
    if (!editingSlice()->odedit() || editingSlice()->RefusedDuringMerge())
        return;
    if (ShownRowId == 0 || ShownOrder.id != ShownRowId) {
        vt::ui::showMessage(QStringLiteral("订单列表中没有这个订单，无法保存！"));
        return;
    }
    // Read once, so the text written and the text remembered as shown are the same.
    const QString memo = ComboBox1->currentText();
    bool written = false;
    try {
        written = vt::editing::saveFlagMemo(editingSlice()->ADOConnection2, editingSlice()->HistoryPath(), ShownOrder,
                                            ShownFlag, ShownMemo, Flag, memo);
    } catch (const vt::orderlist::OrderRefused& e) {
        // ShownFlag and ShownMemo keep their old values here, so the user's choice stays in the
        // window and can be saved again.
        vt::ui::showMessage(e.summary());
        return;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    if (!written)
        return;
    // Taken over only after a real write, because the next save is compared from these values.
    ShownFlag = Flag;
    ShownMemo = memo;
    try {
        vt::orderlist::OrderTargets::reread(editingSlice()->ADOConnection2, ShownOrder);
    } catch (const vt::db::DbError&) {
    }
    editingSlice()->RefreshShownRow(ShownRowId);
}

// Gives the chat page's file address with the buyer's ID as its query. An ID of a&b becomes
// id=a%26b, so the & does not start a second parameter; other scripts are encoded as well, which
// leaves plain ASCII for the conversion.
QUrl TForm7::MessengerAddress(const QString& programFolder, const QString& buyer)
{
    QUrl u = QUrl::fromLocalFile(programFolder + QStringLiteral("wangw.dbc"));
    // Every character that could end the value or start another part is encoded.
    u.setQuery(QStringLiteral("id=") + QString::fromLatin1(QUrl::toPercentEncoding(buyer)), QUrl::StrictMode);
    return u;
}

void TForm7::SpeedButton17Click()
{
    // The browser is made on the first click and kept for later ones, as a child of this window.
    if (!CppWebBrowser1) {
        // Out of sight: the page only hands the chat address on.
        CppWebBrowser1 = new vt::browser::BrowserView(this);
        CppWebBrowser1->setGeometry(-vt::ui::scaled(400), -vt::ui::scaled(100), vt::ui::scaled(300), vt::ui::scaled(17));
        // Decides on each address the page wants to open. True lets the browser load it, which is
        // granted to local files, about and data addresses; an aliim address goes to the system,
        // and the browser itself stays where it is.
        CppWebBrowser1->beforeNavigate = [this](const QUrl& u) {
            if (u.isLocalFile() || u.scheme() == QLatin1String("about") || u.scheme() == QLatin1String("data"))
                return true;
            // The messenger's own address goes to the program that handles it; nothing else.
            if (u.scheme() == QLatin1String("aliim"))
                vt::os::openDocument(u.toString());
            return false;
        };
        // The page hands the chat address on by itself, without a click on it.
        CppWebBrowser1->allowUnknownSchemes();
        CppWebBrowser1->show();
    }
    // The page is HTML whatever its file name says; it is read here and shown under its address.
    QFile page(editingSlice()->ProgramFolder + QStringLiteral("wangw.dbc"));
    // With the page file missing or the browser not ready, the click does nothing.
    if (!page.open(QIODevice::ReadOnly) || !CppWebBrowser1->ready())
        return;
    // The HTML is the same for all buyers; the ID reaches it through the query of the address.
    CppWebBrowser1->setContent(page.readAll(), QStringLiteral("text/html;charset=UTF-8"),
                                       MessengerAddress(editingSlice()->ProgramFolder, Edit4->text()));
}

void TForm7::CheckBox1Click()
{
    // Ticking starts a status check. Unticking returns to the coloured picture, which is also how
    // the window starts, so grey appears only as the result of a check.
    if (CheckBox1->isChecked())
        editingSlice()->fm7onlne();
    else
        setOnline(true);
}

void TForm7::SpeedButton18Click()
{
    // Emptied first, so a lookup that fails does not leave the carriers of an earlier address on
    // show.
    Memo1->clear();
    Memo2->clear();
    QString common, other;
    // Uses the address as typed, so a change can be tried out before it is saved.
    if (!editingSlice()->CarriersReaching(Edit7->text(), Edit8->text(), Edit11->text(), Edit9->text(), &common, &other))
        return;
    Memo1->setPlainText(common);
    Memo2->setPlainText(other);
}

// Opens a courier's site for the region in the fields. The caption is the key by which the courier
// is chosen, so it must match exactly.
void TForm7::OpenCourierSite(const QString& caption)
{
    const vt::editing::Region region{Edit6->text(), Edit7->text(), Edit8->text()};
    QString code;
    // This courier alone is given a region code, looked up by province. The first row found
    // supplies it; with no row the code stays empty and the site is opened all the same.
    if (caption == QStringLiteral("申通")) {
        try {
            vt::db::Dataset q(&editingSlice()->ADOConnection2);
            q.setSql(QStringLiteral("select 代码 from code where 省份=:p"));
            q.setParam(QStringLiteral(":p"), region.province);
            q.open();
            if (!q.isEmpty())
                code = q.asString(QStringLiteral("代码"));
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
            // After a failed lookup the site is not opened, unlike when the province is merely
            // unknown.
            return;
        }
    }
    courierSiteWindow(editingSlice()->MainWindow)->OpenCourier(caption, region, code);
}

// Each handler passes the caption its button has in the constructor's table. The numbers do not
// follow the order on screen, so go by the caption when changing one.
void TForm7::SpeedButton6Click() { OpenCourierSite(QStringLiteral("中通")); }
void TForm7::SpeedButton4Click() { OpenCourierSite(QStringLiteral("申通")); }
void TForm7::SpeedButton5Click() { OpenCourierSite(QStringLiteral("百世")); }
void TForm7::SpeedButton7Click() { OpenCourierSite(QStringLiteral("圆通")); }
void TForm7::SpeedButton8Click() { OpenCourierSite(QStringLiteral("韵达")); }
void TForm7::SpeedButton9Click() { OpenCourierSite(QStringLiteral("顺丰")); }
void TForm7::SpeedButton10Click() { OpenCourierSite(QStringLiteral("宅急送")); }
void TForm7::SpeedButton11Click() { OpenCourierSite(QStringLiteral("天天")); }
void TForm7::SpeedButton12Click() { OpenCourierSite(QStringLiteral("优速")); }
void TForm7::SpeedButton13Click() { OpenCourierSite(QStringLiteral("快捷")); }
void TForm7::SpeedButton14Click() { OpenCourierSite(QStringLiteral("全峰")); }
void TForm7::SpeedButton15Click() { OpenCourierSite(QStringLiteral("国通")); }
void TForm7::SpeedButton16Click() { OpenCourierSite(QStringLiteral("德邦")); }


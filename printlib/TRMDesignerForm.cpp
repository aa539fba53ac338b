/*
 * Builds the template designer's window: a bar of buttons and watermark controls laid over the
 * engine's designer, working on one ReportModule. The constructor wires each control to its
 * handler, and the first show loads the stored watermark settings. The style radios and the depth
 * arrows both end in showWatermark(), which redraws memo12 and Picture9 in the edited model.
 * Saving writes the watermark settings before the template, and previewing hands the edited model
 * to the module. The module is held by reference, so it has to outlive the window.
 */
#include "printlib/TRMDesignerForm.h"
#include "printlib/PrintSettings.h"
#include "printlib/ReportModule.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>

namespace vt::printlib {

namespace {

constexpr double kPixel = 25.4 / 96.0; // one screen pixel in mm

// Variables the library fills before a print, offered with the dictionary's own.
const char* const kFilledVariables[] = {"寄方.姓名", "寄方.地址", "寄方.电话", "寄方.签名", "寄方.店名", "始发地",
                                        "自定义1",   "自定义2",   "寄方.固话", "寄方.手机", "发件网点", "网址",
                                        "网店二维码", "自定义",   "卖家旺旺", "年",        "月",       "日",
                                        "日期",      "目的地",    "寄件日期"};

// Drawn at 22 by 22 pixels, the icon size the constructor gives SpeedButton1, so the cross is
// shown unscaled.
QIcon closeGlyph(bool hover)
{
    QPixmap pm(22, 22);
    pm.fill(hover ? QColor(232, 17, 35) : QColor(241, 241, 241));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hover ? Qt::white : QColor(90, 90, 90), 2));
    p.drawLine(QPointF(6, 6), QPointF(16, 16));
    p.drawLine(QPointF(16, 6), QPointF(6, 16));
    return QIcon(pm);
}

QToolButton* barButton(const QString& text)
{
    auto* b = new QToolButton;
    b->setText(text);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setStyleSheet(QStringLiteral("QToolButton{color:rgb(91,172,238);font-size:15px;padding:2px 10px;border:none}"
                                    "QToolButton:hover{background:rgb(225,235,245)}"));
    return b;
}

QFrame* panel(QWidget* child = nullptr)
{
    auto* f = new QFrame;
    f->setFrameShape(QFrame::NoFrame);
    auto* l = new QHBoxLayout(f);
    l->setContentsMargins(0, 0, 0, 0);
    if (child) l->addWidget(child);
    return f;
}

} // namespace

// A click does not touch the box: it only emits the position next to the current one, and the
// receiver writes the text. At 9 the right arrow emits 10, so the receiver has to limit the value.
UpDown::UpDown(QLineEdit* associate, QWidget* parent) : QWidget(parent), associate_(associate)
{
    down = new QToolButton;
    down->setArrowType(Qt::LeftArrow);
    up = new QToolButton;
    up->setArrowType(Qt::RightArrow);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(down);
    l->addWidget(up);
    connect(down, &QToolButton::clicked, this, [this] { emit changingEx(position() - 1); });
    connect(up, &QToolButton::clicked, this, [this] { emit changingEx(position() + 1); });
}

// Read from the box at each click, so there is no second counter to keep in step. Text that is no
// number gives min, and 12 gives 9.
int UpDown::position() const
{
    bool ok = false;
    const int v = associate_->text().trimmed().toInt(&ok);
    return ok ? std::clamp(v, min, max) : min;
}

TRMDesignerForm::TRMDesignerForm(ReportModule& module, QWidget* parent)
    : vt::report::DesignerWindow(module.RMReport1, module.templatePath, parent), m_(module)
{
    setObjectName(QStringLiteral("TRMDesignerForm"));
    // Without a system frame there is no title bar, so Panel1 does the dragging and SpeedButton1
    // the closing.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(241, 241, 241));
    setPalette(pal);
    setAutoFillBackground(true);

    Panel1 = new QFrame;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(31);
    Panel1->setAutoFillBackground(true);
    Panel1->setPalette(pal);
    // Without tracking, moves arrive only while a button is held, and the close icon would keep
    // its hover look when the pointer returns to the bar.
    Panel1->setMouseTracking(true);
    SpeedButton2 = barButton(QStringLiteral("保存"));
    SpeedButton4 = barButton(QStringLiteral("预览"));
    SpeedButton5 = barButton(QStringLiteral("页面设置"));
    Panel3 = panel(SpeedButton2);
    Panel4 = panel(SpeedButton4);
    Panel5 = panel(SpeedButton5);
    Label1 = new QLabel(QStringLiteral("水印："));
    RadioGroup1 = new QWidget;
    RadioGroup1Items = new QButtonGroup(this);
    auto* radios = new QHBoxLayout(RadioGroup1);
    radios->setContentsMargins(0, 0, 0, 0);
    const QStringList styles = {QStringLiteral("无"), QStringLiteral("普通"), QStringLiteral("反白")};
    for (int i = 0; i < styles.size(); ++i) {
        auto* r = new QRadioButton(styles[i]);
        // The button's id is the watermark style itself (0, 1 or 2), so the order of the texts
        // above must match the stored values.
        RadioGroup1Items->addButton(r, i);
        radios->addWidget(r);
    }
    Label5 = new QLabel(QStringLiteral("深度："));
    Edit3 = new QLineEdit(QStringLiteral("5"));
    // Read-only, so the depth changes only through the arrows and the stored setting loaded in
    // FormShow().
    Edit3->setReadOnly(true);
    Edit3->setFixedWidth(28);
    Edit3->setAlignment(Qt::AlignCenter);
    UpDown1 = new UpDown(Edit3);
    Panel6 = new QFrame;
    Panel6->setFixedSize(4, 4);
    // A tiny focus target: the watermark handlers move the focus here, off the control just used.
    Panel6->setFocusPolicy(Qt::StrongFocus);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIconSize(QSize(22, 22));
    SpeedButton3 = new QToolButton;
    // SpeedButton3 and SpeedButton6 stay hidden and serve as icon stores, hover and normal, from
    // which SpeedButton1 takes its look.
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setIcon(closeGlyph(true));
    SpeedButton3->hide();
    SpeedButton6 = new QToolButton;
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton6->setIcon(closeGlyph(false));
    SpeedButton6->hide();
    SpeedButton1->setIcon(SpeedButton6->icon());
    Panel2 = panel(SpeedButton1);

    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    for (QWidget* w : {static_cast<QWidget*>(Panel3), static_cast<QWidget*>(Panel4), static_cast<QWidget*>(Panel5)})
        row->addWidget(w);
    row->addSpacing(24);
    row->addWidget(Label1);
    row->addWidget(RadioGroup1);
    row->addSpacing(16);
    row->addWidget(Label5);
    row->addWidget(Edit3);
    row->addWidget(UpDown1); // right after the box
    row->addWidget(Panel6);
    row->addStretch(1);
    row->addWidget(Panel2);
    row->addWidget(SpeedButton3);
    row->addWidget(SpeedButton6);
    setExtensionBar(Panel1);

    // names to insert: the bound data sets and the dictionary
    QMap<QString, QStringList> sets;
    for (const QString& name : m_.context.dataSetNames())
        if (vt::report::DataSet* ds = m_.context.dataSet(name))
            sets.insert(name, ds->fields());
    // Designing a note offers the detail fields even when no such data set is bound, so they can
    // still be placed.
    if (m_.taskKind == NoteDesignTask && !sets.contains(QStringLiteral("发货明细")))
        sets.insert(QStringLiteral("发货明细"), {QStringLiteral("tid"), QStringLiteral("品名"), QStringLiteral("规格"),
                                                 QStringLiteral("商家编码"), QStringLiteral("数量"), QStringLiteral("单价")});
    setDataFields(sets);
    // The dictionary's names come first and a filled variable is added only if absent, so none is
    // listed twice. Sorting last mixes both sources into one order.
    QStringList vars = m_.context.variables().keys();
    if (m_.taskKind <= NotePrintTask)
        for (const char* v : kFilledVariables)
            if (!vars.contains(QString::fromUtf8(v))) vars << QString::fromUtf8(v);
    vars.sort();
    setVariables(vars);
    // The template passed in is ignored, because SpeedButton4Click() takes model() itself; both
    // ways to preview thus run the same checks.
    setPreviewHandler([this](const vt::report::ReportTemplate&) { SpeedButton4Click(); });

    connect(SpeedButton1, &QToolButton::clicked, this, reported([this] { SpeedButton1Click(); }));
    connect(SpeedButton3, &QToolButton::clicked, this, reported([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QToolButton::clicked, this, reported([this] { SpeedButton2Click(); }));
    connect(SpeedButton4, &QToolButton::clicked, this, reported([this] { SpeedButton4Click(); }));
    connect(SpeedButton5, &QToolButton::clicked, this, reported([this] { SpeedButton5Click(); }));
    // A change of style toggles two buttons, the one left and the one chosen; testing checked runs
    // the handler once. Checking a button from code fires this too, which FormShow() relies on.
    connect(RadioGroup1Items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) reported([this] { RadioGroup1Click(); })();
    });
    connect(UpDown1, &UpDown::changingEx, this, [this](int depth) { reported([this, depth] { UpDown1ChangingEx(depth); })(); });
    SpeedButton1->installEventFilter(this);
    Panel1->installEventFilter(this);
    vt::ui::pressOnEscape(this, SpeedButton1);
}

int TRMDesignerForm::radioIndex() const { return RadioGroup1Items->checkedId(); }

void TRMDesignerForm::showEvent(QShowEvent* e)
{
    vt::report::DesignerWindow::showEvent(e);
    // A window can be shown more than once. Loading again would put the stored settings over
    // choices not yet saved, so the flag is set before the call.
    if (!shown_) {
        shown_ = true;
        reported([this] { FormShow(); })();
    }
}

void TRMDesignerForm::FormShow()
{
    if (QScreen* s = screen()) {
        const QRect g = s->geometry();
        // Covers the screen except its lowest 30 pixels: 1920 by 1080 gives a window of 1920 by
        // 1050.
        setGeometry(g.left(), g.top(), g.width(), g.height() - 30);
    }
    if (m_.taskKind >= NoteDesignTask)
        return; // watermark settings belong to waybill templates
    const TemplateSettings st = readTemplateSettings(m_.templateSection);
    // The depth must be in the box before a radio is checked below, since RadioGroup1Click() reads
    // it from there.
    Edit3->setText(QString::number(st.watermarkDepth));
    int style = st.watermarkStyle;
    // A style of -1 is replaced by one read off the template: Picture9 at least one pixel wide
    // (about 0.265 mm) means 1, a narrower or absent one 0. The tiny tolerance absorbs rounding of
    // a width of exactly one pixel. The result is stored at once, without waiting for a save.
    if (style == -1) {
        const vt::report::ReportObject* pic = model().find(QStringLiteral("Picture9"));
        style = pic && pic->w >= kPixel - 1e-9 ? 1 : 0;
        writeWatermarkStyle(m_.templateSection, style);
    }
    // Set before the radio is checked, so that RadioGroup1Click() finds no difference and opening
    // a template does not count as an edit.
    designerWatermarkStyle = style;
    if (QAbstractButton* b = RadioGroup1Items->button(style))
        b->setChecked(true); // shows the style on the order row (RadioGroup1Click)
}

void TRMDesignerForm::SpeedButton1Click()
{
    // The normal cross is put back first, so a window that stays open after the question does not
    // keep the hover icon.
    SpeedButton1->setIcon(SpeedButton6->icon());
    if (confirmClose())
        done(QDialog::Accepted);
}

void TRMDesignerForm::SpeedButton2Click() { save(); }

bool TRMDesignerForm::save()
{
    // The settings go first: when they cannot be written, the template is left unsaved as well and
    // the caller gets false.
    if (m_.taskKind < NoteDesignTask) {
        try {
            writeWatermark(m_.templateSection, Edit3->text().trimmed().toInt(), radioIndex());
        } catch (const vt::text::IniFileError& e) {
            vt::ui::messageBox(QStringLiteral("水印设置无法保存，模板未保存。\n%1").arg(e.message()),
                               QStringLiteral("提示信息"), vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
            return false;
        }
    }
    return vt::report::DesignerWindow::save();
}

void TRMDesignerForm::SpeedButton4Click()
{
    if (m_.taskKind == NoteDesignTask && m_.ADOQuery1.asInteger(QStringLiteral("ordercount")) != 1)
        return; // a merged order is not previewed while designing
    // The module's report is replaced by the model as it stands, so the preview includes edits not
    // yet saved.
    m_.RMReport1 = model();
    if (m_.taskKind < NoteDesignTask) {
        try {
            // A failure here is reported and ends the click, so no preview opens after it.
            m_.bfpr();
        } catch (...) {
            reportTaskFailure();
            return;
        }
    }
    m_.showPreview();
}

void TRMDesignerForm::SpeedButton5Click() { pageSetup(); }

void TRMDesignerForm::RadioGroup1Click()
{
    const int choice = radioIndex();
    if (choice < 0)
        return;
    // Compared with the style last shown: choosing 2 after 1 is an edit, while the check made on
    // opening only redraws.
    const bool changed = choice != designerWatermarkStyle;
    if (changed) {
        Panel6->setFocus();
        designerWatermarkStyle = choice;
    }
    showWatermark(choice, Edit3->text().trimmed().toInt(), watermarkPointSize(m_.DpiClass), false, changed);
}

void TRMDesignerForm::UpDown1ChangingEx(int newDepth)
{
    // Judged before the clamp. From 5 the right arrow brings 6, a change; from 9 it brings 10,
    // which is clamped back to 9 and redrawn without counting as one.
    const bool changed = newDepth >= 1 && newDepth <= 9;
    newDepth = std::clamp(newDepth, 1, 9);
    Panel6->setFocus();
    Edit3->setText(QString::number(newDepth));
    showWatermark(radioIndex(), newDepth, 72, true, changed);
}

void TRMDesignerForm::showWatermark(int style, int depth, int pointSize, bool fromArrows, bool markChanged)
{
    // With no open query these texts stay empty, and the sample text further down is used.
    const QString sortCode = m_.ADOQuery1.active() ? m_.ADOQuery1.asString(QStringLiteral("目的地编码")) : QString();
    const QString hub = m_.ADOQuery1.active() ? m_.ADOQuery1.asString(QStringLiteral("集包地")) : QString();
    const QString destination = m_.ADOQuery1.active() ? m_.ADOQuery1.asString(QStringLiteral("目的地")) : QString();
    // The lambda captures the arguments and local texts by reference, so it may be used only until
    // this call returns.
    auto change = [&](vt::report::ReportTemplate& t) {
        vt::report::ReportObject* memo12 = t.find(QStringLiteral("memo12"));
        vt::report::ReportObject* pic = t.find(QStringLiteral("Picture9"));
        if (!memo12 || !pic)
            return; // a template without them shows no watermark
        // Styles 0 and 2 both take the picture away; 0 is then finished, while 2 goes on to shade
        // memo12. A width of 0 is also what FormShow() reads as style 0.
        if (style == 0 || style == 2) {
            memo12->FillColor = QColor();
            pic->w = 0;
            QImage empty(50, 90, QImage::Format_RGB16);
            empty.fill(Qt::white);
            pic->image = empty;
            pic->imageData.clear();
        }
        if (style != 1 && style != 2)
            return;
        QColor fontColor;
        // Style 2 puts the grey behind memo12's text, style 1 into the letters of the picture. A
        // depth outside 1 to 9 leaves the colour invalid, so no grey is set.
        if (depth == 0) {
            if (style == 2) memo12->FillColor = QColor();
        } else if (depth >= 1 && depth <= 9) {
            if (style == 2) memo12->FillColor = watermarkGrey(depth);
            else fontColor = watermarkGrey(depth);
        }
        // a sample of the sorting code the watermark shows
        if (!sortCode.isEmpty()) {
            memo12->text = watermarkTextFor(sortCode, m_.templateCode, hub);
            // Only the arrows renew this variable. It lives in the module's context, not in the
            // template being changed.
            if (fromArrows)
                m_.context.setVariable(QStringLiteral("目的地"), destinationText(destination, sortCode, m_.templateCode));
        } else {
            memo12->text = QStringLiteral("003");
        }
        if (style == 1) {
            memo12->FillColor = QColor();
            // The picture is 20 pixels (about 5.29 mm) narrower than memo12 when the arrows call
            // or when it lies less than 11 pixels (about 2.91 mm) from the top. A memo12 of 60 mm
            // then gives about 54.71 mm.
            pic->w = fromArrows || pic->y < 11 * kPixel ? memo12->w - 20 * kPixel : memo12->w;
            pic->image = watermarkPicture(memo12->text.trimmed(), pointSize, fontColor);
            // Cleared along with the new image, so the former picture's data does not stay beside
            // it.
            pic->imageData.clear();
        }
    };
    if (markChanged)
        edit(QStringLiteral("水印"), change);
    else
        adjust(change);
}

bool TRMDesignerForm::eventFilter(QObject* o, QEvent* e)
{
    // The hover icon is undone by the next move over Panel1, not by a leave event.
    if (o == SpeedButton1 && e->type() == QEvent::Enter) {
        SpeedButton1->setIcon(SpeedButton3->icon());
    } else if (o == Panel1) {
        // A mouse event only for the mouse types.
        auto mouse = [e] { return static_cast<QMouseEvent*>(e); };
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            designerDragOrigin = mouse()->position().toPoint();
            break;
        case QEvent::MouseMove:
            SpeedButton1->setIcon(SpeedButton6->icon());
            // The origin doubles as the drag flag, as a release resets it to 0,0. Pressed at
            // 100,10 and now at 130,15, the window moves by 30,5; the bar moves along, so the
            // pointer is at 100,10 again and the origin stays valid.
            if (designerDragOrigin.x() > 0 && (mouse()->buttons() & Qt::LeftButton))
                move(pos() + mouse()->position().toPoint() - designerDragOrigin);
            break;
        case QEvent::MouseButtonRelease:
            designerDragOrigin = QPoint();
            break;
        default:
            break;
        }
    }
    return vt::report::DesignerWindow::eventFilter(o, e);
}

void designTemplate(ReportModule& module)
{
    // The form lives on the stack for the modal run, so it is gone before the caller continues
    // with the module.
    TRMDesignerForm form(module);
    vt::ui::execModal(&form);
}

} // namespace vt::printlib

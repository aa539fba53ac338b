/*
 * Shows the selected object or band of the designer window and turns each change in a widget into
 * an edit of the template. load() copies the model into the widgets and shows just the groups that
 * suit the selection. In the other direction, widget signals go through change() for objects or
 * changeBand() for bands, which pass a small function to the window's edit(). Both directions
 * share loading_: while load() runs, the signals it causes are dropped, as they would otherwise
 * come back as edits.
 */
#include "platform/report/DesignerProperties.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TextBoxes.h"
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vt::report {

namespace {

// With keyboard tracking off, valueChanged waits until the entry is finished, so typing 12.5 makes
// one edit and not one for each digit. The default range reaches below zero; callers that need a
// size of at least 0 pass their own limits.
QDoubleSpinBox* mmSpin(double lo = -1000, double hi = 1000)
{
    auto* s = new QDoubleSpinBox;
    s->setRange(lo, hi);
    s->setDecimals(2);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    s->setKeyboardTracking(false);
    return s;
}

// An invalid colour stands for none and clears the style. Otherwise the button is painted in the
// colour, with text that contrasts: black has lightness 0 and gets white text, light gray has 192
// and gets black.
void showColor(QPushButton* b, const QColor& c)
{
    b->setText(c.isValid() ? c.name() : QStringLiteral("无"));
    b->setStyleSheet(c.isValid() ? QStringLiteral("QPushButton{background:%1;color:%2}")
                                       .arg(c.name(), c.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black"))
                                 : QString());
}

// Leaves the box alone when it already holds the value, so a reload does not rewrite what the user
// is working in.
template <typename W, typename V>
void setIfDifferent(W* w, const V& v)
{
    if (w->value() != v) w->setValue(v);
}

} // namespace

// Builds the groups from top to bottom, then connects them, then calls load(). That last call asks
// the window for its selection and model, so the window must be able to answer both before it
// creates this panel.
DesignerProperties::DesignerProperties(DesignerWindow* window) : QWidget(window), w_(window)
{
    setObjectName(QStringLiteral("DesignerProperties"));
    auto* root = new QVBoxLayout(this);
    caption = new QLabel;
    caption->setStyleSheet(QStringLiteral("font-weight:bold"));
    root->addWidget(caption);

    objectGroup = new QGroupBox(QStringLiteral("对象"));
    auto* of = new QFormLayout(objectGroup);
    nameEdit = new QLineEdit;
    xSpin = mmSpin(); ySpin = mmSpin(); wSpin = mmSpin(); hSpin = mmSpin();
    printableCheck = new QCheckBox(QStringLiteral("打印此对象"));
    of->addRow(QStringLiteral("名称"), nameEdit);
    of->addRow(QStringLiteral("左"), xSpin);
    of->addRow(QStringLiteral("上"), ySpin);
    of->addRow(QStringLiteral("宽"), wSpin);
    of->addRow(QStringLiteral("高"), hSpin);
    of->addRow(QString(), printableCheck);
    root->addWidget(objectGroup);

    textGroup = new QGroupBox(QStringLiteral("内容"));
    auto* tv = new QVBoxLayout(textGroup);
    textLabel = new QLabel(QStringLiteral("文本（[表达式] 部分打印时计算）"));
    textLabel->setWordWrap(true);
    textEdit = new vt::ui::PlainTextBox;
    textEdit->setMaximumHeight(90);
    tv->addWidget(textLabel);
    tv->addWidget(textEdit);
    root->addWidget(textGroup);

    fontGroup = new QGroupBox(QStringLiteral("字体"));
    auto* ff = new QFormLayout(fontGroup);
    fontCombo = new QFontComboBox;
    sizeSpin = new QDoubleSpinBox;
    sizeSpin->setRange(1, 500);
    sizeSpin->setDecimals(1);
    sizeSpin->setKeyboardTracking(false);
    boldCheck = new QCheckBox(QStringLiteral("粗体"));
    italicCheck = new QCheckBox(QStringLiteral("斜体"));
    colorButton = new QPushButton;
    auto* style = new QHBoxLayout;
    style->addWidget(boldCheck);
    style->addWidget(italicCheck);
    ff->addRow(QStringLiteral("字体"), fontCombo);
    ff->addRow(QStringLiteral("字号"), sizeSpin);
    ff->addRow(QString(), style);
    ff->addRow(QStringLiteral("颜色"), colorButton);
    root->addWidget(fontGroup);

    layoutGroup = new QGroupBox(QStringLiteral("对齐与换行"));
    auto* lf = new QFormLayout(layoutGroup);
    alignCombo = new QComboBox;
    // The order of the entries is the order of the HAlign values, since the index is cast to the
    // enum and back. The vertical alignment and barcode type lists depend on their enums in the
    // same way.
    alignCombo->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    valignCombo = new QComboBox;
    valignCombo->addItems({QStringLiteral("顶端"), QStringLiteral("中间"), QStringLiteral("底端")});
    rotationCombo = new QComboBox;
    rotationCombo->addItems({QStringLiteral("0°"), QStringLiteral("90°"), QStringLiteral("180°"), QStringLiteral("270°")});
    wrapCheck = new QCheckBox(QStringLiteral("自动换行"));
    stretchCheck = new QCheckBox(QStringLiteral("自动伸展"));
    spacingSpin = new QDoubleSpinBox;
    spacingSpin->setRange(-100, 100);
    spacingSpin->setDecimals(1);
    spacingSpin->setSuffix(QStringLiteral(" pt"));
    spacingSpin->setKeyboardTracking(false);
    lf->addRow(QStringLiteral("水平"), alignCombo);
    lf->addRow(QStringLiteral("垂直"), valignCombo);
    lf->addRow(QStringLiteral("旋转"), rotationCombo);
    lf->addRow(QStringLiteral("行距"), spacingSpin);
    lf->addRow(QString(), wrapCheck);
    lf->addRow(QString(), stretchCheck);
    root->addWidget(layoutGroup);

    frameGroup = new QGroupBox(QStringLiteral("边框与填充"));
    auto* fr = new QFormLayout(frameGroup);
    frameLeft = new QCheckBox(QStringLiteral("左"));
    frameTop = new QCheckBox(QStringLiteral("上"));
    frameRight = new QCheckBox(QStringLiteral("右"));
    frameBottom = new QCheckBox(QStringLiteral("下"));
    auto* sides = new QHBoxLayout;
    for (QCheckBox* c : {frameLeft, frameTop, frameRight, frameBottom})
        sides->addWidget(c);
    frameWidthSpin = mmSpin(0, 50);
    frameWidthSpin->setSingleStep(0.1);
    frameColorButton = new QPushButton;
    fillCheck = new QCheckBox(QStringLiteral("填充"));
    fillColorButton = new QPushButton;
    auto* fillRow = new QHBoxLayout;
    fillRow->addWidget(fillCheck);
    fillRow->addWidget(fillColorButton, 1);
    fr->addRow(QStringLiteral("边框"), sides);
    fr->addRow(QStringLiteral("线宽"), frameWidthSpin);
    fr->addRow(QStringLiteral("线色"), frameColorButton);
    fr->addRow(QStringLiteral("底色"), fillRow);
    root->addWidget(frameGroup);

    barcodeGroup = new QGroupBox(QStringLiteral("条码"));
    auto* bf = new QFormLayout(barcodeGroup);
    symbologyCombo = new QComboBox;
    symbologyCombo->addItems({QStringLiteral("Code 128"), QStringLiteral("QR 二维码")});
    showTextCheck = new QCheckBox(QStringLiteral("显示文字"));
    bf->addRow(QStringLiteral("类型"), symbologyCombo);
    bf->addRow(QString(), showTextCheck);
    root->addWidget(barcodeGroup);

    pictureGroup = new QGroupBox(QStringLiteral("图片"));
    auto* pf = new QVBoxLayout(pictureGroup);
    auto* pb = new QHBoxLayout;
    loadPictureButton = new QPushButton(QStringLiteral("载入图片…"));
    clearPictureButton = new QPushButton(QStringLiteral("清除图片"));
    pb->addWidget(loadPictureButton);
    pb->addWidget(clearPictureButton);
    keepAspectCheck = new QCheckBox(QStringLiteral("保持比例"));
    pf->addLayout(pb);
    pf->addWidget(keepAspectCheck);
    root->addWidget(pictureGroup);

    bandGroup = new QGroupBox(QStringLiteral("栏"));
    auto* bnd = new QFormLayout(bandGroup);
    // The type travels as item data, so unlike the alignment lists this one may be reordered
    // without changing what an entry means.
    bandTypeCombo = new QComboBox;
    for (BandType t : {BandType::PageHeader, BandType::ReportTitle, BandType::MasterData, BandType::DetailData,
                       BandType::Summary, BandType::PageFooter})
        bandTypeCombo->addItem(bandTypeName(t), int(t));
    bandHeightSpin = mmSpin(0, 1000);
    bandDataSetCombo = new QComboBox;
    // Editable, so a data set name can be typed even if it is not in the list.
    bandDataSetCombo->setEditable(true);
    bnd->addRow(QStringLiteral("类型"), bandTypeCombo);
    bnd->addRow(QStringLiteral("高度"), bandHeightSpin);
    bnd->addRow(QStringLiteral("数据集"), bandDataSetCombo);
    root->addWidget(bandGroup);
    root->addStretch(1);

    // ---- changes ----
    connect(nameEdit, &QLineEdit::editingFinished, this, [this] {
        const QString n = nameEdit->text().trimmed();
        // Finding the selected object itself is no clash; it only means that the name was left as
        // it was.
        const ObjectRef other = w_->findObject(n);
        if (n.isEmpty() || (other.valid() && other != w_->selection())) {
            // Names are unique: code finds objects by them. The box, still focused, shows the
            // name kept.
            if (const ReportObject* o = w_->object(w_->selection()))
                nameEdit->setText(o->name);
            load();
            return;
        }
        change(QStringLiteral("name"), [n](ReportObject& o) { o.name = n; });
    });
    // Wires one number box to one double field of the object through a pointer to member. The
    // inner function copies key and m, so it stays valid after the constructor returns; key must
    // be a string that lives on, as the literals below do.
    auto geometry = [this](QDoubleSpinBox* s, const char* key, double ReportObject::*m) {
        connect(s, &QDoubleSpinBox::valueChanged, this,
                [this, key, m](double v) { change(QLatin1String(key), [m, v](ReportObject& o) { o.*m = v; }); });
    };
    geometry(xSpin, "x", &ReportObject::x);
    geometry(ySpin, "y", &ReportObject::y);
    geometry(wSpin, "w", &ReportObject::w);
    geometry(hSpin, "h", &ReportObject::h);
    connect(printableCheck, &QCheckBox::toggled, this,
            [this](bool on) { change(QStringLiteral("printable"), [on](ReportObject& o) { o.printable = on; }); });
    // Fires on every change of the text, not just at the end of an entry, so each keystroke
    // reaches the window as an edit under the same key.
    connect(textEdit, &QPlainTextEdit::textChanged, this, [this] {
        const QString s = textEdit->toPlainText();
        change(QStringLiteral("text"), [s](ReportObject& o) { o.text = s; });
    });
    connect(fontCombo, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        const QString family = f.family();
        change(QStringLiteral("family"), [family](ReportObject& o) { o.font.family = family; });
    });
    connect(sizeSpin, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { change(QStringLiteral("size"), [v](ReportObject& o) { o.font.size = v; }); });
    connect(boldCheck, &QCheckBox::toggled, this,
            [this](bool on) { change(QStringLiteral("bold"), [on](ReportObject& o) { o.font.bold = on; }); });
    connect(italicCheck, &QCheckBox::toggled, this,
            [this](bool on) { change(QStringLiteral("italic"), [on](ReportObject& o) { o.font.italic = on; }); });
    // The panel sits in the designer's dialog: Enter in one of its boxes ends that entry and
    // presses none of these buttons (the first would open the colour chooser).
    for (QPushButton* b : {colorButton, frameColorButton, fillColorButton, loadPictureButton, clearPictureButton})
        b->setAutoDefault(false);
    connect(colorButton, &QPushButton::clicked, this, [this] {
        const ReportObject* o = w_->object(w_->selection());
        if (!o) return;
        // The chooser runs its own event loop, so o is used only to get the starting colour.
        // Afterwards change() looks up the selection afresh. An invalid result means the user
        // cancelled, and nothing is edited.
        const QColor c = pickColor(o->font.color);
        if (c.isValid()) change(QStringLiteral("color"), [c](ReportObject& r) { r.font.color = c; });
    });
    connect(alignCombo, &QComboBox::currentIndexChanged, this,
            [this](int i) { change(QStringLiteral("align"), [i](ReportObject& o) { o.align = HAlign(i); }); });
    connect(valignCombo, &QComboBox::currentIndexChanged, this,
            [this](int i) { change(QStringLiteral("valign"), [i](ReportObject& o) { o.valign = VAlign(i); }); });
    // The index counts quarter turns: entry 3 stores 270, and load() divides by 90 to get back to
    // 3.
    connect(rotationCombo, &QComboBox::currentIndexChanged, this,
            [this](int i) { change(QStringLiteral("rotation"), [i](ReportObject& o) { o.rotation = 90 * i; }); });
    connect(spacingSpin, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { change(QStringLiteral("spacing"), [v](ReportObject& o) { o.LineSpacing = v; }); });
    connect(wrapCheck, &QCheckBox::toggled, this,
            [this](bool on) { change(QStringLiteral("wrap"), [on](ReportObject& o) { o.wrap = on; }); });
    connect(stretchCheck, &QCheckBox::toggled, this,
            [this](bool on) { change(QStringLiteral("stretch"), [on](ReportObject& o) { o.stretch = on; }); });
    // The four boxes share one bit field, so each handler sets or clears its own bit and leaves
    // the other sides as they are.
    const QList<QPair<QCheckBox*, int>> sideBits = {
        {frameLeft, FrameLeft}, {frameTop, FrameTop}, {frameRight, FrameRight}, {frameBottom, FrameBottom}};
    for (const auto& sb : sideBits) {
        const int bit = sb.second;
        connect(sb.first, &QCheckBox::toggled, this, [this, bit](bool on) {
            change(QStringLiteral("frame"), [bit, on](ReportObject& o) { o.frameSides = on ? o.frameSides | bit : o.frameSides & ~bit; });
        });
    }
    connect(frameWidthSpin, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { change(QStringLiteral("frameWidth"), [v](ReportObject& o) { o.frameWidth = v; }); });
    connect(frameColorButton, &QPushButton::clicked, this, [this] {
        const ReportObject* o = w_->object(w_->selection());
        if (!o) return;
        const QColor c = pickColor(o->frameColor);
        if (c.isValid()) change(QStringLiteral("frameColor"), [c](ReportObject& r) { r.frameColor = c; });
    });
    // There is no separate flag for filling: an invalid FillColor means none. Unticking therefore
    // drops the colour, and ticking again starts from light gray.
    connect(fillCheck, &QCheckBox::toggled, this, [this](bool on) {
        change(QStringLiteral("fill"), [on](ReportObject& o) { o.FillColor = on ? QColor(Qt::lightGray) : QColor(); });
    });
    connect(fillColorButton, &QPushButton::clicked, this, [this] {
        const ReportObject* o = w_->object(w_->selection());
        if (!o) return;
        // Without a fill the chooser opens on light gray, the same colour that ticking the box
        // gives. Accepting a colour here also turns the fill on, because the field becomes valid.
        const QColor c = pickColor(o->FillColor.isValid() ? o->FillColor : QColor(Qt::lightGray));
        if (c.isValid()) change(QStringLiteral("fillColor"), [c](ReportObject& r) { r.FillColor = c; });
    });
    connect(symbologyCombo, &QComboBox::currentIndexChanged, this,
            [this](int i) { change(QStringLiteral("symbology"), [i](ReportObject& o) { o.symbology = Symbology(i); }); });
    connect(showTextCheck, &QCheckBox::toggled, this,
            [this](bool on) { change(QStringLiteral("showText"), [on](ReportObject& o) { o.showText = on; }); });
    connect(keepAspectCheck, &QCheckBox::toggled, this,
            [this](bool on) { change(QStringLiteral("keepAspect"), [on](ReportObject& o) { o.keepAspect = on; }); });
    connect(loadPictureButton, &QPushButton::clicked, this, [this] {
        const QString path = vt::ui::getOpenFileName(this, QStringLiteral("载入图片"), QString(),
                                                     QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
        if (path.isEmpty()) return;
        QByteArray data;
        QImage img;
        if (!readPictureFile(path, 8 * 1024 * 1024, &data, &img)) {
            vt::ui::messageBox(QStringLiteral("图片无法读取：%1").arg(path), QStringLiteral("提示信息"));
            return;
        }
        // The file's bytes and the decoded image belong together, so both change in a single edit;
        // clearing empties both as well.
        change(QStringLiteral("picture"), [data, img](ReportObject& o) { o.imageData = data; o.image = img; });
    });
    connect(clearPictureButton, &QPushButton::clicked, this,
            [this] { change(QStringLiteral("picture"), [](ReportObject& o) { o.imageData.clear(); o.image = QImage(); }); });

    connect(bandTypeCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        const BandType t = BandType(bandTypeCombo->itemData(i).toInt());
        changeBand(QStringLiteral("type"), [t](Band& b) { b.type = t; });
    });
    connect(bandHeightSpin, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { changeBand(QStringLiteral("height"), [v](Band& b) { b.height = v; }); });
    // Reacts to typed text as well as to a picked entry, and stores the name without surrounding
    // blanks.
    connect(bandDataSetCombo, &QComboBox::currentTextChanged, this, [this](const QString& s) {
        const QString name = s.trimmed();
        changeBand(QStringLiteral("dataSet"), [name](Band& b) { b.dataSet = name; });
    });
    // Brings the panel into line with the current selection, which also hides the groups that do
    // not apply.
    load();
}

// Replaces the list on offer without touching the band's own data set name.
void DesignerProperties::setDataSetNames(const QStringList& names)
{
    // clear() would otherwise report an empty text, and changeBand() would write that into the
    // selected band.
    QSignalBlocker b(bandDataSetCombo);
    const QString cur = bandDataSetCombo->currentText();
    bandDataSetCombo->clear();
    // The blank entry lets the user pick no data set.
    bandDataSetCombo->addItem(QString());
    bandDataSetCombo->addItems(names);
    // As the box is editable, the former text comes back even if the new list does not contain it.
    bandDataSetCombo->setCurrentText(cur);
}

// Applies f to the selected object as one edit. It does nothing while load() is filling the
// widgets or when no object is selected.
void DesignerProperties::change(const QString& key, const std::function<void(ReportObject&)>& f)
{
    if (loading_)
        return;
    const ObjectRef ref = w_->selection();
    if (!w_->object(ref))
        return;
    // The edit carries the reference and not a pointer, and the object is looked up again when the
    // function runs. The key names property, band and index: the x of object 2 in band 1 gives
    // x:1:2, so the same property of another object has a different key.
    w_->edit(QStringLiteral("修改属性"),
             [this, ref, f](ReportTemplate&) {
                 if (ReportObject* o = w_->object(ref)) f(*o);
             },
             QStringLiteral("%1:%2:%3").arg(key).arg(ref.band).arg(ref.index));
}

// Counterpart of change() for the band's own fields, with a key such as band-height:1.
void DesignerProperties::changeBand(const QString& key, const std::function<void(Band&)>& f)
{
    if (loading_)
        return;
    const int band = w_->selectedBand();
    // A selected object takes precedence, as in load(): the band counts as the thing being edited
    // only when no object is selected. The range check also protects the index used inside the
    // edit.
    if (band < 0 || band >= w_->model().bands.size() || w_->selection().valid())
        return;
    w_->edit(QStringLiteral("修改栏"), [band, f](ReportTemplate& t) { f(t.bands[band]); },
             QStringLiteral("band-%1:%2").arg(key).arg(band));
}

// Returns an invalid colour on cancel, which callers must test before storing it. An invalid
// starting colour opens the chooser on black.
QColor DesignerProperties::pickColor(const QColor& current)
{
    QColorDialog d(current.isValid() ? current : QColor(Qt::black), this);
    if (vt::ui::execModal(&d) != QDialog::Accepted)
        return QColor();
    return d.selectedColor();
}

// Copies the model into the widgets. It can run at any time, also while the user is in one of the
// boxes, which is why several of them are written only if they differ. Each way out has to reset
// loading_, or later changes by the user would be ignored.
void DesignerProperties::load()
{
    loading_ = true;
    const ReportObject* o = w_->object(w_->selection());
    const int band = w_->selectedBand();
    // An object hides the band group, even though the object itself lies in a band.
    const bool bandShown = !o && band >= 0 && band < w_->model().bands.size();
    // First shows or hides the object groups as a whole; further down they are narrowed to those
    // that suit the object's type.
    for (QGroupBox* g : {objectGroup, textGroup, fontGroup, layoutGroup, frameGroup, barcodeGroup, pictureGroup})
        g->setVisible(o != nullptr);
    bandGroup->setVisible(bandShown);
    if (bandShown) {
        const Band& b = w_->model().bands[band];
        caption->setText(QStringLiteral("栏：%1").arg(bandTypeName(b.type)));
        // Looks the entry up by its data, matching how the handler reads it. A type that is not
        // listed gives -1 and leaves the combo without a choice.
        const int ti = bandTypeCombo->findData(int(b.type));
        if (bandTypeCombo->currentIndex() != ti) bandTypeCombo->setCurrentIndex(ti);
        setIfDifferent(bandHeightSpin, b.height);
        if (bandDataSetCombo->currentText() != b.dataSet) bandDataSetCombo->setCurrentText(b.dataSet);
    }
    if (!o) {
        if (!bandShown)
            caption->setText(QStringLiteral("未选择对象"));
        // With no object there is nothing more to copy, so the object widgets keep their old
        // values while hidden.
        loading_ = false;
        return;
    }
    // Indexed by the number of the ObjectType, so the order must follow that enum. value() gives
    // an empty string for a number outside the list.
    static const QStringList kinds = {QStringLiteral("文本"), QStringLiteral("图片"), QStringLiteral("条码"),
                                      QStringLiteral("线条"), QStringLiteral("矩形")};
    caption->setText(QStringLiteral("%1：%2").arg(kinds.value(int(o->type)), o->name));
    const bool text = o->type == ObjectType::Text;
    const bool barcode = o->type == ObjectType::Barcode;
    const bool picture = o->type == ObjectType::Picture;
    // Three types share the text box: it holds the text itself, the barcode's content or the
    // picture's path expression, and the label below says which.
    textGroup->setVisible(text || barcode || picture);
    // A barcode needs a font only for the text printed with it, so this group follows the
    // show-text setting.
    fontGroup->setVisible(text || (barcode && o->showText));
    layoutGroup->setVisible(text);
    frameGroup->setVisible(!barcode);
    barcodeGroup->setVisible(barcode);
    pictureGroup->setVisible(picture);
    textLabel->setText(text      ? QStringLiteral("文本（[表达式] 部分打印时计算）")
                       : barcode ? QStringLiteral("条码内容（可含 [表达式]）")
                                 : QStringLiteral("图片路径表达式（未嵌入图片时使用）"));
    // A name still being typed must not be overwritten, so the box is skipped while it has the
    // focus. That is why the handler for a refused name puts the old one back itself before
    // calling load().
    if (!nameEdit->hasFocus() && nameEdit->text() != o->name) nameEdit->setText(o->name);
    setIfDifferent(xSpin, o->x);
    setIfDifferent(ySpin, o->y);
    setIfDifferent(wSpin, o->w);
    setIfDifferent(hSpin, o->h);
    printableCheck->setChecked(o->printable);
    // setPlainText() would move the cursor to the start and drop the box's undo history, so a
    // reload during typing must leave equal text alone.
    if (textEdit->toPlainText() != o->text) textEdit->setPlainText(o->text);
    if (fontCombo->currentFont().family() != o->font.family) fontCombo->setCurrentFont(QFont(o->font.family));
    setIfDifferent(sizeSpin, o->font.size);
    boldCheck->setChecked(o->font.bold);
    italicCheck->setChecked(o->font.italic);
    showColor(colorButton, o->font.color);
    alignCombo->setCurrentIndex(int(o->align));
    valignCombo->setCurrentIndex(int(o->valign));
    rotationCombo->setCurrentIndex(o->rotation / 90);
    setIfDifferent(spacingSpin, o->LineSpacing);
    wrapCheck->setChecked(o->wrap);
    stretchCheck->setChecked(o->stretch);
    frameLeft->setChecked(o->frameSides & FrameLeft);
    frameTop->setChecked(o->frameSides & FrameTop);
    frameRight->setChecked(o->frameSides & FrameRight);
    frameBottom->setChecked(o->frameSides & FrameBottom);
    // Lines take their width and colour from the frame fields, so the same group serves them under
    // another title.
    frameGroup->setTitle(o->type == ObjectType::Line ? QStringLiteral("线条") : QStringLiteral("边框与填充"));
    setIfDifferent(frameWidthSpin, o->frameWidth);
    showColor(frameColorButton, o->frameColor);
    fillCheck->setChecked(o->FillColor.isValid());
    showColor(fillColorButton, o->FillColor);
    symbologyCombo->setCurrentIndex(int(o->symbology));
    showTextCheck->setChecked(o->showText);
    keepAspectCheck->setChecked(o->keepAspect);
    loading_ = false;
}

// Puts s at the cursor of the text box, replacing any text marked there. Nothing happens without a
// selected object or while the text group is not on screen, which covers lines and rectangles as
// well as a hidden panel.
void DesignerProperties::insertText(const QString& s)
{
    const ReportObject* o = w_->object(w_->selection());
    if (!o || !textGroup->isVisible())
        return;
    textEdit->insertPlainText(s); // goes through textChanged as an edit
}

// Does nothing for objects without a text box, since load() hides the group for them.
void DesignerProperties::focusText()
{
    if (textGroup->isVisible())
        textEdit->setFocus();
}

} // namespace vt::report

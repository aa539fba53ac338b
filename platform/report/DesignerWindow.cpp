/*
 * Runs the report designer's main window, keeping the canvas, structure tree and property panel in
 * step with one in-memory template, model_. An undoable change goes through edit(), which lets a
 * callback alter model_ and then pushes a command holding whole copies of the template and
 * selection from before and after. QUndoStack calls redo() on push, so new edits, undo and redo
 * all reach the views through restore() and refresh(). Drags differ: beginDrag() takes a copy,
 * dragChanged() does a lighter update and commitDrag() pushes one step. Selection is an object
 * reference plus a band index, where band -1 means the page.
 */
#include "platform/report/DesignerWindow.h"
#include "platform/report/DesignerCanvas.h"
#include "platform/report/DesignerPageSetup.h"
#include "platform/report/DesignerProperties.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include <QAction>
#include <QActionGroup>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

namespace vt::report {

// One step of the undo stack: the template before and after, with the selection of each.
class DesignerCommand : public QUndoCommand {
public:
    // Takes complete templates rather than differences, so undo needs no knowledge of what the
    // edit did.
    DesignerCommand(DesignerWindow* w, const QString& text, ReportTemplate before, ReportTemplate after,
                    ObjectRef selBefore, int bandBefore, ObjectRef selAfter, int bandAfter, QString mergeKey)
        : QUndoCommand(text), w_(w), before_(std::move(before)), after_(std::move(after)), selBefore_(selBefore),
          selAfter_(selAfter), bandBefore_(bandBefore), bandAfter_(bandAfter), key_(std::move(mergeKey))
    {
    }
    void undo() override { w_->restore(before_, selBefore_, bandBefore_); }
    // Also runs once when the command is pushed, replacing the already edited model with an equal
    // copy; that first call is what refreshes the views after an edit.
    void redo() override { w_->restore(after_, selAfter_, bandAfter_); }
    // Qt offers two commands for merging only if their ids are equal and not -1, so a command
    // without a key stays a step of its own.
    int id() const override { return key_.isEmpty() ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // The cast relies on id 1 being used by no other command class on this stack.
        const auto* o = static_cast<const DesignerCommand*>(other);
        if (o->key_ != key_)
            return false;
        // before_ and its selection stay as they are, so the merged step spans the whole run: x
        // going 10, 10.5, 11, 11.5 undoes straight back to 10.
        after_ = o->after_;
        selAfter_ = o->selAfter_;
        bandAfter_ = o->bandAfter_;
        return true;
    }

private:
    DesignerWindow* w_;
    ReportTemplate before_, after_;
    ObjectRef selBefore_, selAfter_;
    int bandBefore_, bandAfter_;
    QString key_;
};

QString bandTypeName(BandType type)
{
    switch (type) {
    case BandType::PageHeader: return QStringLiteral("页眉");
    case BandType::ReportTitle: return QStringLiteral("报表标题");
    case BandType::MasterData: return QStringLiteral("主数据");
    case BandType::DetailData: return QStringLiteral("明细数据");
    case BandType::Summary: return QStringLiteral("报表合计");
    case BandType::PageFooter: return QStringLiteral("页脚");
    }
    // Reached only by a value outside the listed types; the caller then gets an empty label.
    return QString();
}

namespace {

const QString kCaption = QStringLiteral("提示信息");

// Bands are kept in the order they print.
int bandOrder(BandType t)
{
    switch (t) {
    case BandType::PageHeader: return 0;
    case BandType::ReportTitle: return 1;
    case BandType::MasterData:
    case BandType::DetailData: return 2;
    case BandType::Summary: return 3;
    case BandType::PageFooter: return 4;
    }
    return 2;
}

// A negative band means the objects placed directly on the page. The upper bound is not checked
// here, so callers must make sure that band exists.
QList<ReportObject>& container(ReportTemplate& t, int band) { return band < 0 ? t.objects : t.bands[band].objects; }

// Appended to merge keys by edit(). Raising it ends the current run of mergeable edits, because
// later keys no longer equal earlier ones. It is shared by the designer windows of the process; a
// bump from another window just splits a run sooner.
int mergeEpoch = 0;

} // namespace

DesignerWindow::DesignerWindow(const ReportTemplate& tpl, const QString& filePath, QWidget* parent)
    : QDialog(parent), model_(tpl), filePath_(filePath)
{
    setObjectName(QStringLiteral("DesignerWindow"));
    setWindowTitle(QStringLiteral("模板设计 - %1").arg(tpl.title.isEmpty() ? filePath : tpl.title));
    resize(vt::ui::fittingSize(this, QSize(1280, 860)));
    undo_ = new QUndoStack(this);

    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this, bar](const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    saveAction = action(QStringLiteral("保存"), [this] { save(); });
    previewAction = action(QStringLiteral("预览"), [this] { preview(); });
    pageSetupAction = action(QStringLiteral("页面设置"), [this] { pageSetup(); });
    // Kept together with their separator so that setExtensionBar() can hide the group.
    fileActions_ = {saveAction, previewAction, pageSetupAction, bar->addSeparator()};
    // Qt enables this action while there is something to undo and appends the command's text to
    // the prefix, so the text given to edit() is also seen by the user.
    undoAction = undo_->createUndoAction(this, QStringLiteral("撤销"));
    redoAction = undo_->createRedoAction(this, QStringLiteral("重做"));
    undoAction->setText(QStringLiteral("撤销"));
    redoAction->setText(QStringLiteral("重做"));
    undoAction->setShortcut(QKeySequence::Undo);
    redoAction->setShortcut(QKeySequence::Redo);
    bar->addAction(undoAction);
    bar->addAction(redoAction);
    deleteAction = action(QStringLiteral("删除"), [this] { deleteSelection(); });
    bar->addSeparator();

    tools_ = new QActionGroup(this);
    auto tool = [&](const QString& text, Tool t) {
        QAction* a = bar->addAction(text);
        a->setCheckable(true);
        tools_->addAction(a);
        connect(a, &QAction::triggered, this, [this, t] { setTool(t); });
        return a;
    };
    selectTool = tool(QStringLiteral("选择"), Tool::Select);
    textTool = tool(QStringLiteral("文本"), Tool::Text);
    pictureTool = tool(QStringLiteral("图片"), Tool::Picture);
    barcodeTool = tool(QStringLiteral("条码"), Tool::Barcode);
    lineTool = tool(QStringLiteral("线条"), Tool::Line);
    rectTool = tool(QStringLiteral("矩形"), Tool::Rect);
    // setChecked() emits toggled but not triggered, so setTool() does not run here, where canvas_
    // has yet to be created.
    selectTool->setChecked(true);
    auto* bandButton = new QToolButton;
    bandButton->setText(QStringLiteral("添加栏"));
    bandButton->setPopupMode(QToolButton::InstantPopup);
    auto* bandMenu = new QMenu(bandButton);
    for (BandType t : {BandType::PageHeader, BandType::ReportTitle, BandType::MasterData, BandType::DetailData,
                       BandType::Summary, BandType::PageFooter})
        connect(bandMenu->addAction(bandTypeName(t)), &QAction::triggered, this, [this, t] { addBand(t); });
    bandButton->setMenu(bandMenu);
    bar->addWidget(bandButton);
    bar->addSeparator();
    gridAction = bar->addAction(QStringLiteral("网格"));
    gridAction->setCheckable(true);
    gridAction->setChecked(true);
    snapAction = bar->addAction(QStringLiteral("对齐网格"));
    snapAction->setCheckable(true);
    snapAction->setChecked(true);
    // Connected after the initial setChecked(true), since the slot needs canvas_, which is created
    // further down.
    connect(gridAction, &QAction::toggled, this, [this] { canvas_->update(); });
    auto* stepSpin = new QDoubleSpinBox;
    stepSpin->setRange(0.5, 20);
    stepSpin->setDecimals(1);
    stepSpin->setSingleStep(0.5);
    stepSpin->setSuffix(QStringLiteral(" mm"));
    // Set before the connection below, because setGridStep() repaints canvas_ and that does not
    // exist yet.
    stepSpin->setValue(gridStep_);
    stepSpin->setToolTip(QStringLiteral("网格间距"));
    connect(stepSpin, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::setGridStep);
    bar->addWidget(stepSpin);
    bar->addSeparator();
    zoomInAction = action(QStringLiteral("放大"), [this] { setZoom(zoom_ * 1.25); });
    zoomOutAction = action(QStringLiteral("缩小"), [this] { setZoom(zoom_ / 1.25); });

    canvas_ = new DesignerCanvas(this);
    scroll_ = new QScrollArea;
    scroll_->setWidget(canvas_);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);

    structure_ = new QTreeWidget;
    structure_->setObjectName(QStringLiteral("structure"));
    structure_->setHeaderLabel(QStringLiteral("结构"));
    names_ = new QTreeWidget;
    names_->setObjectName(QStringLiteral("names"));
    names_->setHeaderLabel(QStringLiteral("数据字典（双击插入）"));
    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(structure_);
    left->addWidget(names_);

    props_ = new DesignerProperties(this);
    auto* propScroll = new QScrollArea;
    propScroll->setWidget(props_);
    propScroll->setWidgetResizable(true);
    propScroll->setMinimumWidth(280);

    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(scroll_);
    split->addWidget(propScroll);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 760, 300});

    status_ = new QLabel;
    top_ = new QVBoxLayout(this);
    top_->setContentsMargins(4, 4, 4, 4);
    top_->addWidget(bar);
    top_->addWidget(split, 1);
    top_->addWidget(status_);

    connect(structure_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // Both values are read before selecting, since select() and selectBand() rebuild the tree
        // and delete the clicked item. The page row carries -1 for both and selects nothing.
        // Listening to clicks, not to changes of the current item, keeps rebuildStructure() from
        // triggering a selection itself.
        const int band = item->data(0, Qt::UserRole).toInt();
        const int index = item->data(0, Qt::UserRole + 1).toInt();
        if (index >= 0) select({band, index});
        else if (band >= 0) selectBand(band);
    });
    connect(names_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Group headings carry no data in this role, so double-clicking one inserts nothing.
        const QString name = item->data(0, Qt::UserRole).toString();
        if (!name.isEmpty()) insertName(name);
    });
    connect(undo_, &QUndoStack::cleanChanged, this, [this] { updateStatus(); });
    // Must come after the canvas, property panel, tree and status label are created, as it uses
    // all four.
    refresh();
    rebuildNames();
}

DesignerWindow::~DesignerWindow()
{
    // the stack's commands refer to this window
    undo_->clear();
}

// Puts a caller's bar above the built-in toolbar and hides the built-in save, preview and page
// setup actions. The layout makes the bar a child of this window, which then owns it.
void DesignerWindow::setExtensionBar(QWidget* bar)
{
    top_->insertWidget(0, bar);
    for (QAction* a : fileActions_)
        a->setVisible(false);
}

void DesignerWindow::setDataFields(const QMap<QString, QStringList>& dataSets)
{
    dataSets_ = dataSets;
    props_->setDataSetNames(dataSets.keys());
    rebuildNames();
}

void DesignerWindow::setVariables(const QStringList& names)
{
    variables_ = names;
    rebuildNames();
}

// Rebuilds the list from scratch. The user role of each leaf holds the text to insert, which for a
// field includes its data set: field Qty under Orders shows as "Qty" but inserts "Orders.Qty". The
// variables group is left out when there are none; the system group is always there.
void DesignerWindow::rebuildNames()
{
    names_->clear();
    for (auto it = dataSets_.constBegin(); it != dataSets_.constEnd(); ++it) {
        auto* top = new QTreeWidgetItem(names_, {it.key()});
        for (const QString& f : it.value()) {
            auto* item = new QTreeWidgetItem(top, {f});
            item->setData(0, Qt::UserRole, it.key() + u'.' + f);
        }
    }
    if (!variables_.isEmpty()) {
        auto* top = new QTreeWidgetItem(names_, {QStringLiteral("变量")});
        for (const QString& v : variables_) {
            auto* item = new QTreeWidgetItem(top, {v});
            item->setData(0, Qt::UserRole, v);
        }
    }
    auto* sys = new QTreeWidgetItem(names_, {QStringLiteral("系统变量")});
    for (const char* s : {"PAGE#", "TOTALPAGES", "LINE#", "DATE", "TIME"}) {
        auto* item = new QTreeWidgetItem(sys, {QLatin1String(s)});
        item->setData(0, Qt::UserRole, QLatin1String(s));
    }
}

// Rebuilds the tree and marks the row of the current selection. Each row stores its band in
// UserRole and its object index in UserRole + 1, with -1 for "none"; the click handler in the
// constructor reads the same pair.
void DesignerWindow::rebuildStructure()
{
    structure_->clear();
    auto objectItem = [](QTreeWidgetItem* parent, const ReportObject& o, int band, int index) {
        // Indexed by the numeric value of ObjectType, so the order must follow that enum. A value
        // past the end gives an empty kind.
        static const QStringList kinds = {QStringLiteral("文本"), QStringLiteral("图片"), QStringLiteral("条码"),
                                          QStringLiteral("线条"), QStringLiteral("矩形")};
        auto* item = new QTreeWidgetItem(parent, {(o.name.isEmpty() ? QStringLiteral("（无名）") : o.name) + QStringLiteral("  ")
                                                  + kinds.value(int(o.type))});
        item->setData(0, Qt::UserRole, band);
        item->setData(0, Qt::UserRole + 1, index);
        return item;
    };
    auto* page = new QTreeWidgetItem(structure_, {QStringLiteral("页面")});
    page->setData(0, Qt::UserRole, -1);
    page->setData(0, Qt::UserRole + 1, -1);
    QTreeWidgetItem* current = nullptr;
    for (int i = 0; i < model_.objects.size(); ++i) {
        auto* it = objectItem(page, model_.objects[i], -1, i);
        if (selection_ == ObjectRef{-1, i}) current = it;
    }
    for (int b = 0; b < model_.bands.size(); ++b) {
        const Band& band = model_.bands[b];
        auto* bi = new QTreeWidgetItem(structure_, {bandTypeName(band.type)
                                                    + (band.dataSet.isEmpty() ? QString() : QStringLiteral("：") + band.dataSet)});
        bi->setData(0, Qt::UserRole, b);
        bi->setData(0, Qt::UserRole + 1, -1);
        // selectedBand_ is also set while an object in the band is selected, so the band row
        // becomes current only when no object is.
        if (!selection_.valid() && selectedBand_ == b) current = bi;
        for (int i = 0; i < band.objects.size(); ++i) {
            auto* it = objectItem(bi, band.objects[i], b, i);
            if (selection_ == ObjectRef{b, i}) current = it;
        }
    }
    structure_->expandAll();
    if (current) structure_->setCurrentItem(current);
}

// ---- selection and tools ----------------------------------------------------------------

void DesignerWindow::setTool(Tool tool)
{
    tool_ = tool;
    const QList<QAction*> acts = {selectTool, textTool, pictureTool, barcodeTool, lineTool, rectTool};
    // The list above is indexed by the numeric Tool value and must keep its order. Checking the
    // action here keeps the toolbar right when the tool is changed from code, and does not call
    // back into setTool().
    acts[int(tool)]->setChecked(true);
    canvas_->setCursor(tool == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
}

void DesignerWindow::select(ObjectRef ref)
{
    // A reference to an object that does not exist is treated as clearing the selection.
    if (ref.valid() && !object(ref))
        ref = {};
    // Clearing must still go ahead when a band is selected: selection_ is then already empty, but
    // selectedBand_ has to be reset.
    if (ref == selection_ && (ref.valid() || selectedBand_ < 0))
        return;
    selection_ = ref;
    selectedBand_ = ref.valid() ? ref.band : -1;
    selectionMoved();
}

// Selects a band as a whole and drops any object selection; an index out of range leaves nothing
// selected.
void DesignerWindow::selectBand(int band)
{
    selection_ = {};
    selectedBand_ = band >= 0 && band < model_.bands.size() ? band : -1;
    selectionMoved();
}

void DesignerWindow::selectionMoved()
{
    // Edits made before and after a change of selection stay separate steps, even if the user
    // returns to the same object and property.
    ++mergeEpoch;
    props_->load();
    rebuildStructure();
    canvas_->update();
    updateStatus();
    emit selectionChanged();
}

const ReportObject* DesignerWindow::object(ObjectRef ref) const
{
    return const_cast<DesignerWindow*>(this)->object(ref);
}

// Returns null for a reference that is invalid or past the end. The pointer leads into model_'s
// own lists, so do not keep it across an edit, undo or redo, which can replace them.
ReportObject* DesignerWindow::object(ObjectRef ref)
{
    if (!ref.valid() || ref.band >= model_.bands.size())
        return nullptr;
    QList<ReportObject>& list = container(model_, ref.band);
    return ref.index < list.size() ? &list[ref.index] : nullptr;
}

// Searches the page's objects first, then the bands in order, and returns the first match; an
// empty reference means the name is free.
ObjectRef DesignerWindow::findObject(const QString& name) const
{
    for (int i = 0; i < model_.objects.size(); ++i)
        if (model_.objects[i].name == name) return {-1, i};
    for (int b = 0; b < model_.bands.size(); ++b)
        for (int i = 0; i < model_.bands[b].objects.size(); ++i)
            if (model_.bands[b].objects[i].name == name) return {b, i};
    return {};
}

// ---- editing ----------------------------------------------------------------------------------

void DesignerWindow::edit(const QString& text, const std::function<void(ReportTemplate&)>& f, const QString& mergeKey)
{
    // The old state must be copied before f runs, since f changes model_ in place. f may also set
    // selection_ and selectedBand_, and what it leaves there becomes the selection restored on
    // redo.
    const ReportTemplate before = model_;
    const ObjectRef selBefore = selection_;
    const int bandBefore = selectedBand_;
    f(model_);
    // With epoch 7, the key "nudge:0:2" becomes "nudge:0:2#7" and merges only with a preceding
    // command of exactly that key.
    const QString key = mergeKey.isEmpty() ? QString() : mergeKey + u'#' + QString::number(mergeEpoch);
    undo_->push(new DesignerCommand(this, text, before, model_, selBefore, bandBefore, selection_, selectedBand_, key));
    // Without this, a keyed edit, an unkeyed edit, an undo and the same keyed edit again would
    // fold into the first one.
    if (key.isEmpty())
        ++mergeEpoch;
}

// Changes the model and refreshes the views without recording an undo step or marking the template
// modified. Undoing an earlier step brings back its whole saved template, so what f did goes with
// it.
void DesignerWindow::adjust(const std::function<void(ReportTemplate&)>& f)
{
    f(model_);
    refresh();
}

// dragging_ stays false until something moves, so a press and release without movement adds no
// undo step.
void DesignerWindow::beginDrag()
{
    dragStart_ = model_;
    dragging_ = false;
}

// Called after model_ has been changed during a drag. It leaves out the tree rebuild and
// modelChanged, which follow once, when commitDrag() pushes its command.
void DesignerWindow::dragChanged()
{
    dragging_ = true;
    canvas_->updateSize();
    props_->load();
    updateStatus();
}

void DesignerWindow::commitDrag(const QString& text)
{
    if (!dragging_)
        return;
    dragging_ = false;
    ++mergeEpoch;
    undo_->push(new DesignerCommand(this, text, dragStart_, model_, selection_, selectedBand_, selection_, selectedBand_, QString()));
    // Drops the window's copy of the old template; the command keeps its own.
    dragStart_ = ReportTemplate();
}

ObjectRef DesignerWindow::addObject(int band, const ReportObject& o)
{
    // A band index past the end puts the object on the page instead of failing.
    if (band >= model_.bands.size())
        band = -1;
    ObjectRef ref;
    edit(QStringLiteral("插入对象"), [&](ReportTemplate& t) {
        QList<ReportObject>& list = container(t, band);
        list.append(o);
        ref = {band, int(list.size()) - 1};
        // Set inside the callback so that edit() records the new object as the selection after the
        // step, and redo selects it again.
        selection_ = ref;
        selectedBand_ = band;
    });
    return ref;
}

// A selected object takes precedence over its band. Deleting a band takes its objects with it, and
// with nothing selected no undo step is made.
void DesignerWindow::deleteSelection()
{
    if (selection_.valid() && object(selection_)) {
        // Copied because the callback clears selection_.
        const ObjectRef ref = selection_;
        edit(QStringLiteral("删除对象"), [&](ReportTemplate& t) {
            container(t, ref.band).removeAt(ref.index);
            selection_ = {};
            selectedBand_ = -1;
        });
    } else if (selectedBand_ >= 0 && selectedBand_ < model_.bands.size()) {
        const int band = selectedBand_;
        edit(QStringLiteral("删除栏"), [&](ReportTemplate& t) {
            t.bands.removeAt(band);
            selectedBand_ = -1;
        });
    }
}

void DesignerWindow::addBand(BandType type)
{
    edit(QStringLiteral("添加栏"), [&](ReportTemplate& t) {
        Band b;
        b.type = type;
        b.height = type == BandType::DetailData ? 6 : 15;
        int at = int(t.bands.size());
        for (int i = 0; i < t.bands.size(); ++i)
            if (bandOrder(t.bands[i].type) > bandOrder(type)) { at = i; break; }
        t.bands.insert(at, b);
        selection_ = {};
        selectedBand_ = at;
    });
}

// Takes the lowest free number, so gaps are filled: with memo1 and memo3 present the next name is
// memo2. The prefixes are indexed by the numeric ObjectType and must keep that order.
QString DesignerWindow::uniqueName(ObjectType type) const
{
    static const char* const prefixes[] = {"memo", "Picture", "bar", "Line", "Shape"};
    const QString prefix = QLatin1String(prefixes[int(type)]);
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!findObject(name).valid())
            return name;
    }
}

// Wraps the name in brackets before handing it to the property panel, so "PAGE#" is inserted as
// "[PAGE#]".
void DesignerWindow::insertName(const QString& name)
{
    ++mergeEpoch; // an insertion is a step of its own, not part of the typing around it
    props_->insertText(u'[' + name + u']');
    ++mergeEpoch;
}

// Replaces the whole model, then checks the selection against the new one, so model_ has to be
// assigned first. It announces modelChanged through refresh() but not selectionChanged, even if
// the selection differs.
void DesignerWindow::restore(const ReportTemplate& t, ObjectRef sel, int band)
{
    model_ = t;
    selection_ = sel.valid() && object(sel) ? sel : ObjectRef{};
    selectedBand_ = band >= 0 && band < model_.bands.size() ? band : -1;
    refresh();
}

void DesignerWindow::refresh()
{
    canvas_->updateSize();
    props_->load();
    rebuildStructure();
    updateStatus();
    emit modelChanged();
}

// extraModified_ marks changes the undo stack knows nothing about, so undoing back to the clean
// point does not clear it.
bool DesignerWindow::isModified() const { return extraModified_ || !undo_->isClean(); }

void DesignerWindow::setModified(bool modified)
{
    extraModified_ = modified;
    if (!modified)
        undo_->setClean();
    // Needed besides the cleanChanged connection, because extraModified_ can change while the
    // stack's clean state does not.
    updateStatus();
}

void DesignerWindow::updateStatus()
{
    QString s = QStringLiteral("%1×%2 mm  缩放 %3%")
                    .arg(model_.page.width)
                    .arg(model_.page.height)
                    .arg(qRound(zoom_ * 100));
    if (const ReportObject* o = object(selection_))
        s += QStringLiteral("  %1：左 %2 上 %3 宽 %4 高 %5").arg(o->name).arg(o->x).arg(o->y).arg(o->w).arg(o->h);
    if (isModified())
        s += QStringLiteral("  （已修改）");
    status_->setText(s);
}

// ---- geometry ---------------------------------------------------------------------------------

double DesignerWindow::bandTop(int band) const
{
    // Bands are stacked from the top margin down. With a margin of 10 and heights 15 and 6, band 1
    // starts at 25 and index 2, one past the last, gives the bottom edge, 31. A negative index
    // gives the margin itself.
    double y = model_.page.marginTop;
    for (int i = 0; i < band && i < model_.bands.size(); ++i)
        y += model_.bands[i].height;
    return y;
}

// The width is held at zero when the margins exceed the page, and an index out of range gives a
// rectangle of no height.
QRectF DesignerWindow::bandRect(int band) const
{
    const PageSetup& p = model_.page;
    return QRectF(p.marginLeft, bandTop(band), std::max(0.0, p.width - p.marginLeft - p.marginRight),
                  band >= 0 && band < model_.bands.size() ? model_.bands[band].height : 0);
}

QRectF DesignerWindow::objectRect(ObjectRef ref) const
{
    const ReportObject* o = object(ref);
    if (!o)
        return QRectF();
    QRectF r(o->x, o->y, o->w, o->h);
    // Objects in a band are stored relative to its top left corner, page objects relative to the
    // page. With a left margin of 10 and a band top of 25, an object at (5, 2) ends up at (15,
    // 27).
    if (ref.band >= 0)
        r.translate(model_.page.marginLeft, bandTop(ref.band));
    return r;
}

// Grows past the page when the bands need more room: on a 297 mm page with bands ending at 320 and
// a bottom margin of 10, the result is 330.
double DesignerWindow::canvasHeight() const
{
    return std::max(model_.page.height, bandTop(int(model_.bands.size())) + model_.page.marginBottom);
}

int DesignerWindow::bandAt(const QPointF& mm) const
{
    for (int b = 0; b < model_.bands.size(); ++b) {
        const QRectF r = bandRect(b);
        // The bottom edge is excluded, so a point on the border of two bands belongs to the lower
        // one. Horizontally the whole page width counts, side margins included.
        if (mm.y() >= r.top() && mm.y() < r.bottom() && mm.x() >= 0 && mm.x() <= model_.page.width)
            return b;
    }
    return -1;
}

bool DesignerWindow::snapToGrid() const { return snapAction->isChecked(); }
bool DesignerWindow::gridVisible() const { return gridAction->isChecked(); }

double DesignerWindow::snap(double mm) const
{
    if (!snapToGrid() || gridStep_ <= 0)
        return mm;
    // With a step of 5, 12.6 / 5 = 2.52 rounds to 3 and gives 15.
    return std::round(mm / gridStep_) * gridStep_;
}

void DesignerWindow::setGridStep(double mm)
{
    gridStep_ = std::max(0.1, mm);
    canvas_->update();
}

void DesignerWindow::setZoom(double zoom)
{
    // The limits cut the 1.25 steps short: from 1, the ninth zoom in would give 7.45 and stops at
    // 6, and zooming out from there gives 4.8.
    zoom_ = std::clamp(zoom, 0.25, 6.0);
    canvas_->updateSize();
    updateStatus();
}

// ---- file and page -----------------------------------------------------------------------------

bool DesignerWindow::save()
{
    // A template without a path asks for one first. Cancelling that dialog or failing to write
    // returns false, which confirmClose() uses to keep the window open.
    if (filePath_.isEmpty()) {
        const QString path = vt::ui::getSaveFileName(this, QStringLiteral("保存模板"), QString(), QStringLiteral("模板 (*.rmf)"));
        if (path.isEmpty())
            return false;
        filePath_ = path;
    }
    QString error;
    if (!model_.save(filePath_, &error)) {
        vt::ui::messageBox(error, kCaption, vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
        return false;
    }
    // Edits after a save start a new undo step, so the saved state stays a point that undo can
    // return to.
    ++mergeEpoch;
    setModified(false);
    return true;
}

bool DesignerWindow::pageSetup()
{
    DesignerPageSetup dialog(model_.page, this);
    if (vt::ui::execModal(&dialog) != QDialog::Accepted)
        return false;
    // The accepted settings are applied as a single undoable step; cancelling the dialog changes
    // nothing and returns false.
    const PageSetup page = dialog.result();
    edit(QStringLiteral("页面设置"), [&](ReportTemplate& t) { t.page = page; });
    return true;
}

void DesignerWindow::preview()
{
    // A preview callback, if set, replaces the built-in preview. Either way the model is shown as
    // it stands, unsaved edits included.
    if (preview_) {
        preview_(model_);
        return;
    }
    ReportContext ctx;
    PreviewWindow w(vt::report::render(model_, ctx), QString(), PaintOptions(), this);
    vt::ui::execModal(&w);
}

bool DesignerWindow::confirmClose()
{
    if (!isModified())
        return true;
    const int a = vt::ui::messageBox(QStringLiteral("模板已修改，是否保存？"), kCaption, vt::ui::Buttons::YesNoCancel,
                                     vt::ui::Icon::Question);
    if (a == vt::ui::Yes)
        return save();
    return a == vt::ui::No;
}

void DesignerWindow::reject()
{
    // the window's own close (Esc, title bar): unsaved changes are asked about
    if (confirmClose())
        QDialog::reject();
}

void DesignerWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete) {
        deleteSelection();
        return;
    }
    const ObjectRef ref = selection_;
    if (ref.valid() && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up
                        || e->key() == Qt::Key_Down)) {
        // Arrows move by a full step and do not align to the grid: with a step of 5, an object at
        // 3.2 goes to 8.2.
        const double step = snapToGrid() ? gridStep_ : 0.5;
        const double dx = e->key() == Qt::Key_Left ? -step : e->key() == Qt::Key_Right ? step : 0;
        const double dy = e->key() == Qt::Key_Up ? -step : e->key() == Qt::Key_Down ? step : 0;
        // The template argument can be ignored because edit() passes model_ itself, which object()
        // looks into. The key names the object, so repeated arrow presses on it merge into one
        // undo step.
        edit(QStringLiteral("移动"), [&](ReportTemplate&) {
            if (ReportObject* o = object(ref)) { o->x += dx; o->y += dy; }
        }, QStringLiteral("nudge:%1:%2").arg(ref.band).arg(ref.index));
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace vt::report

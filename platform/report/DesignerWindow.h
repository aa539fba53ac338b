#pragma once
// The visual template designer: a page canvas at real size, tools to place objects, a property
// panel, the template's structure and the names that can be inserted, undo, grid and page setup.
#include "platform/report/ReportTemplate.h"
#include <QDialog>
#include <QMap>
#include <QStringList>
#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QScrollArea;
class QTreeWidget;
class QUndoStack;
class QVBoxLayout;

namespace vt::report {

class DesignerCanvas;
class DesignerProperties;

// An object of the template: band -1 holds the page objects, 0.. the bands in order.
struct ObjectRef {
    int band = -1;
    int index = -1;
    bool valid() const { return index >= 0; }
    bool operator==(const ObjectRef& o) const { return band == o.band && index == o.index; }
    bool operator!=(const ObjectRef& o) const { return !(*this == o); }
};

class DesignerWindow : public QDialog {
    Q_OBJECT
public:
    enum class Tool { Select, Text, Picture, Barcode, Line, Rect };

    DesignerWindow(const ReportTemplate& tpl, const QString& filePath, QWidget* parent = nullptr);
    ~DesignerWindow() override;

    const ReportTemplate& model() const { return model_; }
    QString filePath() const { return filePath_; }

    // Names offered for insertion: data sets with their fields, and dictionary variables.
    void setDataFields(const QMap<QString, QStringList>& dataSets);
    void setVariables(const QStringList& names);
    // Preview on the current order; without one the template is previewed empty.
    void setPreviewHandler(std::function<void(const ReportTemplate&)> handler) { preview_ = std::move(handler); }
    // A bar above the tool bar; it brings its own save, preview and page setup buttons.
    void setExtensionBar(QWidget* bar);

    // ---- editing ----
    Tool tool() const { return tool_; }
    void setTool(Tool tool);
    ObjectRef selection() const { return selection_; }
    int selectedBand() const { return selectedBand_; }
    void select(ObjectRef ref);
    void selectBand(int band);
    const ReportObject* object(ObjectRef ref) const;
    ReportObject* object(ObjectRef ref);
    ObjectRef findObject(const QString& name) const;
    // One undoable step: f changes the model. Edits with the same non-empty merge key in a row
    // become one step (typing, spinning).
    void edit(const QString& text, const std::function<void(ReportTemplate&)>& f, const QString& mergeKey = QString());
    // A change that is not an edit of the user (shown at once, not undone on its own).
    void adjust(const std::function<void(ReportTemplate&)>& f);
    // Drags: the model changes live; commitDrag() turns everything since beginDrag() into one step.
    void beginDrag();
    ReportTemplate& dragModel() { return model_; }
    const ReportTemplate& dragStart() const { return dragStart_; }
    void dragChanged();
    void commitDrag(const QString& text);
    ObjectRef addObject(int band, const ReportObject& o);
    void deleteSelection();
    void addBand(BandType type);
    QString uniqueName(ObjectType type) const;

    // Inserts "[name]" into the selected object's text at the editor's cursor.
    void insertName(const QString& name);

    bool isModified() const;
    void setModified(bool modified);
    QUndoStack* undoStack() const { return undo_; }

    // ---- page geometry (millimetres on the page) ----
    double bandTop(int band) const;      // top of a band in design view
    QRectF bandRect(int band) const;
    QRectF objectRect(ObjectRef ref) const;
    double canvasHeight() const;          // mm: the page, or the bands when they reach further
    int bandAt(const QPointF& mm) const;  // -1: none
    double snap(double mm) const;
    bool snapToGrid() const;
    double gridStep() const { return gridStep_; }
    void setGridStep(double mm);
    bool gridVisible() const;
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

    // ---- file and page ----
    // To filePath(); a failure is reported and gives false. The save button, the save action and
    // 是 of the close question all come here, so a window that stores more overrides it.
    virtual bool save();
    bool pageSetup();     // the page settings dialog; true when applied
    void preview();
    // Asks about unsaved changes; true when the window may close.
    bool confirmClose();

    DesignerCanvas* canvas() const { return canvas_; }
    DesignerProperties* properties() const { return props_; }
    QTreeWidget* structureTree() const { return structure_; }
    QTreeWidget* namesTree() const { return names_; }

    QAction *saveAction, *previewAction, *pageSetupAction, *undoAction, *redoAction, *deleteAction;
    QAction *gridAction, *snapAction, *zoomInAction, *zoomOutAction;
    QAction *selectTool, *textTool, *pictureTool, *barcodeTool, *lineTool, *rectTool;

signals:
    void modelChanged();
    void selectionChanged();


public:
    // Esc and the title bar's close: unsaved changes are asked about first.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

    // Replaces the model (undo and redo).
    friend class DesignerCommand;
    void restore(const ReportTemplate& t, ObjectRef sel, int band);

    QVBoxLayout* topLayout() const { return top_; }

private:
    void refresh();
    void rebuildStructure();
    // Shows a new selection in the properties, the structure tree, the canvas and the status.
    void selectionMoved();
    void rebuildNames();
    void updateStatus();
    ReportTemplate model_;
    ReportTemplate dragStart_;
    QString filePath_;
    ObjectRef selection_;
    int selectedBand_ = -1;
    Tool tool_ = Tool::Select;
    double zoom_ = 1.0;
    double gridStep_ = 2.0;
    bool extraModified_ = false;
    bool dragging_ = false;
    QMap<QString, QStringList> dataSets_;
    QStringList variables_;
    std::function<void(const ReportTemplate&)> preview_;
    QUndoStack* undo_;
    DesignerCanvas* canvas_;
    DesignerProperties* props_;
    QTreeWidget* structure_;
    QTreeWidget* names_;
    QScrollArea* scroll_;
    QLabel* status_;
    QVBoxLayout* top_;
    QActionGroup* tools_;
    QList<QAction*> fileActions_;
};

// Caption of a band type in the designer.
QString bandTypeName(BandType type);

} // namespace vt::report

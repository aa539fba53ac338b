#pragma once
// The designer's property panel: shows the selected object or band and turns every change into
// an undoable edit of the template.
#include "platform/report/DesignerWindow.h"
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vt::report {

class DesignerProperties : public QWidget {
    Q_OBJECT
public:
    explicit DesignerProperties(DesignerWindow* window);

    // Shows the current selection (called after every change of model or selection).
    void load();
    void insertText(const QString& text);
    void focusText();

    QLabel* caption;
    QGroupBox *objectGroup, *textGroup, *fontGroup, *layoutGroup, *frameGroup, *barcodeGroup, *pictureGroup, *bandGroup;
    QLineEdit* nameEdit;
    QDoubleSpinBox *xSpin, *ySpin, *wSpin, *hSpin;
    QCheckBox* printableCheck;
    QLabel* textLabel;
    QPlainTextEdit* textEdit;
    QFontComboBox* fontCombo;
    QDoubleSpinBox* sizeSpin;
    QCheckBox *boldCheck, *italicCheck;
    QPushButton* colorButton;
    QComboBox *alignCombo, *valignCombo, *rotationCombo;
    QCheckBox *wrapCheck, *stretchCheck;
    QDoubleSpinBox* spacingSpin;
    QCheckBox *frameLeft, *frameTop, *frameRight, *frameBottom;
    QDoubleSpinBox* frameWidthSpin;
    QPushButton* frameColorButton;
    QCheckBox* fillCheck;
    QPushButton* fillColorButton;
    QComboBox* symbologyCombo;
    QCheckBox* showTextCheck;
    QPushButton *loadPictureButton, *clearPictureButton;
    QCheckBox* keepAspectCheck;
    QComboBox *bandTypeCombo, *bandDataSetCombo;
    QDoubleSpinBox* bandHeightSpin;

    void setDataSetNames(const QStringList& names);

private:
    // An undoable change of the selected object; edits of one property in a row merge.
    void change(const QString& key, const std::function<void(ReportObject&)>& f);
    void changeBand(const QString& key, const std::function<void(Band&)>& f);
    QColor pickColor(const QColor& current);
    DesignerWindow* w_;
    bool loading_ = false;
};

} // namespace vt::report

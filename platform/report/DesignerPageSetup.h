/*
 * Edits a copy of a PageSetup in a dialog and hands the outcome back through result(), leaving the
 * caller's page alone.
 */
#pragma once
// The designer's page settings: paper size, orientation, margins and the form background.
#include "platform/report/ReportTemplate.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vt::report {

class DesignerPageSetup : public QDialog {
    Q_OBJECT
public:
    explicit DesignerPageSetup(const PageSetup& page, QWidget* parent = nullptr);
    PageSetup result() const;

    QComboBox* paperCombo;
    QDoubleSpinBox *widthSpin, *heightSpin;
    QRadioButton *portraitRadio, *landscapeRadio;
    QDoubleSpinBox *leftSpin, *topSpin, *rightSpin, *bottomSpin;
    QPushButton *loadBackgroundButton, *clearBackgroundButton, *okButton, *cancelButton;
    QCheckBox* printBackgroundCheck;
    QLabel* backgroundLabel;

private:
    void choosePaper(int index);
    void matchPaper();
    void setOrientation(bool landscape);
    // The background is replaced in here directly, while sizes and margins stay in their boxes
    // until result() runs.
    PageSetup page_;
    // Set while code writes sizes or paper, so that choosePaper() and matchPaper() ignore the
    // signals this causes.
    bool updating_ = false;
};

} // namespace vt::report

#pragma once
// The library's designer: the engine's designer with the top bar of save, preview, page setup,
// close and the watermark controls that edit the template's clrbz and clrno in rm.dba.
#include "platform/report/DesignerWindow.h"
#include <QPoint>

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace vt::printlib {

class ReportModule;

// Arrows bound to a box (horizontal, range 1 to 9); a click reports the new position first.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QLineEdit* associate, QWidget* parent = nullptr);
    QToolButton *down, *up;
    int min = 1, max = 9;
    int position() const;
signals:
    void changingEx(int newValue);

private:
    QLineEdit* associate_;
};

class TRMDesignerForm : public vt::report::DesignerWindow {
    Q_OBJECT
public:
    explicit TRMDesignerForm(ReportModule& module, QWidget* parent = nullptr);

    void FormShow();
    void SpeedButton1Click();  // close
    void SpeedButton2Click();  // save
    void SpeedButton4Click();  // preview
    void SpeedButton5Click();  // page setup
    void RadioGroup1Click();
    void UpDown1ChangingEx(int newDepth);
    int radioIndex() const;    // RadioGroup1's index, -1 when none is chosen
    // Saves the watermark settings (waybill templates) to rm.dba, then the template: what 保存
    // and 是 of the close question both save.
    bool save() override;

    QFrame *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6;
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6;
    QLabel *Label1, *Label5;
    QWidget* RadioGroup1;
    QButtonGroup* RadioGroup1Items;
    QLineEdit* Edit3;
    UpDown* UpDown1;

    int designerWatermarkStyle = 0;
    QPoint designerDragOrigin;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Shows a watermark style on memo12 and Picture9 with the order's sorting code.
    void showWatermark(int style, int depth, int pointSize, bool fromArrows, bool markChanged);
    ReportModule& m_;
    bool shown_ = false;
};

// The design handler the library installs: the designer on the loaded template, modal.
void designTemplate(ReportModule& module);

} // namespace vt::printlib

#pragma once
// Progress window: one text line for long work (download, merge, import) and an OK button for
// a final message. Worker threads change it only through vt::ui::runOnGuiThread.
#include <QDialog>

class QLabel;
class QPushButton;

class TForm14 : public QDialog {
    Q_OBJECT
public:
    explicit TForm14(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;

    void FormCreate();
    void FormShow();
    void Button1Click();

    // Caption and show.
    void ShowProgress(const QString& caption);
    // Label text at a left position in design pixels (35, 50 or 73).
    void SetLabel(const QString& text, int designLeft);
    // Final message: empty caption, the text, the window sized to it, the OK button shown.
    void ShowFinalMessage(const QString& text);

protected:
    void showEvent(QShowEvent* e) override;
};

extern TForm14* Form14;

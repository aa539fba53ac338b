#pragma once
// Notice window: borderless, stays on top, not modal; a title strip that drags the window, a
// close button and a browser showing the maker's notice page.
#include <QDialog>

class QFrame;
class QToolButton;
namespace vt::browser { class BrowserView; }

class TForm17 : public QDialog {
    Q_OBJECT
public:
    explicit TForm17(QWidget* owner = nullptr);

    QFrame* Panel2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    vt::browser::BrowserView* CppWebBrowser1 = nullptr;

    void SpeedButton1Click();
};

extern TForm17* Form17;

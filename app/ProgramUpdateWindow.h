#pragma once
// The busy window as the main program makes it: with the work of the program update (the newest
// version read and the update timers' work).
#include "orderlist/TForm3.h"

namespace vt::transfer { class FileWork; }

namespace vt::app {

// Without a meta-object of its own: to Qt the window stays a TForm3.
class ProgramUpdateWindow : public TForm3 {
public:
    explicit ProgramUpdateWindow(QWidget* owner = nullptr);

    void StartNewestVersionRead(const QString& programFolder) override;
    void Timer2Timer() override;
    void Timer1Timer() override;
    bool UpdateRunning() const override;
    // The download and unpacking of the package run on this work's thread.
    vt::transfer::FileWork* UpdateWork = nullptr;
};

// Form3 as the program made it; nullptr without it.
ProgramUpdateWindow* updateWindow();

} // namespace vt::app

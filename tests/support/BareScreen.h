#pragma once
// An X screen without a window manager (Xvfb, 1024x768), as the program meets it on a bare
// virtual screen: nothing but the program gives a window the keyboard. A test runs part of itself
// there, as a child process of its own binary, and reads what the child printed.
#include <QRect>
#include <QString>

namespace vt::test {

struct BareScreenRun {
    QString skipped; // why the child could not run (no Xvfb); empty when it ran
    bool ended = false;
    int exitCode = -1;
    QString output;
};

// Starts Xvfb on a free display, runs this binary with --gtest_filter=`filter` there (xcb,
// the variable `childMark` set to 1 so the child knows itself), and stops the screen again.
BareScreenRun runOnBareScreen(const QString& filter, const char* childMark, int timeoutMs = 120000);
// The same on a screen managed by openbox, as a seller's desktop has a window manager: it frames,
// stacks and focuses the windows. Skipped (`skipped` says why) when openbox is not installed.
BareScreenRun runUnderWindowManager(const QString& filter, const char* childMark, int timeoutMs = 120000);
// The parent's verdict on a child run: skipped when the screen could not be had, else the child
// ended with exit code 0 and its own `passed` tests passed. Call it last in the test.
void expectChildPassed(const BareScreenRun& run, int passed);

// The X side of the screen the child runs on.
namespace x11 {
// The X window that holds the keyboard now (0 without an X connection).
unsigned long inputFocus();
// A press and release of the key `keysym` (an X keysym, e.g. 0xff1b Escape) sent to the X window
// holding the keyboard, as the X server routes a key typed on the keyboard; false when it could
// not be sent.
bool typeKey(unsigned int keysym);
// Asks the X window to close as a window manager does (WM_PROTOCOLS, WM_DELETE_WINDOW); false
// when it could not be sent.
bool askToClose(unsigned long window);
// The window on top at the point `global` of the screen, as the X server stacks them: the
// top-level window there, a window manager's frame when one frames it (0 without an X connection).
unsigned long topWindowAt(int x, int y);
// The top-level window that holds the X window `w`: its frame under a window manager, else itself.
unsigned long topLevelOf(unsigned long w);
// Where the X window `w` stands on the screen and its size, as the X server has it (empty without
// an X connection).
QRect geometryOf(unsigned long w);
} // namespace x11

} // namespace vt::test

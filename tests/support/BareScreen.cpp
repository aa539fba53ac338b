/*
 * Runs tests of this same executable in a child process on an Xvfb display of its own, with or
 * without openbox, and turns the child's exit code and output into a gtest result. The x11
 * functions work inside a process that has a Qt application on X11: they borrow its connection to
 * send key and close events and to ask for focus, stacking and geometry. Without such a connection
 * they return zero, false or an empty rectangle.
 */
#include "BareScreen.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vt::test {

namespace {

// Starts the server, then the window manager if wanted, then the child, since each needs the one
// before. A missing program is reported in skipped before anything is started; a server or manager
// that fails to come up leaves its reason in output.
BareScreenRun runOnScreen(const QString& filter, const char* childMark, int timeoutMs, bool windowManager)
{
    BareScreenRun run;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (windowManager && openbox.isEmpty()) {
        run.skipped = QStringLiteral("openbox is not installed");
        return run;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        run.skipped = QStringLiteral("Xvfb is not installed");
        return run;
    }
    // Starting from the process id keeps test programs running side by side apart: id 1234 gives
    // 200 + 34 = 234. The loop then steps past numbers whose socket or lock file exists.
    int display = 200 + int(getpid() % 600);
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))
           || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
        ++display;
    QProcess server;
    server.start(xvfb, {QStringLiteral(":%1").arg(display), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    // Up as soon as its socket is there, or gone; a busy machine starts it late.
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
    // The wait also ends when the server exits, so the socket is looked for once more to tell the
    // two outcomes apart.
    if (!server.waitForStarted()
        || !waitUntil([&] { return QFileInfo::exists(socket) || server.state() == QProcess::NotRunning; })
        || !QFileInfo::exists(socket)) {
        run.output = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server.readAllStandardError());
        return run;
    }

    // The window manager says it is ready by running its start-up command.
    QProcess manager;
    QTemporaryDir markDir;
    if (windowManager) {
        const QString ready = markDir.filePath(QStringLiteral("ready"));
        QProcessEnvironment wmEnv = QProcessEnvironment::systemEnvironment();
        wmEnv.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        manager.setProcessEnvironment(wmEnv);
        manager.setProcessChannelMode(QProcess::MergedChannels);
        // The touched file lies in a temporary directory of this run, so a mark left by another
        // run cannot be taken for this one's.
        manager.start(openbox, {"--sm-disable", "--startup", QStringLiteral("touch ") + ready});
        if (!manager.waitForStarted()
            || !waitUntil([&] { return QFileInfo::exists(ready) || manager.state() == QProcess::NotRunning; })
            || !QFileInfo::exists(ready)) {
            run.output = QStringLiteral("openbox did not start: ") + QString::fromLocal8Bit(manager.readAll());
            manager.kill();
            manager.waitForFinished(5000);
            server.terminate();
            server.waitForFinished(5000);
            return run;
        }
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    // Only the child's environment gets this variable, so the test it names can tell whether it
    // runs in the child or in the parent.
    env.insert(QString::fromLatin1(childMark), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (child.waitForStarted()) {
        run.ended = child.waitForFinished(timeoutMs);
        if (!run.ended) {
            child.kill();
            child.waitForFinished(5000);
        }
    }
    // Read after a timeout too, so the message shows how far the child got.
    run.output = QString::fromLocal8Bit(child.readAll());
    // A child that was killed or crashed gets -1, which cannot be mistaken for the 0 of a passing
    // run.
    run.exitCode = run.ended && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    // The manager is a client of the server and is therefore stopped first.
    if (windowManager) {
        manager.terminate();
        if (!manager.waitForFinished(5000)) {
            manager.kill();
            manager.waitForFinished(5000);
        }
    }
    server.terminate();
    server.waitForFinished(5000);
    return run;
}

} // namespace

BareScreenRun runOnBareScreen(const QString& filter, const char* childMark, int timeoutMs)
{
    return runOnScreen(filter, childMark, timeoutMs, false);
}

BareScreenRun runUnderWindowManager(const QString& filter, const char* childMark, int timeoutMs)
{
    return runOnScreen(filter, childMark, timeoutMs, true);
}

// The skip and the assertion return from this function only; the calling test goes on after it.
void expectChildPassed(const BareScreenRun& run, int passed)
{
    if (!run.skipped.isEmpty())
        GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.ended) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The exit code is not enough: a filter that matches no test, or a child test that skips
    // itself, also ends with 0. The count in gtest's closing line catches both.
    const QString line = passed == 1 ? QStringLiteral("[  PASSED  ] 1 test") : QStringLiteral("[  PASSED  ] %1 tests").arg(passed);
    EXPECT_TRUE(run.output.contains(line)) << run.output.toStdString();
}

namespace x11 {

namespace {

// Null when there is no QGuiApplication or its platform is not xcb. The connection stays Qt's and
// must not be closed here.
xcb_connection_t* connection()
{
    auto* x = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x ? x->connection() : nullptr;
}

// The server's map is one flat array with a fixed number of keysyms per keycode. With first = 8
// and per = 7, index 15 is k = 2, i = 1, hence keycode 10. Returns 0, which is no valid keycode,
// if no key has the keysym.
xcb_keycode_t keycodeOf(xcb_connection_t* c, unsigned int keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr);
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k)
        for (int i = 0; i < per && !found; ++i)
            if (syms[k * per + i] == keysym)
                found = xcb_keycode_t(first + k);
    // The keysyms point into the reply, so it is freed only after the search; xcb leaves freeing
    // replies to the caller.
    std::free(map);
    return found;
}

} // namespace

// The result may also be 1, PointerRoot, which is no window; typeKey refuses both 0 and 1.
unsigned long inputFocus()
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const unsigned long focus = r ? r->focus : 0;
    std::free(r);
    return focus;
}

// Sends a press and a release to the focus. True means they were sent, not that a window acted on
// them.
bool typeKey(unsigned int keysym)
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const xcb_keycode_t code = keycodeOf(c, keysym);
    const unsigned long focus = inputFocus();
    if (!code || focus <= 1) // None and PointerRoot name no window
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t e;
        // Zeroing also leaves the modifier state empty, so the key arrives as pressed without
        // Shift or Ctrl, whichever column of the map its keysym was found in.
        std::memset(&e, 0, sizeof e);
        e.response_type = type;
        e.detail = code;
        e.time = XCB_CURRENT_TIME;
        e.root = screen->root;
        e.event = xcb_window_t(focus);
        e.same_screen = 1;
        xcb_send_event(c, 0, XCB_SEND_EVENT_DEST_ITEM_FOCUS,
                       type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&e));
    }
    // No reply is awaited, so without the flush the events could stay in xcb's buffer.
    xcb_flush(c);
    return true;
}

// Sends the close request a window manager would send. The window may still decline it, so true
// does not mean that it closed.
bool askToClose(unsigned long window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    const auto atom = [c](const char* name) {
        // The 0 lets the server create a name it does not know yet, so a missing atom here means
        // the request failed.
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS"), deleteWindow = atom("WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(window);
    e.type = protocols;
    e.data.data32[0] = deleteWindow;
    e.data.data32[1] = XCB_CURRENT_TIME;
    // No event mask: the event goes to the client that made the window, as a window manager's does.
    xcb_send_event(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
    return true;
}

unsigned long topWindowAt(int x, int y)
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Translating from root to root leaves the point as it is; what counts is the reply's child,
    // the topmost mapped child of the root there, or 0 over the bare root. Under a window manager
    // that is usually the frame.
    xcb_translate_coordinates_reply_t* r
        = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, root, root, int16_t(x), int16_t(y)), nullptr);
    const unsigned long child = r ? r->child : 0;
    std::free(r);
    return child;
}

// Climbs to the ancestor directly below the root, which makes the result comparable with
// topWindowAt: the frame if a window manager put the window in one, otherwise the window itself.
// If a query fails, the window reached so far is returned.
unsigned long topLevelOf(unsigned long w)
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_window_t at = xcb_window_t(w);
    for (;;) {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr);
        const xcb_window_t parent = r ? r->parent : 0;
        std::free(r);
        if (!parent || parent == root)
            return at;
        at = parent;
    }
}

QRect geometryOf(unsigned long w)
{
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(w)), nullptr);
    if (!g)
        return {};
    const QSize size(g->width, g->height);
    std::free(g);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The position in the geometry reply is relative to the parent, so the window's own origin is
    // translated to the root instead. A borderless window at (1, 20) in a borderless frame at
    // (100, 100) gives (101, 120).
    xcb_translate_coordinates_reply_t* r
        = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, xcb_window_t(w), root, 0, 0), nullptr);
    if (!r)
        return {};
    const QPoint at(r->dst_x, r->dst_y);
    std::free(r);
    return QRect(at, size);
}

} // namespace x11

} // namespace vt::test

/*
 * Keeps the end flag, which outlasts exit() because that ends only loops already running, and
 * scales design pixels by the primary screen's logical DPI.
 */
#include "platform/ui/Session.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace vt::ui {
namespace {
bool g_terminated = false;
}

void terminate()
{
    g_terminated = true;
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

bool terminated() { return g_terminated; }
void resetTerminated() { g_terminated = false; }

int screenPpi()
{
    if (auto* s = QGuiApplication::primaryScreen())
        return qRound(s->logicalDotsPerInch());
    return 96;
}

// At 120 ppi, 10 gives 1200 / 96 = 12; dividing first would give 10.
int scaled(int value) { return value * screenPpi() / 96; }

} // namespace vt::ui

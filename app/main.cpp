#include "app/Startup.h"
#include "app/VantrelApplication.h"
#include "platform/browser/Browser.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    // runCorvane reports its own errors; this guard only covers the application object itself,
    // before any window can show a report.
    vt::browser::prepareApplication();
    try {
        VantrelApplication app(argc, argv);
        return vt::app::runCorvane(QApplication::arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Corvane: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Corvane: unknown error\n");
    }
    return 0;
}

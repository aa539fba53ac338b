#include "app/Startup.h"
#include "app/VantrelApplication.h"

int main(int argc, char** argv)
{
    VantrelApplication app(argc, argv);
    return vt::app::runCorvane(QApplication::arguments());
}

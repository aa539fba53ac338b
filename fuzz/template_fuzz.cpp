// Template files: load, save, load again (what was saved must load and give the same file),
// then render the first page to a small image.
#include "platform/report/Painter.h"
#include "platform/report/Renderer.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportTemplate.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace vt::report;

namespace {
QTemporaryDir* scratch = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static QTemporaryDir dir;
    scratch = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReportTemplate t;
    QString error;
    if (!t.loadFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error))
        return 0;
    const QString path = scratch->filePath(QStringLiteral("模板 O'Brien.rmf"));
    if (!t.save(path, &error))
        std::abort(); // a loaded template always saves
    // Reloaded from the saved bytes: load(path) reads through a buffer of the largest file
    // size, which would make every input cost tens of megabytes under the sanitizers.
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly))
        std::abort();
    ReportTemplate again;
    if (!again.loadFromData(saved.readAll(), &error) || again.toData() != t.toData())
        std::abort(); // and what was saved loads back unchanged

    ReportContext ctx;
    ctx.setVariable(QStringLiteral("寄方.姓名"), QStringLiteral("张三"));
    auto rows = std::make_shared<DataSet>(QStringList{QStringLiteral("姓名"), QStringLiteral("数量")});
    rows->addRow({QStringLiteral("100%棉"), 2});
    ctx.setDataSet(QStringLiteral("收方"), rows);
    ctx.reportDataSet = QStringLiteral("收方");
    const RenderedDocument doc = render(again, ctx);
    if (!doc.pages.isEmpty())
        renderImage(doc.pages.first(), 24);
    return 0;
}

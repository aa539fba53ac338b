// The exports of the print library. Texts cross the boundary as NUL-terminated GBK.
#include "printlib/ReportModule.h"
#include "platform/text/Gbk.h"
#include <QByteArray>

#define VT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
QString argText(const char* s) { return s ? vt::text::fromGbk(QByteArray(s)) : QString(); }
QByteArray g_digest; // owned by the library until the next md5Basegw call
}

VT_EXPORT int TaskKeys(int kind, int templatePos, const char* text1, const char* text2, int shopPos, int dpiType)
{
    // nothing may escape across the C boundary; taskKeys reports its own errors
    try {
        return vt::printlib::taskKeys(kind, templatePos, argText(text1), argText(text2), shopPos, dpiType);
    } catch (...) {
        vt::printlib::reportTaskFailure();
        return 0;
    }
}

// TaskKeys with the template named by its key (its report row's id) instead of its position in
// the template list: a template deleted or copied under the same key meanwhile gives
// TemplateGone or TemplateAmbiguous, with nothing loaded, printed or marked.
VT_EXPORT int TaskKeysById(int kind, const char* templateId, const char* text1, const char* text2, int shopPos,
                           int dpiType)
{
    try {
        return vt::printlib::taskKeysById(kind, argText(templateId), argText(text1), argText(text2), shopPos, dpiType);
    } catch (...) {
        vt::printlib::reportTaskFailure();
        return 0;
    }
}

VT_EXPORT const char* md5Basegw(const char* a, const char* b, const char* c)
{
    (void)a;
    (void)c;
    try {
        g_digest = vt::printlib::md5Basegw(b ? QByteArray(b) : QByteArray());
        return g_digest.constData();
    } catch (...) {
        return ""; // an empty digest: the gateway refuses the request
    }
}

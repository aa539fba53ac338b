#include "ewaybill/JsonText.h"

#include <memory>
#include <stdexcept>

namespace vt::ewaybill {

std::optional<Json::Value> parseJsonText(const QByteArray& utf8)
{
    Json::CharReaderBuilder b;
    Json::CharReaderBuilder::strictMode(&b.settings_);
    b.settings_["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> r(b.newCharReader());
    Json::Value v;
    std::string err;
    // Past the nesting bound the reader throws instead of answering false.
    try {
        if (!r->parse(utf8.constData(), utf8.constData() + utf8.size(), &v, &err))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return v;
}

} // namespace vt::ewaybill

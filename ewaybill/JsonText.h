#pragma once
// Replies of the waybill peers read as JSON: one value, nothing after it, nesting bounded.
#include <QByteArray>
#include <json/json.h>
#include <optional>

namespace vt::ewaybill {

// The JSON value of a UTF-8 text with nothing but blanks around it; nullopt for anything else
// (no JSON, text after the value, nesting deeper than 64).
std::optional<Json::Value> parseJsonText(const QByteArray& utf8);

} // namespace vt::ewaybill

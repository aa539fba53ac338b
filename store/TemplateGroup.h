#pragma once
// What a template's group in the report table says about the template.
#include <QString>

namespace vt::store {

// An electronic-waybill template (group 热敏): its numbers come from a waybill service, not from
// a pre-printed form.
inline bool thermalGroup(const QString& group) { return group == QStringLiteral("热敏"); }

} // namespace vt::store

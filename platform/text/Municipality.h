#pragma once
// The four municipalities (北京市, 天津市, 上海市, 重庆市): provinces that are each their own city.
#include <QString>

namespace vt::text {

bool isMunicipality(const QString& province);

} // namespace vt::text

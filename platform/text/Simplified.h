#pragma once
// Chinese text in traditional characters written in simplified ones (廣東省 → 广东省), by ICU's
// Traditional-Simplified transliterator.
#include <QString>

namespace vt::text {

// The text with every traditional character in its simplified form; other text unchanged. The
// text unchanged when the transliterator is missing from the ICU data.
QString simplifiedChinese(const QString& text);

} // namespace vt::text

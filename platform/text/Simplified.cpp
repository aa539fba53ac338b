/*
 * Converts text by copying its UTF-16 units into an ICU string, rewriting that in place and
 * copying the result back.
 */
#include "platform/text/Simplified.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

QString vt::text::simplifiedChinese(const QString& text)
{
    // One transliterator per thread: an ICU transliterator is not to be shared between threads.
    thread_local const std::unique_ptr<icu::Transliterator> convert = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
        // A failure is kept as well: this thread then returns its texts unchanged without trying
        // again.
        return U_SUCCESS(status) ? std::move(t) : nullptr;
    }();
    if (!convert || text.isEmpty())
        return text;
    icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    convert->transliterate(u);
    // Copies the characters, since the buffer goes with u.
    const QString out(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
    return out;
}

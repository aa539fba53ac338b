/*
 * Turns '|' marks into line-break rules in one pass, a flag telling whether the next character is
 * glued to the previous one.
 */
#include "platform/ui/WholeWords.h"

namespace vt::ui {

namespace {
constexpr char16_t kWordJoiner = 0x2060;
}

QString wholeWords(const QString& marked)
{
    QString out;
    // A word of n characters takes n - 1 joiners, so twice the length always suffices.
    out.reserve(marked.size() * 2);
    bool joinNext = false;
    for (const QChar c : marked) {
        if (c == u'|') {
            joinNext = false;
            continue;
        }
        // Paragraph breaks and blanks stay break opportunities of their own.
        if (c == u'\n' || c == u' ') {
            out += c;
            joinNext = false;
            continue;
        }
        if (joinNext)
            out += QChar(kWordJoiner);
        out += c;
        joinNext = true;
    }
    return out;
}

QString withoutJoiners(const QString& text)
{
    QString out = text;
    out.remove(QChar(kWordJoiner));
    return out;
}

} // namespace vt::ui

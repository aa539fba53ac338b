#pragma once
// Chinese text that wraps between words only. Qt may break a line between any two Chinese
// characters, which cuts words such as 打印记录 in two; a text written with '|' between its words
// (and numbers, ASCII tokens and punctuation kept with their word) gets an invisible word joiner
// (U+2060) between the characters of each word, so lines break only where a '|' stood.
#include <QString>

namespace vt::ui {

QString wholeWords(const QString& marked);
// The text as a reader sees it: without the joiners wholeWords put in.
QString withoutJoiners(const QString& text);

} // namespace vt::ui

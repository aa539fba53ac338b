#pragma once
// The program's text boxes of several lines. Pasting inserts a source only when it holds text:
// on X, a paste while nobody holds the clipboard (the program that copied has ended) hands the
// box a source Qt's own insert crashes on.
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vt::ui {

template <class Box>
class TextPastingBox : public Box {
public:
    using Box::Box;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override { return source && source->hasText(); }
    void insertFromMimeData(const QMimeData* source) override
    {
        if (source && source->hasText())
            Box::insertFromMimeData(source);
    }
};

using PlainTextBox = TextPastingBox<QPlainTextEdit>;
using TextBox = TextPastingBox<QTextEdit>;

} // namespace vt::ui

#pragma once
// The byte-order mark a text file may start with.
#include <QByteArrayView>
#include <QStringConverter>

namespace vt::text {

// The encoding a mark at the start of the bytes names (UTF-8, UTF-16 LE or BE) and the mark's
// length; size 0 when the bytes start with none.
struct ByteOrderMark {
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype size = 0;

    explicit operator bool() const { return size > 0; }
    bool utf16() const { return encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf16BE; }
};

ByteOrderMark byteOrderMark(QByteArrayView bytes);

} // namespace vt::text

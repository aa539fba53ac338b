#pragma once
// The bytes of an import file turned into the text the readers work on: GBK as the files of the
// shop platform are, or UTF-8 and UTF-16 when the file carries their mark or reads as valid
// UTF-8. Anything else, a zero byte, or a file past the size bound is refused with a message.
#include <QByteArray>
#include <QString>

namespace vt::transfer {

// The text of raw bytes; false with *error when they are neither GBK, UTF-8 nor UTF-16.
bool decodeImportText(const QByteArray& raw, QString* text, QString* error);
// The same text as GBK bytes, the form the readers of the fixed formats and reports take.
bool decodeImportBytes(const QByteArray& raw, QByteArray* gbk, QString* error);

// The message for a file holding a zero byte: the lines before it and that it holds one.
QString zeroByteMessage(const QString& name, int linesRead);

enum class ImportFileResult { Read, Unreadable, Refused };
// Reads a whole import file: Unreadable when it cannot be opened or read; Refused with *error
// for a file past the size bound, one holding a zero byte (after any UTF-16 decoding) or one in
// another encoding; Read with its GBK text otherwise.
ImportFileResult readImportFile(const QString& path, QByteArray* gbk, QString* error);

} // namespace vt::transfer

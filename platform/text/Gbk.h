#pragma once
// GBK (GB18030-compatible) <-> Unicode at the edges where files and peers hold GBK bytes.
#include <QByteArray>
#include <QString>

namespace vt::text {

QString fromGbk(QByteArrayView bytes);
QByteArray toGbk(const QString& text);
// Length of a text in GBK bytes, as the original counted offsets.
int gbkLength(const QString& text);
// The longest prefix whose GBK form has at most n bytes, never splitting a character.
QString gbkLeft(const QString& text, int n);
// Bytes looking like valid UTF-8 (used where a peer may answer either way).
bool isValidUtf8(const QByteArray& bytes);

} // namespace vt::text

#pragma once
// The one trim of peer replies: blanks, line ends and other control characters (code <= 0x20)
// removed, as the relay and the waybill services pad their answers. GBK bytes and text alike,
// since those codes are the same single bytes in GBK as in ASCII.
#include <QByteArray>
#include <QString>

namespace vt::text {

QString trimControls(const QString& s);
QByteArray trimControls(const QByteArray& b);
// Leading ones only.
QString trimLeadingControls(const QString& s);
QByteArray trimLeadingControls(const QByteArray& b);

} // namespace vt::text

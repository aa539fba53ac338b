#pragma once
// The shop's QR picture (report variable 网店二维码): drawn here from the shop's web address.
#include <QImage>
#include <QString>

namespace vt::download {

// An 85 × 85 picture of the QR code of text with a white margin; a null image when the text
// cannot be encoded (empty or too long).
QImage shopQrImage(const QString& text);
// Writes the picture as a Windows bitmap to path, replacing a file there; false on failure.
bool writeShopQr(const QString& text, const QString& path);

} // namespace vt::download

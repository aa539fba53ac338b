/*
 * Compares the leading bytes with three fixed marks; the returned size tells how many bytes
 * precede the text itself.
 */
#include "platform/text/ByteOrderMark.h"

namespace vt::text {

ByteOrderMark byteOrderMark(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QStringConverter::Utf8, 3};
    if (bytes.startsWith("\xFF\xFE"))
        return {QStringConverter::Utf16LE, 2};
    if (bytes.startsWith("\xFE\xFF"))
        return {QStringConverter::Utf16BE, 2};
    return {};
}

} // namespace vt::text

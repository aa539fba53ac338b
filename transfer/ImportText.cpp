#include "transfer/ImportText.h"

#include "platform/text/Gbk.h"
#include "transfer/Spreadsheet.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace vt::transfer {

namespace {

QString unknownEncoding()
{
    return QStringLiteral("文件的编码无法识别（可导入GBK、UTF-8或UTF-16编码的文件），无法导入！");
}

bool decodeStrict(QStringDecoder decoder, QByteArrayView bytes, QString* text)
{
    *text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    // Some converters put a replacement character in place of bytes they cannot read without
    // flagging it; a replacement character the bytes do not spell out means the same.
    static const QByteArray spelled[] = {QByteArray("\xEF\xBF\xBD"), QByteArray("\x84\x31\xA4\x37"),
                                         QByteArray("\xFD\xFF"), QByteArray("\xFF\xFD")};
    if (text->contains(QChar::ReplacementCharacter)) {
        for (const QByteArray& s : spelled)
            if (bytes.indexOf(s) >= 0)
                return true;
        return false;
    }
    return true;
}

} // namespace

bool decodeImportText(const QByteArray& raw, QString* text, QString* error)
{
    if (raw.startsWith("\xEF\xBB\xBF")) {
        if (decodeStrict(QStringDecoder(QStringDecoder::Utf8), QByteArrayView(raw).sliced(3), text))
            return true;
    } else if (raw.startsWith("\xFF\xFE")) {
        if (decodeStrict(QStringDecoder(QStringDecoder::Utf16LE), QByteArrayView(raw).sliced(2), text))
            return true;
    } else if (raw.startsWith("\xFE\xFF")) {
        if (decodeStrict(QStringDecoder(QStringDecoder::Utf16BE), QByteArrayView(raw).sliced(2), text))
            return true;
    } else if (vt::text::isValidUtf8(raw)) {
        // Plain ASCII reads the same either way; text with valid UTF-8 sequences is taken as UTF-8.
        *text = QString::fromUtf8(raw);
        return true;
    } else if (decodeStrict(QStringDecoder("GB18030"), raw, text)) {
        return true;
    }
    text->clear();
    *error = unknownEncoding();
    return false;
}

bool decodeImportBytes(const QByteArray& raw, QByteArray* gbk, QString* error)
{
    // GBK files, the common case, pass unchanged.
    if (!raw.startsWith("\xEF\xBB\xBF") && !raw.startsWith("\xFF\xFE") && !raw.startsWith("\xFE\xFF")
        && !vt::text::isValidUtf8(raw)) {
        QString ignored;
        if (!decodeStrict(QStringDecoder("GB18030"), raw, &ignored)) {
            gbk->clear();
            *error = unknownEncoding();
            return false;
        }
        *gbk = raw;
        return true;
    }
    QString text;
    if (!decodeImportText(raw, &text, error))
        return false;
    *gbk = vt::text::toGbk(text);
    return true;
}

QString zeroByteMessage(const QString& name, int linesRead)
{
    return QStringLiteral("%1含有零字节（\\0），零字节之前只读到%2行。文件可能已损坏或不是文本文件，请检查后再导入；没有订单被导入！")
        .arg(name)
        .arg(linesRead);
}

ImportFileResult readImportFile(const QString& path, QByteArray* gbk, QString* error)
{
    gbk->clear();
    if (path.isEmpty())
        return ImportFileResult::Unreadable;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ImportFileResult::Unreadable;
    if (f.size() > kMaxImportFileBytes) {
        *error = QFileInfo(path).fileName() + QStringLiteral("：") + fileSizeLimitMessage();
        return ImportFileResult::Refused;
    }
    const QByteArray raw = f.read(kMaxImportFileBytes + 1);
    if (raw.size() > kMaxImportFileBytes) {
        *error = QFileInfo(path).fileName() + QStringLiteral("：") + fileSizeLimitMessage();
        return ImportFileResult::Refused;
    }
    const bool utf16 = raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF");
    if (!utf16) {
        if (const qsizetype zero = raw.indexOf('\0'); zero >= 0) {
            // Lines wholly before the zero byte.
            const int lines = int(raw.left(zero).count('\n'));
            *error = zeroByteMessage(QFileInfo(path).fileName(), lines);
            return ImportFileResult::Refused;
        }
    }
    QByteArray bytes;
    if (!decodeImportBytes(raw, &bytes, error)) {
        *error = QFileInfo(path).fileName() + QStringLiteral("：") + *error;
        return ImportFileResult::Refused;
    }
    if (utf16 && bytes.contains('\0')) {
        const int lines = int(bytes.left(bytes.indexOf('\0')).count('\n'));
        *error = zeroByteMessage(QFileInfo(path).fileName(), lines);
        return ImportFileResult::Refused;
    }
    *gbk = bytes;
    return ImportFileResult::Read;
}

} // namespace vt::transfer

#include "transfer/ImportText.h"

#include "platform/text/ByteOrderMark.h"
#include "platform/text/Gbk.h"
#include "transfer/Spreadsheet.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <cstring>
#include <utility>

namespace vt::transfer {

namespace {

QString unknownEncoding()
{
    return QStringLiteral("文件的编码无法识别（可导入GBK、UTF-8或UTF-16编码的文件），无法导入！");
}

// A whole text is decoded at once: a character cut at its end is a fault, not held for more.
constexpr QStringConverter::Flags kWhole = QStringConverter::Flag::Stateless;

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

// Whether a chunk's bytes spell out a replacement character (in UTF-8, GB18030 or UTF-16), one
// cut between the chunk before (its last bytes `before`) and this one included.
bool spellsReplacement(const QByteArray& before, const QByteArray& raw)
{
    static const char* const spelled[] = {"\xEF\xBF\xBD", "\x84\x31\xA4\x37", "\xFD\xFF", "\xFF\xFD"};
    const QByteArray across = before + raw.left(3);
    for (const char* s : spelled)
        if (raw.indexOf(s) >= 0 || across.indexOf(s) >= 0)
            return true;
    return false;
}

// LF bytes in the bytes, found with memchr: lines are long, so this beats a test of every byte.
qint64 countLf(QByteArrayView bytes)
{
    // An empty view may hold no data pointer, which memchr must not be given.
    if (bytes.isEmpty())
        return 0;
    qint64 n = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
        ++n;
        ++p;
    }
    return n;
}

} // namespace

bool decodeImportText(const QByteArray& raw, QString* text, QString* error)
{
    if (const vt::text::ByteOrderMark mark = vt::text::byteOrderMark(raw)) {
        if (decodeStrict(QStringDecoder(mark.encoding, kWhole), QByteArrayView(raw).sliced(mark.size), text))
            return true;
    } else if (vt::text::isValidUtf8(raw)) {
        // Plain ASCII reads the same either way; text with valid UTF-8 sequences is taken as UTF-8.
        *text = QString::fromUtf8(raw);
        return true;
    } else if (decodeStrict(QStringDecoder("GB18030", kWhole), raw, text)) {
        return true;
    }
    text->clear();
    *error = unknownEncoding();
    return false;
}

bool decodeImportBytes(const QByteArray& raw, QByteArray* gbk, QString* error)
{
    // GBK files, the common case, pass unchanged.
    if (!vt::text::byteOrderMark(raw) && !vt::text::isValidUtf8(raw)) {
        QString ignored;
        if (!decodeStrict(QStringDecoder("GB18030", kWhole), raw, &ignored)) {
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

QString importTextHead(const QByteArray& head)
{
    if (const vt::text::ByteOrderMark mark = vt::text::byteOrderMark(head))
        return QStringDecoder(mark.encoding).decode(QByteArrayView(head).sliced(mark.size));
    // A stateful decoder holds back a sequence cut at the end instead of flagging it.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(head);
    if (!utf8.hasError())
        return text;
    return vt::text::fromGbk(head);
}

QString zeroByteMessage(const QString& name, int linesRead)
{
    return QStringLiteral("%1含有零字节（\\0），零字节之前只读到%2行。文件可能已损坏或不是文本文件，请检查后再导入；没有订单被导入！")
        .arg(name)
        .arg(linesRead);
}

QString lineLimitMessage(int lineNo)
{
    return QStringLiteral("第%1行超过%2个字，真实的订单不会有这么长的内容，文件可能已损坏，没有订单被导入！")
        .arg(lineNo)
        .arg(kMaxLineChars);
}

QString rowLimitMessage()
{
    return QStringLiteral("文件超过%1行，超出了可导入的范围，没有订单被导入！").arg(kMaxSheetRows);
}

ImportLineReader::ImportLineReader(const QString& path) : path_(path), file_(path)
{
    opened_ = !path.isEmpty() && file_.open(QIODevice::ReadOnly);
}

QString ImportLineReader::refuse(const QString& message) const
{
    return QFileInfo(path_).fileName() + QStringLiteral("：") + message;
}

// Decodes the next chunk of the file onto text_; false with *error when the file is refused.
bool ImportLineReader::fill(QString* error)
{
    constexpr qint64 kChunk = 256 * 1024;
    QByteArray raw = file_.read(kChunk);
    if (raw.isEmpty()) {
        atEnd_ = true;
        if (decoder_) {
            // A sequence cut by the end of the file.
            const QString rest = decoder_->decode(QByteArrayView());
            if (decoder_->hasError()) {
                *error = refuse(unknownEncoding());
                return false;
            }
            text_ += rest;
        }
        return true;
    }
    QByteArrayView bytes(raw);
    if (!started_) {
        started_ = true;
        if (const vt::text::ByteOrderMark mark = vt::text::byteOrderMark(raw)) {
            utf16_ = mark.utf16();
            decoder_.emplace(mark.encoding);
            bytes = bytes.sliced(mark.size);
        }
    }
    if (!decoder_) {
        // ASCII reads the same in every encoding; the first other bytes decide.
        qsizetype ascii = 0;
        while (ascii < bytes.size() && uchar(bytes[ascii]) < 0x80)
            ++ascii;
        text_ += QString::fromLatin1(bytes.first(ascii));
        bytes = bytes.sliced(ascii);
        if (bytes.isEmpty())
            return true;
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString trial = utf8.decode(bytes);
        // Without a mark the text is taken as it stands: a mark met later is a character of it.
        if (!utf8.hasError())
            decoder_.emplace(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
        else
            decoder_.emplace("GB18030");
    }
    // A zero byte ends what is read: the text up to it, then the zero that refuses its line.
    const qsizetype zero = utf16_ ? -1 : bytes.indexOf('\0');
    if (zero >= 0)
        bytes = bytes.first(zero);
    QString text = decoder_->decode(bytes);
    if (zero >= 0) {
        text += QChar(0);
        atEnd_ = true;
    }
    if (decoder_->hasError()) {
        *error = refuse(unknownEncoding());
        return false;
    }
    const QByteArray before = std::exchange(lastBytes_, raw.right(3));
    if (text.contains(QChar::ReplacementCharacter) && !spellsReplacement(before, raw)) {
        *error = refuse(unknownEncoding());
        return false;
    }
    text_ += text;
    return true;
}

ImportLineReader::Result ImportLineReader::next(QString* line, QString* error)
{
    line->clear();
    if (!opened_)
        return Result::Unreadable;
    if (!started_) {
        if (file_.size() > kMaxImportFileBytes) {
            *error = refuse(fileSizeLimitMessage());
            return Result::Refused;
        }
        if (file_.size() < 6)
            return Result::Unreadable;
    }
    for (;;) {
        const qsizetype end = text_.indexOf(u'\n', pos_);
        const qsizetype stop = end >= 0 ? end : text_.size();
        if (QStringView(text_).sliced(pos_, stop - pos_).contains(QChar(0))) {
            *error = zeroByteMessage(QFileInfo(path_).fileName(), lines_);
            return Result::Refused;
        }
        if (stop - pos_ > kMaxLineChars) {
            *error = refuse(lineLimitMessage(lines_ + 1));
            return Result::Refused;
        }
        if (end >= 0 || (atEnd_ && pos_ < text_.size())) {
            *line = text_.mid(pos_, stop - pos_);
            pos_ = end >= 0 ? end + 1 : text_.size();
            ++lines_;
            return Result::Line;
        }
        if (atEnd_)
            return Result::End;
        // Keep only the unfinished line before reading on.
        text_.remove(0, pos_);
        pos_ = 0;
        if (!fill(error))
            return Result::Refused;
    }
}

ImportByteReader::ImportByteReader(const QString& path, qint64 chunkBytes)
    : path_(path), file_(path), chunk_(qMax<qint64>(4, chunkBytes))
{
    if (path.isEmpty() || !file_.open(QIODevice::ReadOnly))
        atEnd_ = true;
    else if (file_.size() > kMaxImportFileBytes)
        refuse(QFileInfo(path_).fileName() + QStringLiteral("：") + fileSizeLimitMessage());
}

ImportByteReader::Result ImportByteReader::refuse(const QString& message)
{
    if (refusal_.isEmpty())
        refusal_ = message;
    atEnd_ = true;
    headPending_ = false;
    return Result::Refused;
}

const QByteArray& ImportByteReader::head()
{
    if (!started_ && refusal_.isEmpty() && !atEnd_) {
        headPending_ = fill(&head_);
        if (!headPending_)
            head_.clear();
    }
    return head_;
}

ImportByteReader::Result ImportByteReader::next(QByteArray* gbk)
{
    gbk->clear();
    if (!refusal_.isEmpty())
        return Result::Refused;
    if (headPending_) {
        headPending_ = false;
        *gbk = head_;
        head_.clear();
        return Result::Bytes;
    }
    if (atEnd_)
        return Result::End;
    if (!fill(gbk))
        return refusal_.isEmpty() ? Result::End : Result::Refused;
    return Result::Bytes;
}

bool ImportByteReader::check(QByteArrayView bytes, bool restart)
{
    if (!refusal_.isEmpty())
        return false;
    if (!gbkUnchecked())
        return true;
    if (restart)
        decoder_->resetState();
    if (bytes.isEmpty())
        return true;
    const QString text = decoder_->decode(bytes);
    if (decoder_->hasError() || (text.contains(QChar::ReplacementCharacter) && bytes.indexOf("\x84\x31\xA4\x37") < 0)) {
        refuseEncoding();
        return false;
    }
    return true;
}

void ImportByteReader::refuseEncoding()
{
    refuse(QFileInfo(path_).fileName() + QStringLiteral("：") + unknownEncoding());
}

bool ImportByteReader::drain()
{
    defer_ = false;
    QByteArray ignored;
    for (;;) {
        switch (next(&ignored)) {
        case Result::Bytes: continue;
        case Result::End: return true;
        case Result::Refused: return false;
        }
    }
}

// The next chunk as GBK bytes; false at the end of the file or when it is refused.
bool ImportByteReader::fill(QByteArray* gbk)
{
    gbk->clear();
    for (;;) {
        const QByteArray raw = file_.read(chunk_);
        if (raw.isEmpty()) {
            atEnd_ = true;
            if (decoder_) {
                // A sequence cut by the end of the file.
                const QString rest = decoder_->decode(QByteArrayView());
                if (decoder_->hasError()) {
                    refuse(QFileInfo(path_).fileName() + QStringLiteral("：") + unknownEncoding());
                    return false;
                }
                if (!gbk_)
                    *gbk = vt::text::toGbk(rest);
            }
            return !gbk->isEmpty();
        }
        QByteArrayView bytes(raw);
        if (!started_) {
            started_ = true;
            if (const vt::text::ByteOrderMark mark = vt::text::byteOrderMark(raw)) {
                utf16_ = mark.utf16();
                decoder_.emplace(mark.encoding);
                bytes = bytes.sliced(mark.size);
            }
        }
        // A zero byte refuses the file, told with the lines wholly before it.
        if (const qsizetype zero = utf16_ ? -1 : bytes.indexOf('\0'); zero >= 0)
        {
            refuse(zeroByteMessage(QFileInfo(path_).fileName(), int(lines_ + countLf(bytes.first(zero)))));
            return false;
        }
        if (!decoder_) {
            // ASCII reads the same in every encoding; the first other bytes decide.
            qsizetype ascii = 0;
            while (ascii < bytes.size() && uchar(bytes[ascii]) < 0x80)
                ++ascii;
            gbk->append(bytes.first(ascii));
            bytes = bytes.sliced(ascii);
            if (bytes.isEmpty()) {
                lines_ += countLf(*gbk);
                return true;
            }
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString trial = utf8.decode(bytes);
            // Without a mark the text is taken as it stands: a mark met later is a character of it.
            if (!utf8.hasError()) {
                decoder_.emplace(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
            } else {
                decoder_.emplace("GB18030");
                gbk_ = true;
            }
        }
        if (gbk_ && defer_) {
            gbk->append(bytes);
            lines_ += countLf(*gbk);
            return true;
        }
        const QString text = decoder_->decode(bytes);
        const QByteArray before = std::exchange(lastBytes_, raw.right(3));
        if (decoder_->hasError() || (text.contains(QChar::ReplacementCharacter) && !spellsReplacement(before, raw))) {
            refuse(QFileInfo(path_).fileName() + QStringLiteral("：") + unknownEncoding());
            return false;
        }
        if (utf16_ && text.contains(QChar(0))) {
            const int before = int(QStringView(text).first(text.indexOf(QChar(0))).count(u'\n'));
            refuse(zeroByteMessage(QFileInfo(path_).fileName(), int(lines_) + before));
            return false;
        }
        if (gbk_)
            gbk->append(bytes);
        else
            gbk->append(vt::text::toGbk(text));
        lines_ += countLf(*gbk);
        if (!gbk->isEmpty())
            return true;
    }
}

} // namespace vt::transfer

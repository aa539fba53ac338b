#pragma once
// The bytes of an import file turned into the text the readers work on: GBK as the files of the
// shop platform are, or UTF-8 and UTF-16 when the file carries their mark or reads as valid
// UTF-8. Anything else, a zero byte, or a file past the size bound is refused with a message.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <optional>

namespace vt::transfer {

// The text of raw bytes; false with *error when they are neither GBK, UTF-8 nor UTF-16.
bool decodeImportText(const QByteArray& raw, QString* text, QString* error);
// The same text as GBK bytes, the form the readers of the fixed formats and reports take.
bool decodeImportBytes(const QByteArray& raw, QByteArray* gbk, QString* error);

// The text at the start of an import file, decoded as the whole file would be: by its UTF-8 or
// UTF-16 mark, else as UTF-8 when the bytes read so (a character cut at their end left out), else
// as GBK.
QString importTextHead(const QByteArray& head);

// The message for a file holding a zero byte: the lines before it and that it holds one.
QString zeroByteMessage(const QString& name, int linesRead);

// The longest line a text import reads: twenty of the longest fields.
constexpr int kMaxLineChars = 40000;
QString lineLimitMessage(int lineNo);
// More data lines than a sheet may hold rows.
QString rowLimitMessage();

// Reads an import file as a stream of lines, decoded as decodeImportText decodes a whole text (the
// encoding decided by the mark, else by the first bytes that are not ASCII), holding one chunk
// and one line at a time. Refuses a file past the size bound, one holding a zero byte (after any
// UTF-16 decoding) or one in another encoding, and a line longer than kMaxLineChars without
// holding it.
class ImportLineReader {
public:
    enum class Result { Line, End, Unreadable, Refused };
    explicit ImportLineReader(const QString& path);
    // The next line without its LF (a CR before it stays), or why there is none.
    Result next(QString* line, QString* error);

private:
    bool fill(QString* error);
    QString refuse(const QString& message) const;

    QString path_;
    QFile file_;
    std::optional<QStringDecoder> decoder_; // none until the encoding is known
    bool opened_ = false;
    bool started_ = false;
    bool atEnd_ = false;
    bool utf16_ = false; // a zero byte is a character's half, not the end
    QString text_;       // decoded and not yet handed out
    QByteArray lastBytes_; // the last bytes of the chunk read before
    qsizetype pos_ = 0;  // in text_
    int lines_ = 0;      // lines handed out
};

// Reads an import file as a stream of GBK bytes, the form the report readers take, decoded as
// ImportLineReader decodes it and holding one chunk at a time: GBK files pass as they stand once
// they read as GBK, UTF-8 and UTF-16 files are turned into GBK. Refuses the same files (past the
// size bound, a zero byte, another encoding) with the message that says so.
class ImportByteReader {
public:
    enum class Result { Bytes, End, Refused };
    static constexpr qint64 kChunkBytes = 256 * 1024;
    // `chunkBytes` other than the default only to try how chunk ends fall.
    explicit ImportByteReader(const QString& path, qint64 chunkBytes = kChunkBytes);
    // The bytes of the first chunk (the whole text of a short file), kept for next(); empty when
    // the file cannot be read or is refused there.
    const QByteArray& head();
    Result next(QByteArray* gbk);
    // Reads on to the end, checking every byte; false when the rest refuses the file.
    bool drain();
    // The refusal met, empty while there is none.
    const QString& refusal() const { return refusal_; }
    bool atEnd() const { return atEnd_ && !headPending_; }

    // A reader that decodes the GBK bytes anyway checks them itself: chunks read from now on
    // are handed out unchecked when the file is GBK (gbkUnchecked()). Bytes it does not decode
    // go through check() in the order they were read, and refuseEncoding() refuses the file.
    // A run of checked bytes that does not go on from the bytes checked before (it starts at a
    // record the reader decoded itself) starts a character: `restart` says so, and what the
    // decoder held of a character cut at the end of earlier bytes is dropped.
    void deferGbkCheck() { defer_ = true; }
    bool gbkUnchecked() const { return gbk_ && defer_; }
    bool check(QByteArrayView bytes, bool restart);
    void refuseEncoding();

private:
    bool fill(QByteArray* gbk);
    Result refuse(const QString& message);

    QString path_;
    QFile file_;
    qint64 chunk_;
    std::optional<QStringDecoder> decoder_; // none until the encoding is known
    bool gbk_ = false;   // bytes pass as they stand
    bool defer_ = false; // GBK bytes are checked by the caller
    bool utf16_ = false; // a zero byte is a character's half, not the end
    bool started_ = false;
    bool atEnd_ = false;
    bool headPending_ = false;
    QByteArray head_;
    QByteArray lastBytes_; // the last bytes of the chunk read before
    qint64 lines_ = 0; // line ends handed out
    QString refusal_;
};

} // namespace vt::transfer

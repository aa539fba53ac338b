#include "editing/Surname.h"

#include "platform/text/Gbk.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <cstring>

#include <memory>

namespace vt::editing {

SurnameDictionary SurnameDictionary::fromGbk(const QByteArray& bytes)
{
    SurnameDictionary d;
    const QString text = vt::text::fromGbk(bytes);
    for (const QString& e : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (e.size() <= 2)
            d.entries_.insert(e);
    return d;
}

const SurnameDictionary* SurnameDictionary::load(const QString& path)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<SurnameDictionary>> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.find(path);
    if (it == cache.end()) {
        std::shared_ptr<SurnameDictionary> d;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            d = std::make_shared<SurnameDictionary>(fromGbk(f.readAll()));
            if (d->isEmpty())
                d.reset();
        }
        // A missing file is looked for again next time (it may be restored meanwhile).
        if (!d)
            return nullptr;
        it = cache.insert(path, d);
    }
    return it.value().get();
}

int SurnameDictionary::surnameLength(const QString& text, int index) const
{
    if (index < 0 || index >= text.size() || text[index].unicode() < 0x80)
        return 0;
    if (index + 1 < text.size() && entries_.contains(text.mid(index, 2)))
        return 2;
    return entries_.contains(text.mid(index, 1)) ? 1 : 0;
}

bool SurnameDictionary::startsSurname(const QString& text, int index) const
{
    return surnameLength(text, index) > 0;
}

namespace {

// A GBK byte string with 1-based positions; cuts are moved to character boundaries so that a
// window never starts or ends inside a character.
class Bytes {
public:
    explicit Bytes(const QString& text)
    {
        for (QChar c : text) {
            const QByteArray g = vt::text::toGbk(QString(c));
            for (int k = 0; k < g.size(); ++k) {
                bytes_ += g[k];
                start_.push_back(k == 0);
                char_.push_back(c);
            }
        }
    }
    int size() const { return bytes_.size(); }
    bool isStart(int p) const { return p >= 1 && p <= size() && start_[p - 1]; }
    // The character starting at p (null when p does not start one).
    QChar charAt(int p) const { return isStart(p) ? char_[p - 1] : QChar(); }
    // The byte at p when it is a one-byte character, else 0.
    char asciiAt(int p) const
    {
        return isStart(p) && static_cast<unsigned char>(bytes_[p - 1]) < 0x80 ? bytes_[p - 1] : 0;
    }
    bool textAt(int p, const QString& s) const
    {
        int q = p;
        for (QChar c : s) {
            if (charAt(q) != c)
                return false;
            q += width(q);
        }
        return true;
    }
    int width(int p) const
    {
        int q = p + 1;
        while (q <= size() && !start_[q - 1])
            ++q;
        return q - p;
    }
    // The n bytes from p as text; a cut inside a character drops that character.
    QString mid(int p, int n) const
    {
        if (p < 1) p = 1;
        const int end = std::min(size() + 1, p + n); // exclusive
        QString out;
        for (int q = p; q < end;) {
            if (!isStart(q)) {
                ++q;
                continue;
            }
            const int w = width(q);
            if (q + w > end)
                break;
            out += char_[q - 1];
            q += w;
        }
        return out;
    }
    QString from(int p) const { return mid(p, size()); }

private:
    QByteArray bytes_;
    std::vector<bool> start_;
    std::vector<QChar> char_;
};

bool oneOf(QChar c, const char16_t* set)
{
    for (const char16_t* s = set; *s; ++s)
        if (c.unicode() == *s)
            return true;
    return false;
}

bool oneOf(char c, const char* set)
{
    return c && std::strchr(set, c);
}

// The byte position of the first character starting within bytes `first` to 8 that begins a
// surname, 0 when none. Positions follow characters, so a digit before the name does not shift
// the search off the characters.
int surnameAt(const Bytes& w, const SurnameDictionary& d, int first)
{
    const QString text = w.from(1);
    int index = 0;
    for (int p = 1; p <= 8 && p <= w.size(); ++p) {
        if (!w.isStart(p))
            continue;
        if (p >= first && d.startsSurname(text, index))
            return p;
        ++index;
    }
    return 0;
}

// The start of the character before byte p (0 when none).
int previousStart(const Bytes& w, int p)
{
    for (int q = p - 1; q >= 1; --q)
        if (w.isStart(q))
            return q;
    return 0;
}

// A surname in the fourth place: the character before it belongs to the name unless it is an
// address word or a digit.
QString fromSeven(const Bytes& w, int p)
{
    const int q = previousStart(w, p);
    const QChar before = w.charAt(q);
    if (q == 0 || QStringLiteral("院区街室楼号元层").contains(before) || (before.unicode() < 0x80 && before.isDigit()))
        return w.mid(p, 8);
    return w.mid(q, 8);
}

} // namespace

QString pickName(const QString& window, const SurnameDictionary& dictionary)
{
    Bytes w(window);
    // Separator search from the end.
    int q = 0;
    for (int k = 16; k >= 2 && q == 0; --k) {
        if (oneOf(w.charAt(k - 1), u"。；、，") || w.textAt(k - 1, QStringLiteral("\r\n")))
            q = k - 1;
        else if (oneOf(w.asciiAt(k - 1), "/.\\;") || oneOf(w.asciiAt(k), " ,"))
            q = k;
    }
    if (q >= 2 && q <= 8)
        return w.from(q);

    int mark = 0;
    QString k8;
    for (int i = 9; i <= 16; ++i)
        if (w.textAt(i, QStringLiteral("公司"))) {
            w = Bytes(w.mid(i + 4, 8));
            mark = 1;
            break;
        }
    for (int i = 11; i <= 16; ++i)
        if (oneOf(w.charAt(i), u"路庄司")) {
            k8 = w.mid(i, 8);
            if (i < 15) {
                w = Bytes(w.mid(i + 2, 8));
                mark = 2;
            } else {
                w = Bytes(w.mid(i - 4, 4) + w.mid(i + 2, 2));
                mark = 3;
            }
            break;
        }
    if (oneOf(w.charAt(13), u"村镇乡")) {
        w = Bytes(w.mid(15, 8));
        mark = 4;
    }
    if (mark == 0) {
        if (oneOf(w.charAt(17), u"，、；。") || w.textAt(17, QStringLiteral("  ")))
            w = Bytes(w.mid(9, 8));
        else if (oneOf(w.asciiAt(18), ",.; "))
            w = Bytes(w.mid(10, 8));
        else
            w = Bytes(w.mid(11, 8));
    }
    if (w.charAt(1) == QChar(u'代'))
        w = Bytes(QStringLiteral("--") + w.mid(3, 6));

    const int r = surnameAt(w, dictionary, 1);
    if (r == 0)
        return mark == 2 || mark == 3 ? k8 : w.mid(5, 4);
    if (r >= 7)
        return fromSeven(w, r);
    Bytes out(w.mid(r, 8));
    if (r <= 2 && (out.charAt(1) == QChar(u'国') || out.charAt(1) == QChar(u'广'))) {
        const int again = surnameAt(out, dictionary, 3);
        if (again >= 3 && again <= 6)
            return out.mid(again, 8);
        if (again >= 7)
            return fromSeven(out, again);
    }
    QString result = out.from(1);
    if (mark == 3 && out.size() > 2)
        result = out.mid(1, out.size() - 2) + k8;
    return result;
}

} // namespace vt::editing

/*
 * Hashes and compares passwords without regard to letter case, using libsodium's password hash.
 * The input validator, hashPassword and passwordMatches all go through normalisedPassword, so a
 * change to it would stop existing hashes from matching. A stored value may be a hash or plain
 * text, and isPasswordHash decides how it is compared.
 */
#include "orderlist/Password.h"
#include "platform/os/Os.h"
#include "platform/text/IniFile.h"

#include <sodium.h>
#include <stdexcept>

namespace vt::orderlist {
namespace {

// Cost of new hashes only. A hash string carries its own cost settings, so older ones still verify
// after setHashCost.
unsigned long long g_ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
std::size_t g_mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void ensureSodium()
{
    // Runs once per process; sodium_init returns 1 when the library is already set up, which also
    // counts as success.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

QString normalisedPassword(const QString& typed)
{
    return typed.toUpper();
}

QValidator::State PasswordValidator::validate(QString& input, int& pos) const
{
    const QString n = normalisedPassword(input);
    // Upper-casing can lengthen the text: "ß" becomes "SS", so a cursor at 1 moves to 2.
    if (n.size() != input.size())
        pos = qBound(0, pos + int(n.size() - input.size()), int(n.size()));
    input = n;
    return Acceptable;
}

QString hashPassword(const QString& plain)
{
    ensureSodium();
    const QByteArray bytes = normalisedPassword(plain).toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // A fresh random salt goes into each hash, so equal passwords give different strings; compare
    // through passwordMatches, not by equality.
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()), g_ops, g_mem) != 0)
        throw std::runtime_error("password hash failed");
    const QString result = QString::fromLatin1(out);
    sodium_memzero(out, sizeof out);
    return result;
}

bool isPasswordHash(const QString& stored)
{
    // crypto_pwhash_STRBYTES counts the closing zero byte, so a hash's text is always shorter than
    // that.
    return stored.startsWith(QLatin1String(crypto_pwhash_STRPREFIX)) && stored.size() < crypto_pwhash_STRBYTES;
}

bool passwordMatches(const QString& stored, const QString& typed)
{
    // An empty stored value matches only empty input.
    if (stored.isEmpty())
        return typed.isEmpty();
    if (!isPasswordHash(stored))
        return normalisedPassword(stored) == normalisedPassword(typed);
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = normalisedPassword(typed).toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

QString defaultPassword()
{
    const vt::text::IniFile ini(vt::os::programFolder() + QStringLiteral("vsxut.dba"));
    return ini.readString(QStringLiteral("login"), QStringLiteral("initpass"), QStringLiteral("580274"));
}

QString randomDigits(int n)
{
    ensureSodium();
    QString s;
    s.reserve(n);
    // Each digit is drawn evenly from 0 to 9. The result is text, so leading zeros stay and the
    // length is n.
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + static_cast<char16_t>(randombytes_uniform(10)));
    return s;
}

void setHashCost(unsigned long long opsLimit, std::size_t memLimit)
{
    g_ops = opsLimit;
    g_mem = memLimit;
}

void resetHashCost()
{
    g_ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    g_mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

} // namespace vt::orderlist

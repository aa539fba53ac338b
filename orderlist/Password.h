#pragma once
// Account passwords: salted one-way hashes, the initial password setting and secure random digits.
#include <QString>
#include <QValidator>
#include <cstddef>

namespace vt::orderlist {

// The one form in which a password is kept and compared: what the login box sends for the
// text typed (letters in capitals). Every password box, hash and comparison goes through it.
QString normalisedPassword(const QString& typed);

// Upper-case mode of a password box: typed and pasted text becomes its normalised form.
class PasswordValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Salted hash of a password's normalised form (libsodium argon2id, "$argon2id$..." text). Throws std::runtime_error
// when the hash cannot be computed (out of memory).
QString hashPassword(const QString& plain);

// True when a stored `pass` value is one of our hashes; anything else non-empty is an old
// clear-text password that the next successful login replaces by its hash.
bool isPasswordHash(const QString& stored);

// Whether the typed text is the password a stored value stands for, both in normalised form:
// a hash is verified, an old clear-text value compared, an empty value matches only an empty text.
bool passwordMatches(const QString& stored, const QString& typed);

// The initial password of new master accounts and of accounts without one
// (vsxut.dba [login] "initpass", "580274" unless set).
QString defaultPassword();

// n decimal digits from the system's secure random source (leading zeros possible).
QString randomDigits(int n);

// Hash cost; tests lower it so that a scenario table runs quickly.
void setHashCost(unsigned long long opsLimit, std::size_t memLimit);
void resetHashCost();

} // namespace vt::orderlist

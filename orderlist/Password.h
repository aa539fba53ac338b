#pragma once
// Account passwords: salted one-way hashes, the initial password setting and secure random digits.
#include <QString>
#include <cstddef>

namespace vt::login {

// Salted hash of a password (libsodium argon2id, "$argon2id$..." text). Throws std::runtime_error
// when the hash cannot be computed (out of memory).
QString hashPassword(const QString& plain);

// True when a stored `pass` value is one of our hashes; anything else non-empty is an old
// clear-text password that the next successful login replaces by its hash.
bool isPasswordHash(const QString& stored);

// Whether the typed text is the password a stored value stands for: a hash is verified,
// an old clear-text value compared exactly, an empty value matches only an empty text.
bool passwordMatches(const QString& stored, const QString& typed);

// The initial password of new master accounts and of accounts without one
// (vsxut.dba [login] "initpass", "580274" unless set).
QString defaultPassword();

// n decimal digits from the system's secure random source (leading zeros possible).
QString randomDigits(int n);

// Hash cost; tests lower it so that a scenario table runs quickly.
void setHashCost(unsigned long long opsLimit, std::size_t memLimit);
void resetHashCost();

} // namespace vt::login

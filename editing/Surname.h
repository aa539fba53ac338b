#pragma once
// The surname dictionary (nav.dc) and the name picker that finds a recipient's name in a short
// window of pasted text. Pure functions over text; the dictionary file is read once per path.
#include <QByteArray>
#include <QSet>
#include <QString>

namespace vt::editing {

class SurnameDictionary {
public:
    // Parses the GBK file content: one- and two-character entries separated by blanks or line breaks.
    static SurnameDictionary fromGbk(const QByteArray& bytes);
    // The dictionary of this file, read on first use and kept; nullptr when the file is missing
    // or holds no entry.
    static const SurnameDictionary* load(const QString& path);

    bool isEmpty() const { return entries_.isEmpty(); }
    // The text at index starts with a surname: a one-character entry, or a two-character entry
    // made of that character and the next.
    bool startsSurname(const QString& text, int index) const;
    // Length in characters of the surname at index (2 for a compound one), 0 when none.
    int surnameLength(const QString& text, int index) const;

private:
    QSet<QString> entries_;
};

// The name picker: given a window of up to 18 GBK bytes in which a name is expected near the
// end, cuts it behind the last separator or behind common address words and returns the text
// from the surname found at an even byte position. Cuts never split a character.
QString pickName(const QString& window, const SurnameDictionary& dictionary);

} // namespace vt::editing

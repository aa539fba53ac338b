#pragma once
// Jet SQL as the order store writes it, turned into SQLite SQL. A small tokenizer keeps
// literals and quoted names apart from the words that get rewritten.
#include <QString>
#include <functional>
#include <vector>

namespace vt::db::jet {

enum class Tok { Space, Word, Number, String, Ident, Param, Op, LParen, RParen, Comma, Dot, Semi };

struct Token {
    Tok kind;
    QString text;
};

std::vector<Token> tokenize(const QString& sql);

// Resolves the file of an "in '<path>'" clause to the schema name it is attached under.
using AttachFn = std::function<QString(const QString& path)>;

// Jet dialect -> SQLite. Without an attach function an "in '<path>'" clause raises DbError.
QString translate(const QString& jetSql, const AttachFn& attach = {});

// A select over one table that can be written back by row id.
struct EditableSelect {
    bool editable = false;
    QString table;      // as written (may carry a schema: ext1.shou), unquoted parts
    QString keyedSql;   // the statement with "<q>.rowid AS __rk" first in its column list
    QString rereadSql;  // the same columns of one row: ... WHERE <q>.rowid=?
};

// Looks at a statement in SQLite dialect (already translated).
EditableSelect editableSelect(const QString& sql);

// "name" with inner quotes doubled.
QString quoteIdentifier(const QString& name);

} // namespace vt::db::jet

/*
 * Rewrites Jet SQL as SQLite SQL, and derives from a plain select the statements that carry its
 * row id. tokenize() cuts the text into tokens that together hold each character; Sig indexes the
 * ones that aren't space and collects pieces to put around them; join() glues the result.
 * translate() runs a Translation over this: one sweep renames left( and right(, a second goes
 * through the tokens with a stack of levels, one per open parenthesis, and the end of the text
 * closes what is still open. editableSelect() uses the same tokens but only checks the shape of
 * the statement and adds the key column.
 */
#include "platform/db/JetSql.h"
#include "platform/db/Database.h"

#include <QSet>
#include <unordered_map>

namespace vt::db::jet {

namespace {

bool isAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}
// Characters from 0x80 up count as word characters, so Chinese table and column names need no
// quotes.
bool isWordStart(QChar c) { return c.unicode() >= 0x80 || c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.unicode() >= 0x80 || c.isLetterOrNumber() || c == u'_' || c == u'$'; }
bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Words that never stand for a value on their own.
const QSet<QString>& keywords()
{
    // Held in lower case, as isKeyword() looks them up. true, false and null are absent, so
    // isOperandEnd() takes them as values.
    static const QSet<QString> k = {
        "select", "from", "where", "and", "or", "not", "like", "in", "is", "between", "case",
        "when", "then", "else", "end", "as", "by", "group", "order", "having", "on", "join",
        "set", "values", "into", "update", "delete", "insert", "limit", "offset", "union", "all",
        "distinct", "exists", "escape", "glob", "match", "regexp", "asc", "desc", "inner", "left",
        "outer", "cross", "natural", "using", "create", "table", "index", "drop", "alter", "add",
        "column", "default", "primary", "key", "unique", "top", "intersect", "except", "collate"};
    return k;
}

bool isKeyword(const Token& t)
{
    return t.kind == Tok::Word && keywords().contains(t.text.toLower());
}

// Also takes a literal without its closing quote, which tokenize() yields at the end of a text:
// 'ab gives ab.
QString unquoteString(const QString& lit)
{
    QString s = lit;
    if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\''))
        s = s.mid(1, s.size() - 2);
    else if (s.startsWith(u'\''))
        s = s.mid(1);
    // The outer quotes must go first: '''' becomes '' and then '. Halving first would leave '' and
    // then nothing.
    s.replace(QStringLiteral("''"), QStringLiteral("'"));
    return s;
}

// Brackets have no escape, so their content is returned as it stands; a name without a complete
// pair of quotes comes back unchanged.
QString unquoteIdent(const QString& id)
{
    if (id.size() >= 2) {
        const QChar a = id.front(), b = id.back();
        if ((a == u'"' && b == u'"') || (a == u'`' && b == u'`')) {
            QString s = id.mid(1, id.size() - 2);
            // QString(2, a) is the quote character twice: "a""b" gives a"b.
            s.replace(QString(2, a), QString(a));
            return s;
        }
        if (a == u'[' && b == u']')
            return id.mid(1, id.size() - 2);
    }
    return id;
}

// The significant (non-space) tokens of a statement, with pieces that can be put before and
// after each token while rewriting.
struct Sig {
    // A reference: clear() and edits through at() change the caller's vector, which must outlive
    // this object.
    std::vector<Token>& t;
    // Positions in t of the significant tokens. They are computed once, so rewriting may change or
    // empty a token's text but must not insert or erase tokens.
    std::vector<int> idx;
    std::vector<QString> pre, post;
    std::vector<int> match;   // matching parenthesis (significant index), -1 when none

    explicit Sig(std::vector<Token>& tokens) : t(tokens)
    {
        for (int i = 0; i < int(t.size()); ++i)
            if (t[i].kind != Tok::Space)
                idx.push_back(i);
        pre.resize(idx.size());
        post.resize(idx.size());
        match.assign(idx.size(), -1);
        // Holds the open parentheses. One without a partner, on either side, keeps -1 in match.
        std::vector<int> stack;
        for (int k = 0; k < int(idx.size()); ++k) {
            if (t[idx[k]].kind == Tok::LParen) {
                stack.push_back(k);
            } else if (t[idx[k]].kind == Tok::RParen && !stack.empty()) {
                match[k] = stack.back();
                match[stack.back()] = k;
                stack.pop_back();
            }
        }
    }
    int size() const { return int(idx.size()); }
    // Blanks out significant tokens a..b, the spaces between them and one run of space after.
    void clear(int a, int b)
    {
        // Taking the blank behind as well turns "select top 5 a" into "select a" with a single
        // blank. The tokens stay in place with empty text, so the indexes remain valid.
        int end = idx[b];
        if (end + 1 < int(t.size()) && t[end + 1].kind == Tok::Space)
            ++end;
        for (int i = idx[a]; i <= end; ++i)
            t[i].text.clear();
    }
    // Null outside the range, and is(), word() and op() are false there, so callers look at
    // neighbours such as k - 1 or k + 2 without a bounds check.
    Token* at(int k) { return (k >= 0 && k < size()) ? &t[idx[k]] : nullptr; }
    bool is(int k, Tok kind) { Token* p = at(k); return p && p->kind == kind; }
    bool word(int k, const char* w)
    {
        Token* p = at(k);
        return p && p->kind == Tok::Word && p->text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool op(int k, const char* o) { Token* p = at(k); return p && p->kind == Tok::Op && p->text == QLatin1String(o); }

    // Spaces and comments come out where they stood. A cleared token still yields its pre and post
    // pieces.
    QString join() const
    {
        QString out;
        out.reserve(int(t.size()) * 6);
        int k = 0;
        for (int i = 0; i < int(t.size()); ++i) {
            if (k < int(idx.size()) && idx[k] == i) {
                out += pre[k];
                out += t[i].text;
                out += post[k];
                ++k;
            } else {
                out += t[i].text;
            }
        }
        return out;
    }
};

// Tells whether a value can end at this token, which makes a following + or = a binary operator.
// At the start of the text there is no token and the answer is false.
bool isOperandEnd(const Token* p)
{
    if (!p)
        return false;
    switch (p->kind) {
    case Tok::Number: case Tok::String: case Tok::Ident: case Tok::Param: case Tok::RParen:
        return true;
    case Tok::Word:
        return !isKeyword(*p);
    default:
        return false;
    }
}

} // namespace

// Unclosed quotes, brackets and comments run to the end of the text instead of failing, and each
// pass of the loop takes at least one character.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    const int n = s.size();
    int i = 0;
    auto push = [&](Tok k, int from) { out.push_back({k, s.mid(from, i - from)}); };
    while (i < n) {
        const QChar c = s[i];
        const int st = i;
        if (isAsciiSpace(c)) {
            while (i < n && isAsciiSpace(s[i]))
                ++i;
            push(Tok::Space, st);
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // Comments become Space tokens, so the rewriting looks past them. The newline is left
            // for the next token, which means two Space tokens can stand side by side.
            while (i < n && s[i] != u'\n')
                ++i;
            push(Tok::Space, st);
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const int e = s.indexOf(QStringLiteral("*/"), i + 2);
            i = e < 0 ? n : e + 2;
            push(Tok::Space, st);
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            ++i;
            while (i < n) {
                if (s[i] == c) {
                    // A doubled quote belongs to the text: 'it''s' is one token.
                    if (i + 1 < n && s[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == u'\'' ? Tok::String : Tok::Ident, st);
        } else if (c == u'[') {
            const int e = s.indexOf(u']', i + 1);
            i = e < 0 ? n : e + 1;
            // A dot starts a number only before a digit: .5 is a Number, while t.a is Word, Dot,
            // Word.
            push(Tok::Ident, st);
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(s[i + 1]))) {
            if (c == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
                i += 2;
                while (i < n && (isDigit(s[i]) || QStringLiteral("abcdefABCDEF").contains(s[i])))
                    ++i;
            } else {
                while (i < n && isDigit(s[i]))
                    ++i;
                if (i < n && s[i] == u'.') {
                    ++i;
                    while (i < n && isDigit(s[i]))
                        ++i;
                }
                if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                    // An exponent counts only with a digit behind it: 1e5 is one number, while 1e
                    // gives the number 1 and the word e.
                    int j = i + 1;
                    if (j < n && (s[j] == u'+' || s[j] == u'-'))
                        ++j;
                    if (j < n && isDigit(s[j])) {
                        i = j;
                        while (i < n && isDigit(s[i]))
                            ++i;
                    }
                }
            }
            push(Tok::Number, st);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            push(Tok::Word, st);
        } else if ((c == u':' || c == u'@' || c == u'$') && i + 1 < n && isWordChar(s[i + 1])) {
            ++i;
            while (i < n && isWordChar(s[i]))
                ++i;
            push(Tok::Param, st);
        } else if (c == u'?') {
            ++i;
            while (i < n && isDigit(s[i]))
                ++i;
            push(Tok::Param, st);
        } else if (c == u'(') {
            ++i; push(Tok::LParen, st);
        } else if (c == u')') {
            ++i; push(Tok::RParen, st);
        } else if (c == u',') {
            ++i; push(Tok::Comma, st);
        } else if (c == u'.') {
            ++i; push(Tok::Dot, st);
        } else if (c == u';') {
            ++i; push(Tok::Semi, st);
        } else {
            static const char* two[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>"};
            // What no branch above took is an operator: two characters when they form a listed
            // pair, else one. a<=b gives <=, a=-1 gives = and then -.
            ++i;
            if (i < n) {
                for (const char* t : two) {
                    if (c == QLatin1Char(t[0]) && s[i] == QLatin1Char(t[1])) {
                        ++i;
                        break;
                    }
                }
            }
            push(Tok::Op, st);
        }
    }
    return out;
}

QString quoteIdentifier(const QString& name)
{
    QString s = name;
    s.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

namespace {

// The rewriting of one text, token by token: each step below handles one Jet construct.
class Translation {
public:
    // Nothing is copied: the tokens and attach must both live until run() has returned.
    Translation(std::vector<Token>& tokens, const AttachFn& attach) : q(tokens), attach_(attach), m(q.size()) {}

    QString run()
    {
        renameLeftRight();
        // Goes from left to right, so at a + the operand on its left has already been rewritten,
        // while the one on its right is still Jet text.
        for (int k = 0; k < m; ++k) {
            switch (q.at(k)->kind) {
            case Tok::LParen: levels.push_back({}); break;
            case Tok::RParen: closeParenthesis(k); break;
            case Tok::Semi: endStatement(k); break;
            case Tok::Op: joinOrAdd(k); break;
            case Tok::Word: word(k); break;
            default: break;
            }
        }
        endText();
        splitZeroBytes();
        return q.join();
    }

private:
    // What a select (or the statement) inside one pair of parentheses has shown so far.
    struct Level {
        // Set by an update that starts a statement on this level; only then does "set" open an
        // assignment list.
        bool update = false;
        // True from "set" to "where" of an update. There = assigns, so true has to become a plain
        // 1 and not a list of values.
        bool inSet = false;
        // Row count of a TOP as written, empty when there is none.
        QString limit;
    };

    // Left()/Right() first: "left" is also a join word, and "+" needs to see a function call.
    void renameLeftRight()
    {
        // Only a word before a parenthesis is a call: "left join" keeps its word, and so does a
        // name behind a dot.
        for (int k = 0; k < m; ++k) {
            if (q.is(k + 1, Tok::LParen) && !q.is(k - 1, Tok::Dot)) {
                if (q.word(k, "left"))
                    q.at(k)->text = QStringLiteral("jet_left");
                else if (q.word(k, "right"))
                    q.at(k)->text = QStringLiteral("jet_right");
            }
        }
    }

    // An opening parenthesis counts as a start too, since a nested select begins there. The update
    // in "on update cascade" follows a word and doesn't count.
    bool statementStart(int k)
    {
        const Token* p = q.at(k - 1);
        return !p || p->kind == Tok::Semi || p->kind == Tok::LParen;
    }

    // A TOP n of the level becomes a LIMIT where the level ends.
    void closeLevel(int k, bool atEnd)
    {
        // With atEnd, k is the last token of the text and the LIMIT goes behind it; otherwise k is
        // the closing parenthesis or semicolon and it goes in front. "(select top 1 a from t)"
        // becomes "(select a from t LIMIT 1)".
        Level& lv = levels.back();
        if (!lv.limit.isEmpty()) {
            const QString lim = QStringLiteral(" LIMIT ") + lv.limit;
            if (atEnd)
                q.post[k] += lim;
            else
                q.pre[k] += lim;
        }
    }

    void closeParenthesis(int k)
    {
        // A closing parenthesis without an opening one is ignored. The statement's own level is
        // never popped, so levels.back() exists at each step.
        if (levels.size() > 1) {
            closeLevel(k, false);
            levels.pop_back();
        }
    }

    void endStatement(int k)
    {
        // Levels whose parentheses were not closed end here too, inner before outer, so that
        // nothing of this statement reaches the next one.
        while (levels.size() > 1) {
            closeLevel(k, false);
            levels.pop_back();
        }
        closeLevel(k, false);
        levels.assign(1, Level{});
        tableDdl = false;
    }

    void endText()
    {
        // Without a significant token there is nothing to attach a LIMIT to, and m - 1 would be no
        // index.
        if (m == 0)
            return;
        while (levels.size() > 1) {
            closeLevel(m - 1, true);
            levels.pop_back();
        }
        closeLevel(m - 1, true);
    }

    // First token of the operand that ends at e, -1 when it is not one "+" can take.
    int leftStart(int e)
    {
        // An earlier + may have wrapped what ends here. In a+b+c the second + finds b mapped to a,
        // takes the whole first call as its operand and yields jet_add(jet_add(a,b),c).
        auto g = groupStart.find(e);
        if (g != groupStart.end())
            return g->second;
        const Token* p = q.at(e);
        if (!p)
            return -1;
        if (p->kind == Tok::RParen) {
            int s = q.match[e];
            if (s < 0)
                return -1;
            const Token* f = q.at(s - 1);
            // A name before the parenthesis makes it a call, and the name belongs to the operand:
            // in f(a)+b the left side starts at f. A keyword such as in does not.
            if (f && f->kind == Tok::Word && !isKeyword(*f))
                --s;
            return s;
        }
        if (p->kind == Tok::Word && isKeyword(*p))
            return -1;
        if (p->kind == Tok::Word || p->kind == Tok::Ident || p->kind == Tok::String
            || p->kind == Tok::Number || p->kind == Tok::Param) {
            int s = e;
            // Walks back over a dotted name, two tokens a step: from c in s.t.c to s.
            while (q.is(s - 1, Tok::Dot) && (q.is(s - 2, Tok::Word) || q.is(s - 2, Tok::Ident)))
                s -= 2;
            return s;
        }
        return -1;
    }

    // Last token of the operand that starts at s, -1 when it is not one "+" can take.
    int rightEnd(int s)
    {
        const Token* p = q.at(s);
        if (!p)
            return -1;
        // An unclosed parenthesis has match -1, which here also means that there is no usable
        // operand; the + then stays.
        if (p->kind == Tok::LParen)
            return q.match[s];
        if (p->kind == Tok::Word && isKeyword(*p))
            return -1;
        if (p->kind == Tok::Word && q.is(s + 1, Tok::LParen))
            return q.match[s + 1];
        if (p->kind == Tok::Word || p->kind == Tok::Ident) {
            int e = s;
            while (q.is(e + 1, Tok::Dot) && (q.is(e + 2, Tok::Word) || q.is(e + 2, Tok::Ident)))
                e += 2;
            return e;
        }
        if (p->kind == Tok::String || p->kind == Tok::Number || p->kind == Tok::Param)
            return s;
        // Operators end up here, so the + in a + -b is left as it is.
        return -1;
    }

    // "&" joins texts; Jet "+" joins texts and adds numbers, SQLite's only adds.
    void joinOrAdd(int k)
    {
        Token& tok = *q.at(k);
        if (tok.text == QLatin1String("&")) {
            tok.text = QStringLiteral("||");
            return;
        }
        // A + with no value before it is a sign.
        if (tok.text != QLatin1String("+") || !isOperandEnd(q.at(k - 1)))
            return;
        const int ls = leftStart(k - 1);
        const int re = rightEnd(k + 1);
        if (ls < 0 || re < 0)
            return;
        // A literal settles the case only when it is the whole operand. 'x' + a becomes ||, a + 1
        // stays an addition, and a + b, whose types the text doesn't show, is left to jet_add()
        // when the statement runs. Text is tested first, so 'x' + 1 joins.
        const bool leftLit = ls == k - 1;
        const bool rightLit = re == k + 1;
        auto kindAt = [&](int i) { return q.at(i)->kind; };
        if ((leftLit && kindAt(ls) == Tok::String) || (rightLit && kindAt(re) == Tok::String)) {
            tok.text = QStringLiteral("||");
            return;
        }
        if ((leftLit && kindAt(ls) == Tok::Number) || (rightLit && kindAt(re) == Tok::Number))
            return;
        static const QSet<QString> tighter = {"*", "/", "%", "-", "+", "||", "&", "~"};
        const Token* before = q.at(ls - 1);
        const Token* after = q.at(re + 1);
        // The left operand already belongs to the operator before it. In c - a + b, wrapping a and
        // b would compute c - (a + b) instead of (c - a) + b.
        if (before && before->kind == Tok::Op && tighter.contains(before->text))
            return;
        // On the right only tighter operators matter: in a + b * c the product comes first. A
        // following + or - works from left to right, so a + b - c may become jet_add(a,b) - c.
        if (after && (after->kind == Tok::Dot
                      || (after->kind == Tok::Op && (after->text == QLatin1String("*") || after->text == QLatin1String("/")
                                                     || after->text == QLatin1String("%") || after->text == QLatin1String("||")
                                                     || after->text == QLatin1String("&")))))
            return;
        // prepend() keeps the outer call in front when two calls start at the same token.
        q.pre[ls].prepend(QStringLiteral("jet_add("));
        tok.text = QStringLiteral(",");
        q.post[re] += QStringLiteral(")");
        groupStart[re] = ls;
    }

    // A word: reserved words used as names, statement words that change what follows, Jet's
    // literals, clauses and functions. k moves past the tokens a step has taken.
    void word(int& k)
    {
        Token& tok = *q.at(k);
        // front() needs text, and cleared tokens have none. That is why the steps that clear
        // tokens move k past them.
        if (tok.text.front().unicode() >= 0x80)
            return;
        const QString lw = tok.text.toLower();
        const bool qualified = q.is(k - 1, Tok::Dot);
        if (lw == QLatin1String("group") || lw == QLatin1String("order")) {
            // Without "by" the word is a name: "select order from t" becomes select "order" from
            // t. The quotes also take it out of the keyword list, so a later + accepts it as an
            // operand.
            if (!q.word(k + 1, "by"))
                tok.text = quoteIdentifier(tok.text);
            return;
        }
        // A statement word only after create, unique, drop or reindex; elsewhere, and behind a
        // dot, it is a name and gets quotes.
        if (lw == QLatin1String("index")) {
            if (qualified || !(q.word(k - 1, "create") || q.word(k - 1, "unique") || q.word(k - 1, "drop")
                               || q.word(k - 1, "reindex")))
                tok.text = quoteIdentifier(tok.text);
            return;
        }
        // Behind a dot the remaining words are names too: t.date keeps its text.
        if (qualified)
            return;
        if (lw == QLatin1String("update")) {
            if (statementStart(k))
                levels.back().update = true;
        } else if (lw == QLatin1String("set")) {
            if (levels.back().update)
                levels.back().inSet = true;
        } else if (lw == QLatin1String("where")) {
            // Only this level's list ends. The where of a select nested in an assignment has its
            // own level and leaves the outer one as it was.
            levels.back().inSet = false;
        } else if (lw == QLatin1String("create") || lw == QLatin1String("alter")) {
            if (statementStart(k) && q.word(k + 1, "table"))
                tableDdl = true;
        } else if (lw == QLatin1String("select")) {
            takeTop(k);
        } else if (lw == QLatin1String("true") || lw == QLatin1String("false")) {
            booleanLiteral(k, lw == QLatin1String("true"));
        } else if (lw == QLatin1String("in")) {
            otherFile(k);
        } else if (lw == QLatin1String("autoincrement")) {
            counterColumn(k);
        } else if (q.is(k + 1, Tok::LParen)) {
            renameFunction(k, lw);
        }
        if (tableDdl)
            textColumnWithoutCase(k, lw);
    }

    // "select [distinct|all] top n": the level's LIMIT n, the words dropped.
    void takeTop(int& k)
    {
        int j = k + 1;
        if (q.word(j, "distinct") || q.word(j, "all"))
            ++j;
        // The number is required, so a column named top stays a column. "select top 5 a from t"
        // ends as "select a from t LIMIT 5".
        if (q.word(j, "top") && q.is(j + 1, Tok::Number)) {
            levels.back().limit = q.at(j + 1)->text;
            q.clear(j, j + 1);
            k = j + 1;
        }
    }

    // true and false are 1 and 0; a comparison with true takes Jet's -1 as well.
    void booleanLiteral(int k, bool value)
    {
        // A list replaces the literal only in a comparison that has a value on its left and is no
        // assignment. "where a = true" tests a against (1,-1), "set a = true" stores 1, and false
        // is a plain 0 in both.
        Token& tok = *q.at(k);
        Token* o = q.at(k - 1);
        const bool compare = o && o->kind == Tok::Op
            && (o->text == QLatin1String("=") || o->text == QLatin1String("==")
                || o->text == QLatin1String("<>") || o->text == QLatin1String("!="))
            && !levels.back().inSet && isOperandEnd(q.at(k - 2));
        if (compare && value) {
            // Jet's true is -1; rows written here hold 1. Both count as true.
            const bool eq = o->text.startsWith(u'=');
            o->text = eq ? QStringLiteral(" IN ") : QStringLiteral(" NOT IN ");
            tok.text = QStringLiteral("(1,-1)");
        } else {
            tok.text = value ? QStringLiteral("1") : QStringLiteral("0");
        }
    }

    // "<table> in '<path>'" after from, into, join, update or a comma: the table of the file's
    // attached schema.
    void otherFile(int& k)
    {
        // Needs a string directly behind "in", so the list in "a in ('x','y')" is not touched. The
        // word before the table has to introduce a table, which keeps "where a in 'x'" out.
        Token* lit = q.at(k + 1);
        Token* table = q.at(k - 1);
        if (lit && lit->kind == Tok::String && table
            && ((table->kind == Tok::Word && !isKeyword(*table)) || table->kind == Tok::Ident)
            && (q.word(k - 2, "from") || q.word(k - 2, "into") || q.word(k - 2, "join")
                || q.word(k - 2, "update") || q.is(k - 2, Tok::Comma))) {
            const QString path = unquoteString(lit->text);
            // Without an alias the name would refer to a table of the schemas already there, so
            // the translation stops.
            if (!attach_)
                throw DbError(QStringLiteral("外部数据库文件不可用：") + path,
                              QStringLiteral("External database not available"));
            const QString alias = attach_(path);
            // The alias goes in as returned, without quoting; attach has to supply a name that SQL
            // accepts as it is.
            q.pre[k - 1] += alias + u'.';
            q.clear(k, k + 1);
            k = k + 1;
        }
    }

    // A counter column, "autoincrement[(seed,step)] [primary key]": SQLite's own.
    void counterColumn(int& k)
    {
        // Behind "key" the word is already in SQLite's form and stays.
        if (q.word(k - 1, "key"))
            return;
        Token& tok = *q.at(k);
        int j = k;
        // Seed and step are dropped with their parentheses: "id autoincrement(1,1) primary key"
        // becomes "id INTEGER PRIMARY KEY AUTOINCREMENT".
        if (q.is(j + 1, Tok::LParen) && q.match[j + 1] > 0)
            j = q.match[j + 1];
        if (q.word(j + 1, "primary") && q.word(j + 2, "key"))
            j += 2;
        if (j > k) {
            // Keep what followed the last consumed token (a blank or nothing).
            const int last = q.idx[j];
            for (int x = q.idx[k] + 1; x <= last; ++x)
                q.t[x].text.clear();
        }
        tok.text = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        k = j;
    }

    // Jet's functions under SQLite's names or ours.
    void renameFunction(int k, const QString& lw)
    {
        Token& tok = *q.at(k);
        // date is renamed only with empty parentheses; with arguments it remains SQLite's own
        // function.
        if (lw == QLatin1String("now"))
            tok.text = QStringLiteral("jet_now");
        else if (lw == QLatin1String("date") && q.is(k + 2, Tok::RParen))
            tok.text = QStringLiteral("jet_date");
        else if (lw == QLatin1String("datediff"))
            tok.text = QStringLiteral("jet_datediff");
        else if (lw == QLatin1String("len"))
            tok.text = QStringLiteral("length");
        else if (lw == QLatin1String("ucase"))
            tok.text = QStringLiteral("upper");
        else if (lw == QLatin1String("lcase"))
            tok.text = QStringLiteral("lower");
        else if (lw == QLatin1String("mid"))
            tok.text = QStringLiteral("substr");
    }

    // In a table definition a text column compares without case, as in Jet, unless it says how.
    void textColumnWithoutCase(int k, const QString& lw)
    {
        // A type word counts only behind a column name. In "(text varchar(50))" the first word
        // follows the parenthesis and is the name, the second follows that name and is the type.
        static const QSet<QString> textTypes = {"varchar", "char", "text", "memo", "nvarchar",
                                                "nchar", "longtext", "character", "string"};
        const Token* col = q.at(k - 1);
        if (textTypes.contains(lw) && col
            && ((col->kind == Tok::Word && !isKeyword(*col)) || col->kind == Tok::Ident)) {
            // The collation has to stand behind the length, as in varchar(50) COLLATE NOCASE, so e
            // moves to the closing parenthesis when there is one.
            int e = k;
            if (q.is(k + 1, Tok::LParen) && q.match[k + 1] > 0)
                e = q.match[k + 1];
            if (!q.word(e + 1, "collate"))
                q.post[e] += QStringLiteral(" COLLATE NOCASE");
        }
    }

    // SQLite reads no zero byte inside a literal: such a text is joined from its pieces.
    void splitZeroBytes()
    {
        // Cutting at the zero byte leaves one quote on each outer piece, and the joining text
        // supplies the inner ones: a and b around a zero byte give ('a'||char(0)||'b'). The
        // parentheses keep it a single operand. A literal without a closing quote is left alone.
        for (int k = 0; k < m; ++k) {
            Token* p = q.at(k);
            if (p->kind == Tok::String && p->text.contains(QChar(0)) && p->text.size() >= 2 && p->text.endsWith(u'\''))
                p->text = QStringLiteral("(") + p->text.split(QChar(0)).join(QStringLiteral("'||char(0)||'")) + QStringLiteral(")");
        }
    }

    // Must be declared before m, which is initialised from its size.
    Sig q;
    const AttachFn& attach_;
    const int m;
    std::vector<Level> levels = std::vector<Level>(1);
    bool tableDdl = false;                   // create table / alter table statement
    std::unordered_map<int, int> groupStart; // end of a rewritten "a+b" -> its first token
};

} // namespace

// The text may hold several statements, since each semicolon resets the state. What no step
// recognises passes through unchanged.
QString translate(const QString& jetSql, const AttachFn& attach)
{
    std::vector<Token> tokens = tokenize(jetSql);
    return Translation(tokens, attach).run();
}

// Returns r early, without a table or statements, as soon as the shape doesn't fit. A TOP must
// have become a LIMIT before this call, because the key column goes directly behind select or all.
EditableSelect editableSelect(const QString& sql)
{
    EditableSelect r;
    std::vector<Token> tokens = tokenize(sql);
    Sig q(tokens);
    const int m = q.size();
    // A row of a distinct select can stand for several table rows, so no single row id would fit
    // it.
    if (!q.word(0, "select") || q.word(1, "distinct"))
        return r;
    int listStart = q.word(1, "all") ? 2 : 1;
    // The column list ends at the first "from" outside parentheses.
    int from = -1;
    int depth = 0;
    static const QSet<QString> aggregates = {"count", "sum", "min", "max", "avg", "total", "group_concat"};
    for (int k = listStart; k < m; ++k) {
        const Token* p = q.at(k);
        if (p->kind == Tok::LParen) {
            ++depth;
        } else if (p->kind == Tok::RParen) {
            --depth;
        } else if (p->kind == Tok::Word) {
            const QString lw = p->text.toLower();
            if (depth == 0 && lw == QLatin1String("from")) {
                from = k;
                break;
            }
            // Tested at each depth of the column list, so an aggregate inside an expression or a
            // nested select rules the statement out as well. A column that is merely named count
            // does not.
            if (aggregates.contains(lw) && q.is(k + 1, Tok::LParen))
                return r;
        }
    }
    if (from < 0 || from == listStart)
        return r;
    int k = from + 1;
    const Token* t = q.at(k);
    // A parenthesis here means a nested select, which has no table to write to.
    if (!t || !((t->kind == Tok::Word && !isKeyword(*t)) || t->kind == Tok::Ident))
        return r;
    // The table name loses its quotes for the caller, while qualifier keeps the source spelling
    // because it goes back into SQL.
    QString table = unquoteIdent(t->text);
    QString qualifier = t->text;
    if (q.is(k + 1, Tok::Dot) && (q.is(k + 2, Tok::Word) || q.is(k + 2, Tok::Ident))) {
        table += u'.' + unquoteIdent(q.at(k + 2)->text);
        qualifier += u'.' + q.at(k + 2)->text;
        k += 2;
    }
    int fromEnd = k;
    ++k;
    // Once a table has an alias, SQLite knows it in this statement only by that name, so the row
    // id must be qualified with the alias.
    if (q.word(k, "as") && (q.is(k + 1, Tok::Word) || q.is(k + 1, Tok::Ident))) {
        qualifier = q.at(k + 1)->text;
        fromEnd = k + 1;
        k += 2;
    } else if ((q.is(k, Tok::Word) && !isKeyword(*q.at(k))) || q.is(k, Tok::Ident)) {
        qualifier = q.at(k)->text;
        fromEnd = k;
        ++k;
    }
    // Anything else behind the table, such as a comma or a join, ends the check.
    if (k < m && !(q.word(k, "where") || q.word(k, "order") || q.word(k, "limit")))
        return r;
    depth = 0;
    for (int j = k; j < m; ++j) {
        const Token* p = q.at(j);
        if (p->kind == Tok::LParen) {
            ++depth;
        } else if (p->kind == Tok::RParen) {
            --depth;
        } else if (p->kind == Tok::Semi) {
            // Only further semicolons may follow; a second statement rules the text out.
            for (int x = j + 1; x < m; ++x)
                if (q.at(x)->kind != Tok::Semi)
                    return r;
        } else if (depth == 0 && p->kind == Tok::Word) {
            // These words matter only outside parentheses: a union or group by in a nested select
            // of the where clause leaves the outer rows tied to their table rows.
            const QString lw = p->text.toLower();
            if (lw == QLatin1String("group") || lw == QLatin1String("having") || lw == QLatin1String("union")
                || lw == QLatin1String("intersect") || lw == QLatin1String("except") || lw == QLatin1String("join")
                || lw == QLatin1String("window"))
                return r;
        }
    }
    // For "select a from t as x where a>1" the keyed statement is "select x.rowid AS __rk, a from
    // t as x where a>1" and the reread one "SELECT x.rowid AS __rk, a FROM t as x WHERE
    // x.rowid=?". The key is the first column in both.
    const QString key = qualifier + QStringLiteral(".rowid AS __rk, ");
    auto textOf = [&](int a, int b) {
        // Source text of significant tokens a..b with what lies between them.
        QString s;
        for (int i = q.idx[a]; i <= q.idx[b]; ++i)
            s += tokens[i].text;
        return s;
    };
    const QString list = textOf(listStart, from - 1);
    const QString fromText = textOf(from + 1, fromEnd);
    r.editable = true;
    r.table = table;
    // The original where clause is left out, so a row is still found after an edit that makes it
    // fail that condition.
    r.rereadSql = QStringLiteral("SELECT ") + key + list + QStringLiteral(" FROM ") + fromText
        + QStringLiteral(" WHERE ") + qualifier + QStringLiteral(".rowid=?");
    q.pre[listStart] = key + q.pre[listStart];
    r.keyedSql = q.join();
    return r;
}

} // namespace vt::db::jet

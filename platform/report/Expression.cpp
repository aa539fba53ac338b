/*
 * Turns the text of a small formula language into trees and evaluates them against a
 * ReportContext. Expanding a text cuts out its bracketed parts and evaluates them one by one;
 * evaluation asks a per-thread cache for the parsed tree and parses only on a miss. The parser is
 * recursive descent, with one method per precedence level, and a recursive evaluator then walks
 * the tree it built. SyntaxError is an exception used inside this code; callers see it as an ok
 * flag of false and an empty result.
 */
#include "platform/report/Expression.h"
#include "platform/report/ReportData.h"
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vt::report {

namespace {

struct Node;
using NodePtr = std::shared_ptr<const Node>;

// Nodes are shared as const, so a cached tree can be evaluated again without a copy. The evaluator
// indexes args unchecked for operators: a Unary node must carry one argument and a Binary node
// two.
struct Node {
    enum Kind { Literal, Name, Unary, Binary, Call } kind;
    QVariant literal;
    QString name;      // Name, Call (upper-cased), Unary/Binary operator
    std::vector<NodePtr> args;
    // A leaf has 1, a+b has 2 and a+b*c has 3.
    int height = 1;    // levels of the tree below and including this node
};

// Deeper expressions are refused as syntax errors, so that a hostile template cannot exhaust
// the stack while parsing, evaluating or freeing them.
constexpr int kMaxExpressionDepth = 200;

// Thrown by the parser, and by eval() too, because an unknown function is noticed only when it is
// called.
struct SyntaxError {};

// Decides between arithmetic and text. Text that looks like a number does not count, so '2' + '3'
// joins to 23; a Bool does count, as 0 or 1.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Text is trimmed first, so ' 12 ' gives 12. Empty text, or text that is not a number, gives 0.
double toNumber(const QVariant& v)
{
    if (isNumber(v))
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0;
}

// Text is false when it is empty, exactly 0, or the word false in either case. The text '0.0' is
// therefore true, while the number 0.0 is false.
bool truthy(const QVariant& v)
{
    if (isNumber(v))
        return v.toDouble() != 0;
    const QString s = v.toString();
    return !s.isEmpty() && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && s != QLatin1String("0");
}

// Holds a reference to the expression, which must outlive the parser, and a position that only
// moves forward, so one object parses one expression. Precedence rises from or, and, comparison, +
// -, * / to the unary operators.
class Parser {
public:
    explicit Parser(const QString& s) : s_(s) {}

    // Text left over after a complete expression is an error: in "a b" the parser stops at b and
    // throws.
    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        skip();
        if (p_ != s_.size())
            throw SyntaxError{};
        return n;
    }

private:
    void skip() { while (p_ < s_.size() && s_[p_].isSpace()) ++p_; }
    // Only tests for the word; the caller advances p_ by its length. The check of the following
    // character keeps a name such as order from being read as the operator or.
    bool peekWord(const char* w)
    {
        skip();
        const QLatin1String word(w);
        if (s_.mid(p_, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const int end = p_ + int(word.size());
        return end >= s_.size() || !isNameChar(s_[end]);
    }
    bool take(const QString& op)
    {
        skip();
        if (s_.mid(p_, op.size()) == op) { p_ += int(op.size()); return true; }
        return false;
    }
    // Names are defined by what ends them, so letters of other scripts, digits, dots and
    // underscores belong to a name. data.qty is one name, but a-b is a subtraction.
    static bool isNameChar(QChar c)
    {
        return !c.isSpace() && !QStringLiteral("+-*/=<>(),'\"[]").contains(c);
    }
    // The height limit is needed besides Nesting: a chain such as a+a+a is parsed in a loop
    // without recursion, yet its tree grows one level per operator. 200 operands still pass and
    // 201 throw.
    static NodePtr make(Node::Kind k, const QString& name, std::vector<NodePtr> args)
    {
        auto n = std::make_shared<Node>();
        n->kind = k;
        n->name = name;
        for (const NodePtr& a : args)
            n->height = std::max(n->height, a->height + 1);
        if (n->height > kMaxExpressionDepth)
            throw SyntaxError{};
        n->args = std::move(args);
        return n;
    }
    // Counts the open calls of parseOr() and parseUnary(). A pair of parentheses passes through
    // both and costs two levels, so 99 nested pairs around a name still parse.
    struct Nesting {
        explicit Nesting(int& d) : d_(d)
        {
            // The destructor does not run when the constructor throws, so the count is taken back
            // here.
            if (++d_ > kMaxExpressionDepth) { --d_; throw SyntaxError{}; }
        }
        ~Nesting() { --d_; }
        int& d_;
    };
    NodePtr parseOr()
    {
        Nesting guard(depth_);
        NodePtr l = parseAnd();
        while (peekWord("or")) { p_ += 2; l = make(Node::Binary, "or", {l, parseAnd()}); }
        return l;
    }
    NodePtr parseAnd()
    {
        NodePtr l = parseCmp();
        while (peekWord("and")) { p_ += 3; l = make(Node::Binary, "and", {l, parseCmp()}); }
        return l;
    }
    NodePtr parseCmp()
    {
        NodePtr l = parseAdd();
        // The two-character operators come first; otherwise <= would be taken as < and the = left
        // over would fail. There is no loop, so a<b<c is a syntax error.
        for (const char* op : {"<=", ">=", "<>", "=", "<", ">"})
            if (take(QLatin1String(op)))
                return make(Node::Binary, QLatin1String(op), {l, parseAdd()});
        return l;
    }
    // The loop makes the operators group from the left: 10-3-2 is (10-3)-2 = 5.
    NodePtr parseAdd()
    {
        NodePtr l = parseMul();
        for (;;) {
            if (take("+")) l = make(Node::Binary, "+", {l, parseMul()});
            else if (take("-")) l = make(Node::Binary, "-", {l, parseMul()});
            else return l;
        }
    }
    NodePtr parseMul()
    {
        NodePtr l = parseUnary();
        for (;;) {
            if (take("*")) l = make(Node::Binary, "*", {l, parseUnary()});
            else if (take("/")) l = make(Node::Binary, "/", {l, parseUnary()});
            else return l;
        }
    }
    NodePtr parseUnary()
    {
        // Binds tighter than every binary operator, so "not a = b" means (not a) = b. Parentheses
        // are needed to negate the comparison.
        Nesting guard(depth_);
        if (take("-")) return make(Node::Unary, "-", {parseUnary()});
        if (peekWord("not")) { p_ += 3; return make(Node::Unary, "not", {parseUnary()}); }
        return parsePrimary();
    }
    NodePtr parsePrimary()
    {
        skip();
        if (p_ >= s_.size())
            throw SyntaxError{};
        const QChar c = s_[p_];
        if (c == u'(') {
            ++p_;
            NodePtr n = parseOr();
            if (!take(")")) throw SyntaxError{};
            return n;
        }
        if (c == u'\'' || c == u'"') {
            QString text;
            ++p_;
            for (;;) {
                if (p_ >= s_.size()) throw SyntaxError{};
                if (s_[p_] == c) {
                    // A doubled quote stands for one quote character: 'it''s' gives it's.
                    if (p_ + 1 < s_.size() && s_[p_ + 1] == c) { text += c; p_ += 2; continue; }
                    ++p_;
                    break;
                }
                text += s_[p_++];
            }
            auto n = std::make_shared<Node>();
            n->kind = Node::Literal;
            n->literal = text;
            return n;
        }
        if (c.isDigit() && c.unicode() < 128) {
            int start = p_;
            while (p_ < s_.size() && ((s_[p_].isDigit() && s_[p_].unicode() < 128) || s_[p_] == u'.')) ++p_;
            bool ok = false;
            const double d = s_.mid(start, p_ - start).toDouble(&ok);
            // Refuses 1.2.3 through the failed conversion, and 12abc or 1e5 because a name
            // character follows the digits.
            if (!ok || (p_ < s_.size() && isNameChar(s_[p_]))) throw SyntaxError{};
            auto n = std::make_shared<Node>();
            n->kind = Node::Literal;
            n->literal = d;
            return n;
        }
        if (!isNameChar(c))
            throw SyntaxError{};
        const int start = p_;
        while (p_ < s_.size() && isNameChar(s_[p_])) ++p_;
        QString name = s_.mid(start, p_ - start);
        skip();
        if (p_ < s_.size() && s_[p_] == u'(') {
            ++p_;
            std::vector<NodePtr> args;
            if (!take(")")) {
                for (;;) {
                    args.push_back(parseOr());
                    if (take(")")) break;
                    if (!take(",")) throw SyntaxError{};
                }
            }
            // The function name is not checked here; eval() throws if it does not know it.
            return make(Node::Call, name.toUpper(), std::move(args));
        }
        return make(Node::Name, name, {});
    }

    const QString& s_;
    int p_ = 0;
    int depth_ = 0;
};

QString formatFloat(const QString& fmt, double v)
{
    const int dot = fmt.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(fmt.size()) - dot - 1;
    QString out = QString::number(v, 'f', decimals);
    if (fmt.contains(u',')) {
        const int intEnd = out.indexOf(u'.') < 0 ? int(out.size()) : out.indexOf(u'.');
        const int first = out.startsWith(u'-') ? 1 : 0;
        // Works from right to left so that an inserted comma does not shift the places still to
        // come. Stopping at first avoids a comma right after the minus sign: -123456 becomes
        // -123,456.
        for (int i = intEnd - 3; i > first; i -= 3)
            out.insert(i, u',');
    }
    return out;
}

QVariant eval(const Node& n, const ReportContext& ctx)
{
    switch (n.kind) {
    case Node::Literal:
        return n.literal;
    case Node::Name: {
        auto v = ctx.resolve(n.name);
        // An unknown name is no error; it counts as empty text.
        return v ? *v : QVariant(QString());
    }
    case Node::Unary: {
        const QVariant a = eval(*n.args[0], ctx);
        if (n.name == QLatin1String("-")) return -toNumber(a);
        return truthy(a) ? 0 : 1;
    }
    case Node::Binary: {
        const QString& op = n.name;
        // The right side of and/or is evaluated only when the left side has not settled the
        // result.
        if (op == QLatin1String("and"))
            return (truthy(eval(*n.args[0], ctx)) && truthy(eval(*n.args[1], ctx))) ? 1 : 0;
        if (op == QLatin1String("or"))
            return (truthy(eval(*n.args[0], ctx)) || truthy(eval(*n.args[1], ctx))) ? 1 : 0;
        const QVariant a = eval(*n.args[0], ctx);
        const QVariant b = eval(*n.args[1], ctx);
        const bool numeric = isNumber(a) && isNumber(b);
        // One text operand is enough to join: 2 + '3' gives 23, while 2 - '3' converts both and
        // gives -1.
        if (op == QLatin1String("+"))
            return numeric ? QVariant(a.toDouble() + b.toDouble()) : QVariant(valueText(a) + valueText(b));
        if (op == QLatin1String("-")) return toNumber(a) - toNumber(b);
        if (op == QLatin1String("*")) return toNumber(a) * toNumber(b);
        if (op == QLatin1String("/")) {
            const double d = toNumber(b);
            // Division by zero gives 0, so a report still shows a value.
            return d == 0 ? QVariant(0) : QVariant(toNumber(a) / d);
        }
        int cmp;
        if (numeric) {
            const double x = a.toDouble(), y = b.toDouble();
            cmp = x < y ? -1 : (x > y ? 1 : 0);
        } else {
            // If either side is text, both are compared as text and case counts: 10 = '10' holds,
            // but '10' < '9' holds as well.
            cmp = valueText(a).compare(valueText(b));
        }
        if (op == QLatin1String("=")) return cmp == 0 ? 1 : 0;
        if (op == QLatin1String("<>")) return cmp != 0 ? 1 : 0;
        if (op == QLatin1String("<")) return cmp < 0 ? 1 : 0;
        if (op == QLatin1String(">")) return cmp > 0 ? 1 : 0;
        if (op == QLatin1String("<=")) return cmp <= 0 ? 1 : 0;
        return cmp >= 0 ? 1 : 0;
    }
    case Node::Call: {
        const QString& f = n.name;
        const auto argc = n.args.size();
        // Arguments are evaluated on request, so IF runs only the branch it picks. A missing
        // argument reads as empty text.
        auto arg = [&](size_t i) { return i < argc ? eval(*n.args[i], ctx) : QVariant(QString()); };
        if (f == QLatin1String("IF"))
            return truthy(arg(0)) ? arg(1) : arg(2);
        if (f == QLatin1String("TRIM")) return valueText(arg(0)).trimmed();
        if (f == QLatin1String("UPPER")) return valueText(arg(0)).toUpper();
        if (f == QLatin1String("LOWER")) return valueText(arg(0)).toLower();
        if (f == QLatin1String("LENGTH")) return int(valueText(arg(0)).size());
        if (f == QLatin1String("STR")) return valueText(arg(0));
        if (f == QLatin1String("COPY")) {
            const QString s = valueText(arg(0));
            // Positions count from 1, and a smaller start is raised to 1: COPY('abcdef',3,2) gives
            // cd. Without a count the rest of the text is taken.
            const int start = qMax(1, int(toNumber(arg(1))));
            const int count = argc > 2 ? qMax(0, int(toNumber(arg(2)))) : int(s.size());
            return s.mid(start - 1, count);
        }
        if (f == QLatin1String("FORMATFLOAT"))
            return formatFloat(valueText(arg(0)), toNumber(arg(1)));
        // The argument is read as a name and not evaluated, because it stands for a whole column
        // or data set. For items.qty the part before the first dot selects the data set and the
        // rest the field; an unknown data set gives 0.
        if ((f == QLatin1String("SUM") || f == QLatin1String("COUNT")) && argc == 1 && n.args[0]->kind == Node::Name) {
            const QString name = n.args[0]->name;
            const int dot = name.indexOf(u'.');
            DataSet* ds = ctx.dataSet(dot > 0 ? name.left(dot) : name);
            if (!ds) return 0;
            if (f == QLatin1String("COUNT")) return ds->rowCount();
            const int col = ds->fieldIndex(name.mid(dot + 1));
            double sum = 0;
            for (int r = 0; col >= 0 && r < ds->rowCount(); ++r)
                sum += toNumber(ds->value(r, col));
            return sum;
        }
        // Reached by unknown functions, and by SUM or COUNT with anything but one plain name.
        throw SyntaxError{};
    }
    }
    return QVariant();
}

// Failed parses are cached as null, so a bad expression is not parsed again for each row. Being
// thread_local, the cache needs no lock. Callers get their own shared pointer, which keeps a tree
// alive when the cache is cleared.
NodePtr parseCached(const QString& expression)
{
    thread_local QHash<QString, NodePtr> cache;
    auto it = cache.constFind(expression);
    if (it != cache.constEnd())
        return *it;
    NodePtr n;
    try {
        n = Parser(expression).parseAll();
    } catch (const SyntaxError&) {
        n = nullptr;
    }
    if (cache.size() > 10000)
        cache.clear();
    cache.insert(expression, n);
    return n;
}

} // namespace

QString valueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The finite test and the limit keep the conversion to qint64 in range. 3.0 gives 3, and
        // 0.1+0.2 gives 0.3 because 15 digits round the error away.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

QVariant evaluate(const QString& expression, const ReportContext& ctx, bool* ok)
{
    NodePtr n = parseCached(expression);
    if (ok) *ok = n != nullptr;
    if (!n)
        return QVariant(QString());
    try {
        return eval(*n, ctx);
    } catch (const SyntaxError&) {
        // The expression parsed, but a function call in it was refused, so the flag set above is
        // taken back.
        if (ok) *ok = false;
        return QVariant(QString());
    }
}

// Copies literal text and replaces each bracketed part by its value. Values are appended as they
// are and not expanded again, so brackets inside data stay visible. An empty [] does not parse and
// is kept.
QString expandText(const QString& text, const ReportContext& ctx)
{
    if (!text.contains(u'['))
        return text;
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(u'[', i);
        if (open < 0) { out += QStringView(text).mid(i); break; }
        out += QStringView(text).mid(i, open - i);
        // the matching bracket, skipping quoted texts
        int close = -1;
        // A null QChar means outside quotes. This lets [IF(a,']',b)] end at the last bracket; a
        // doubled quote closes and reopens at once, which leaves the state right.
        QChar quote;
        for (int j = open + 1; j < text.size(); ++j) {
            const QChar c = text[j];
            if (!quote.isNull()) { if (c == quote) quote = QChar(); continue; }
            if (c == u'\'' || c == u'"') { quote = c; continue; }
            if (c == u']') { close = j; break; }
        }
        // Without a closing bracket the remaining text is copied unchanged and the scan ends.
        if (close < 0) { out += QStringView(text).mid(open); break; }
        bool ok = false;
        const QVariant v = evaluate(text.mid(open + 1, close - open - 1), ctx, &ok);
        out += ok ? valueText(v) : text.mid(open, close - open + 1);
        i = close + 1;
    }
    return out;
}

} // namespace vt::report

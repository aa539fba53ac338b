#pragma once
// The template's small expression language. A text holds literal parts and [expression] parts.
// Expressions: names (fields, "alias.field", variables), 'text' or "text", numbers,
// + - * / (+ joins texts), = <> < > <= >=, and, or, not, parentheses, and the functions
// IF(c,a,b) TRIM(s) COPY(s,start,count) LENGTH(s) UPPER(s) LOWER(s) FORMATFLOAT(fmt,x) STR(x)
// SUM(alias.field) COUNT(alias).
#include <QString>
#include <QVariant>

namespace vt::report {

class ReportContext;

// Evaluates one expression; *ok false on a syntax error (the result is then empty).
QVariant evaluate(const QString& expression, const ReportContext& ctx, bool* ok = nullptr);
// Expands every [expression] of a text. A part that does not parse is kept as written.
QString expandText(const QString& text, const ReportContext& ctx);
// Text form of a value: integral numbers without decimals, others in general format.
QString valueText(const QVariant& v);

} // namespace vt::report

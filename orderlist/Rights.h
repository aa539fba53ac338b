#pragma once
// The rights check every command that changes orders, templates, settings or accounts makes first.
#include <QString>

namespace vt::orderlist {

enum class Right { odedit, mbedit, sysedit, useredit };

// Column of `userid` that holds the right ("odedit", "mbedit", "sysedit", "useredit").
QString rightColumn(Right r);

// The refusal shown to an account without the right.
inline QString noRightText() { return QStringLiteral("无此权限，请用主账号登录！"); }

// Whether the logged-in account holds the right (its row of the accounts window's rights
// table, pending changes included). Silent.
bool hasRight(Right r);

// The check itself: true when allowed; otherwise shows "无此权限，请用主账号登录！" and returns false.
bool checkRight(Right r);

} // namespace vt::orderlist

#pragma once
// Confirming a captured grant for the current shop: the platform road (the relay's addr.jsp names
// the shop) and the gateway road (a subscription query proves the access code). Each writes the
// shop row in one post, only after every check passed, then routes the carrier's thermal template.
#include <QString>

namespace vt::download {

enum class WaybillRoute { Relay, Gateway, EOrder };

// Routes the thermal templates (group 热敏) of a carrier: numbo "" / "OT" / "KT", and the code of
// 邮政 and 邮政包裹 for the route. Values are bound.
void routeThermalTemplate(WaybillRoute route, const QString& carrier);

// "授权码不能是空的，请先点击上面获取授权按钮！" (with its blanks) for an empty code; an http(s)
// address is opened in the default browser instead. True when the code may go on to a road.
bool checkGrantCode(const QString& code, bool carrierOwn, bool* clearCode);

// The logged-in account (of the accounts window) named "admin" takes the shop's nick: in
// `userid`, the account query and rights table, the login list and the remembered login name.
// True when it was renamed.
bool renameAdminAccount(const QString& nick);

// Platform road: the code box is access token "&" refresh token. True on success.
bool confirmPlatformGrant(const QString& code, const QString& carrier);
// Gateway road: the code box is the access code. True on success.
bool confirmGatewayGrant(const QString& code, const QString& carrier);

} // namespace vt::download

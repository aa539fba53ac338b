#pragma once
// Requests and replies of the commands that act on a waybill number already obtained: cancel
// (relay "cancel1.jsp", gateway "TMS_WAYBILL_DISCARD"), update (relay "update1.jsp", gateway
// "TMS_WAYBILL_UPDATE") and the reachability questions ("reach.jsp", "reacha.jsp"). Every value
// is escaped for the text it goes into; replies are only read, never used as statement text.
#include "ewaybill/Replies.h"
#include "ewaybill/Requests.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt::ewaybill {

// A value of a form body sent without URL encoding: "&" and "%" made full-width.
QString formValue(const QString& v);
// A value of a reachability entry: as formValue, and "," and ";" made full-width too.
QString entryValue(const QString& v);

// The numbers of a 快递单号 text: trimmed, split at blanks, empty pieces dropped.
QStringList waybillNumbers(const QString& text);

// Cancel: "sess=...&cp=...&outid=..." in GBK.
QByteArray cancelRelayBody(const QString& sess, const QString& cpCode, const QString& number);
// Cancel on the gateway: {"cpCode":"...","waybillCode":"..."}.
QString discardContent(const QString& cpCode, const QString& number);
// Whether a cancel reply confirms the cancel: a "cancel_result" (relay) or "discardResult"
// (gateway) member that is true, and no "error" at the start.
bool cancelConfirmed(const QString& reply);

// Update text of the relay (Route::Relay) or the gateway (Route::Gateway) for an order row;
// sender: the e-waybill shop row; cpCode: the order's template code.
QString updateText(Route route, const Row& order, const Row& sender, const QString& cpCode);
// "sess=" + sess + "&argu=" + text, in GBK.
QByteArray updateRelayBody(const QString& sess, const QString& text);
// A refused update: "error" in the first 10 bytes, or "false" there when falseFails; an empty
// reply is refused too (nothing was confirmed).
bool updateRefused(const QString& reply, bool falseFails);
// The columns an accepted update reply sets, read from its print data: hub code and name when
// the consolidation holds them; 目的地 from the sortation's name, empty without a sortation;
// 目的地编码 from the route code (empty without one) when there is a sortation, else left as it was.
struct UpdateColumns {
    std::optional<QString> hubCode;    // 集包地编码
    std::optional<QString> hub;        // 集包地
    QString sortCode;                  // 目的地
    std::optional<QString> sortCodeId; // 目的地编码
};
// An update reply is read only when it is a JSON text whose print data ("print_data", or
// "printData" on the gateway) is itself a JSON object, and a sortation in it holds its name;
// anything else (binary bytes, an empty, cut or other print data, an error page) yields nothing,
// and nothing of it may be written.
std::optional<UpdateColumns> updateReplyColumns(const QByteArray& gbkReply);

// Reachability of orders for one carrier: entry city + district + town + "," + tid + ",;".
QString reachEntry(const QString& city, const QString& district, const QString& town, const QString& tid);
QByteArray reachBody(const QString& carrierId, const QString& entries);
// The tids of a "reach.jsp" reply (an SQL value list of quoted texts); empty list for an empty
// reply; nullopt for anything else than quoted texts separated by commas.
std::optional<QStringList> unreachableTids(const QString& reply);

// Carriers reaching one address: the carrier list of common (",1,;") and other (",0,;") ids;
// an other id contained in the list so far (case-insensitively) is left out.
QString carrierList(const QStringList& commonIds, const QStringList& otherIds);
QByteArray reachaBody(const QString& address, const QString& carriers);
struct ReachRecord {
    QString carrierId;
    bool common = false;
};
// Records of a "reacha.jsp" reply: "id,flag,...;" each; a record without a second comma is skipped.
QList<ReachRecord> reachRecords(const QString& reply);

} // namespace vt::ewaybill

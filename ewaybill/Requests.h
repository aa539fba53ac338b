#pragma once
// Waybill number requests of the three routes, built from the order row, the sender (shop) row
// and the template row. Every value is normalised as the services expect (full-width "＆" and
// "％", quotes dropped where the format says, "+" dropped on the gateway and e-order routes,
// backslashes dropped, cuts at GBK byte counts that never split a character) and then escaped
// for the quoting it sits in, so no value can end its string early.
#include <QString>
#include <QVariantMap>

namespace vt::ewaybill {

// A row by column name (a shou, tuser or report row).
using Row = QVariantMap;

enum class Route { Relay = 1, Gateway = 2, EOrder = 3 };

// Who builds: the main program's get-number button, its batch (sender phone from 固话 on the
// e-order route), the several-parcels window (no PostCode in the e-order receiver block), or the
// printing library (its own recipient and e-order forms).
enum class Builder { Program, ProgramBatch, Parcels, Library };

struct RequestContext {
    Route route = Route::Relay;
    Builder builder = Builder::Program;
    QString cloudPrintHost; // host of the standard template address
};

// Text of a row's column ("" for a missing or NULL one; whole numbers without ".0").
QString field(const Row& row, const QString& name);

// The first n GBK bytes of a text, one byte less when byte n would be the first of a character.
QString cutBytes(const QString& text, int n);

// The contents text as sent: "&" and "%" made full-width, the route's quote removed, cut to 128 bytes.
QString contentsValue(const QString& contents, QChar quote);

// The leading part up to and including the sender block (ends with a comma).
QString senderHead(const RequestContext& c, const Row& sender, const Row& templ);
// The rest of the request for one order.
QString orderPart(const RequestContext& c, const Row& order, const Row& sender);
// Head + order part: the whole request text.
QString buildRequest(const RequestContext& c, const Row& order, const Row& sender, const Row& templ);

// Routes 2 and 3 drop "+"; all routes make "%" and "&" full-width and drop backslashes.
QString wholeTextRules(Route route, const QString& value);

// Carriers of China Post on the e-order route.
bool isChinaPost(const QString& carrier);

} // namespace vt::ewaybill

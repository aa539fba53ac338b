#pragma once
// Reading the services' replies into the waybill columns of an order row, and the messages for
// replies without a number. Replies are only searched for keys; what they yield is plain text
// for bound column values, never part of a statement.
#include "ewaybill/Requests.h"
#include <QByteArray>
#include <QString>
#include <optional>

namespace vt::ewaybill {

// Columns a reply sets; a missing key leaves its column as it was (nullopt).
struct ReplyFields {
    std::optional<QString> number;      // 快递单号
    std::optional<QString> sortCode;    // 目的地
    std::optional<QString> sortCodeId;  // 目的地编码
    std::optional<QString> hub;         // 集包地
    std::optional<QString> hubCode;     // 集包地编码
    bool numberFound() const { return number.has_value(); }
};

// A waybill number as services issue them: letters, digits and "-", at least one digit, at most
// 40 characters. A reply whose number key holds anything else counts as carrying no number.
bool plausibleNumber(const QString& number);

// Relay and gateway replies (GBK bytes; the print data inside has every quote escaped).
ReplyFields parseRelayGatewayReply(const QByteArray& gbk);

// The e-order reply as parsed: every blank and then every backslash removed.
QByteArray cleanEOrderReply(const QByteArray& gbk);

// E-order reply (GBK bytes, already cleaned). carrier: the 快递 of the current shop row;
// districtIndex: from the China Post step.
ReplyFields parseEOrderReply(const QByteArray& cleaned, const Row& order, const QString& carrier, int districtIndex,
                             Builder builder);

// Several parcels, relay and gateway: read as above, except that the route code joins the
// sorting code after a blank and 目的地编码 is left as it was.
ReplyFields parseParcelRelayGatewayReply(const QByteArray& gbk);
// Several parcels, e-order (cleaned reply): the sorting text gathered from the destination keys
// goes whole into 目的地 and its destination code into 目的地编码. carrier: the 快递 of the current
// shop row ("UC" takes the destination name as the consolidation place).
ReplyFields parseParcelEOrderReply(const QByteArray& cleaned, const QString& carrier);
// The destination code of a sorting text (separators blank and "-"): a short piece after the
// first separator, or the piece after the next one, when it compares between "0" and "9" or
// between "A" and "Z"; nullopt when no piece qualifies.
std::optional<QString> destinationCode(const QString& sortText);

// The message for a reply the rules give no message for: the reply itself, or a plain sentence
// when it is empty, an HTML page or a number that is no waybill number.
QString unreadableReplyMessage(const QString& reply);

// What the get-number button does when a relay or gateway reply carries no number.
enum class FollowUp { None, ModifyOrder, NumberCommand, AccountQueryFirst, Authorise };
struct FailureReaction {
    QString message;
    QString caption; // empty: plain message box
    FollowUp followUp = FollowUp::None;
};
FailureReaction failureReaction(const Row& order, const QString& reply);

// The printing library's message for a relay or gateway reply without a number.
QString libraryFailureMessage(const QString& reply, bool sessEmpty);

// China Post step: the postcode rows (邮编, 地区) of the province and city, in the order returned.
struct PostcodeRow {
    QString postcode;
    QString area;
};
struct PostcodeChoice {
    QString postcode;
    int districtIndex = 0;
};
PostcodeChoice choosePostcode(const QList<PostcodeRow>& rows, const QString& district);
// Whether the detail address already names the postcode (then nothing is appended).
bool detailHasPostcode(const QString& detail, const QString& postcode);

} // namespace vt::ewaybill

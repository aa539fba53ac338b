#pragma once
// Reading the e-waybill account reply (relay "waybserch1.jsp" or the gateway's subscription
// query): the quantity, the branches in reply order and each branch's code and sender address.
// Values run from a fixed distance after their key to the next delimiter; positions count GBK
// bytes. What is read is plain text for bound column values.
#include <QList>
#include <QString>
#include <optional>

namespace vt::waybill {

struct AccountBranch {
    QString name;                    // branch_name / branchName
    QString quantity;                // the quota text
    std::optional<QString> code;     // branch_code / branchCode
    std::optional<QString> detail;   // detail
    QString district, city, town;    // empty when absent
    std::optional<QString> carrier;  // cp_code / cpCode
    std::optional<QString> province; // province
};

struct AccountReading {
    bool hasQuantity = false;  // the reply holds "quantity"
    bool hasBranchName = false;
    QList<AccountBranch> branches; // reply order; one nameless entry when no branch name is given
    int chosen = 0;                // the first branch whose quantity is not 0, else the last
};

// relay: keys in snake_case and the quantity running to the next ","; else camelCase and quoted.
AccountReading readAccount(const QString& reply, bool relay);

// The values of the branch chosen in the window's list (its 0-based index and name): on the relay
// from 60 bytes before the name on; on the gateway from the chosen branch's own code on.
// nullopt when the branch cannot be positioned (nothing is written then).
std::optional<AccountBranch> chosenBranch(const QString& reply, bool relay, int index, const QString& name);

// The quota text of the e-order route's 1127 reply: "未知" unless it reports success.
QString eorderQuota(const QString& reply);

// Shipper code of the e-order route for a carrier name; nullopt for carriers without a quota
// ("无数量限制", the template code is used).
std::optional<QString> eorderShipper(const QString& carrierName, const QString& templateCode);

} // namespace vt::waybill

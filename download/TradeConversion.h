#pragma once
// Trade conversion: one parsed relay page of trades into shou rows, one row per order line.
// Works on its own database connection with prepared statements; a stored trade is found by
// 订单号 and its rows by oid and orderno, a new one is appended.
#include "platform/db/Database.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace Json { class Value; }

namespace vt::download {

// Values of the main window taken when the download starts.
struct ConversionSettings {
    QString statusChoice;   // ComboBox5: 等待发货 已发货 已成功 货到付款 待付款 已关闭
    QString shopName;       // the shop selector's text (tuser.用户名)
    bool autoMerge = false; // 订单自动合并
    QString session;        // ShopSession, sent with the memo and message requests
    QString base;           // relay base for the memo and message requests
};

// A value the conversion cannot use (a fee that is no number), or the database refusing the
// rows (databaseFailure: the page itself was sound).
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& msg, bool databaseFailure = false)
        : std::runtime_error(msg.toStdString()), msg_(msg), database_(databaseFailure) {}
    QString message() const { return msg_; }
    bool databaseFailure() const { return database_; }
private:
    QString msg_;
    bool database_;
};

class TradeConverter {
public:
    // Detail request: endpoint and body -> reply text; throws vt::net::HttpError on failure.
    using DetailFetch = std::function<QString(const QString& endpoint, const QString& body)>;
    // Called with DownloadCount after every row begun.
    using Progress = std::function<void(int count)>;

    TradeConverter(vt::db::Connection& db, const ConversionSettings& settings);
    ~TradeConverter();

    void setDetailFetch(DetailFetch f) { fetch_ = std::move(f); }
    void setProgress(Progress p) { progress_ = std::move(p); }

    enum class Result { Done, DetailFailed };
    // storeTrades for one page. No write lock is held while the relay is asked for a memo or a
    // message: the rows before it are committed first. Trades before a failed detail request are
    // stored, that trade and the rest of the page are not. Throws ConversionError (that page's
    // rows undone).
    Result storeTrades(const Json::Value& root, bool PageWasUtf8);

    // When batched, pages stay in the open transaction until commit() (memo and message requests
    // still commit first); otherwise each page is committed as it ends.
    void setBatched(bool on);
    void commit(); // throws ConversionError
    // Milliseconds since the open transaction began; -1 when none is open.
    qint64 pendingMs() const;

    int count() const { return count_; }  // DownloadCount, over all pages of a download
    void resetCount() { count_ = 0; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    DetailFetch fetch_;
    Progress progress_;
    int count_ = 0;
    friend struct Impl;
};

// The value of a memo or message reply: from key + 3 characters to the first "}.
// Empty (and *found false) when the reply lacks the key or the end mark.
QString detailValue(const QString& reply, const QString& key, bool* found);

} // namespace vt::download

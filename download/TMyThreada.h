#pragma once
// The download worker: refreshes the shop's token, pages through the relay's trade lists on
// its own thread and database connection, stores the trades and starts the merge worker.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QThread>
#include "platform/net/HttpClient.h"
#include <atomic>
#include <memory>

class QLabel;

// Values of the main window and the current shop, taken on the GUI thread when the worker is
// created; the worker reads window state only from here.
struct DownloadSnapshot {
    bool taken = false;
    int downloadMode = 1;
    int forceFull = 1;
    int fullPending = 0;
    QString status;        // ComboBox5
    // The list time window: dates of the pickers, hours 00-23 and minutes 00-59 of the boxes.
    bool windowValid = false;
    QDate fromDate, toDate;
    QString fromHour, fromMinute, toHour, toMinute;
    QString WindowStart;   // yyyy-MM-dd HH:mm:00
    QString WindowEnd;     // yyyy-MM-dd HH:mm:59
    bool autoMerge = false;
    QString shopName;      // text of the shop selector
    QString base;          // Label61
    QString databasePath;
    int shopRecNo = 0;
    QString shopNick;
    QString sess, resess, retime, firsttime, lasttime;
};

namespace vt::download {
// lasttime after a completed download: the incremental end less 10 minutes (30 on 11 November).
QString nextLastTime(const QString& incrementalEnd);
// An hour (max 23) or minute (max 59) box's text as two digits; empty when it is not one.
QString clockField(const QString& text, int max);
// "下载时间段无效：小时应为0-23，分钟应为0-59，请重新选择！"
QString badWindowText();
}

class TMyThreada : public QThread {
    Q_OBJECT
public:
    // Created on the GUI thread, where it takes its snapshot of the window; runs after Resume().
    TMyThreada(bool createSuspended, const QString& startText, QLabel* label);
    ~TMyThreada() override;

    QPointer<QLabel> ProgressLabel;
    QString MessageText;
    QString StartText;

    // How the last run ended.
    // DetailFailed: completed, but a memo or message request failed twice and the rest of that
    // page was left out. SaveFailed: the database refused the orders (opening it, storing or
    // committing them); the message names it.
    enum class Outcome { NotRun, Completed, DetailFailed, NothingToFetch, SpanTooLong, NetworkFailure,
                         Refused, BadPage, BadWindow, Unaccepted, Stopped, SaveFailed };
    Outcome outcome() const { return outcome_; }
    // Pages accepted in the last run.
    int pagesStored() const { return pages_; }
    // The worker's own relay client: stopping the worker ends its request and nobody else's.
    vt::net::HttpClient& relayClient() { return http_; }

    void Resume() { start(); }
    void UpdateLabel();  // GUI thread: label := MessageText
    void ShowFailure();  // GUI thread: MessageText with the OK button

protected:
    void run() override;

private:
    struct Run;
    struct PageRequest;
    enum class Sent { Reply, Again, End };

    void Execute();
    // The steps of Execute, in order; a false return ends the download.
    bool checkWindow(const Run& r);
    bool openDatabase(Run& r);
    bool RefreshAccessToken(Run& r);
    bool chooseIncrementalWindow(Run& r);
    void resetListState(const Run& r);
    void startConverter(Run& r);
    bool fetchPages(Run& r);
    PageRequest nextRequest(Run& r);
    Sent sendRequest(Run& r, const PageRequest& q, QByteArray* bytes);
    bool storePage(Run& r, QByteArray bytes);
    void endOnOtherReply(const Run& r, const QByteArray& bytes);
    bool commitPages(Run& r);
    void complete(const Run& r);
    void showFailureText(const QString& text, Outcome o);
    void hideProgress();
    void writeShopRow(const DownloadSnapshot& s, const QList<QPair<QString, QString>>& values, bool session);
    void startMergeWorker(bool autoMerge, const QString& closingMessage);
    void postCount(int count);

    vt::net::HttpClient http_;
    DownloadSnapshot snapshot_;
    Outcome outcome_ = Outcome::NotRun;
    int pages_ = 0;
    struct CountState {
        std::atomic<int> latest{0};
        std::atomic<bool> posted{false};
    };
    std::shared_ptr<CountState> count_ = std::make_shared<CountState>();
};

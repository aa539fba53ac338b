#include "download/TMyThreada.h"
#include "platform/text/Trim.h"

#include "platform/ui/Session.h"
#include "download/DownloadSlice.h"
#include "orderlist/TForm14.h"
#include "orderlist/Relay.h"
#include "download/TMyThreadb.h"
#include "download/TradeConversion.h"
#include "orderlist/OrderListClauses.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QToolButton>
#include <chrono>
#include <future>
#include <json/json.h>

using namespace vt::download;

namespace {

const QString kWait = QStringLiteral("等待发货");
const QString kCountText = QStringLiteral("已下载及更新验证订单数量：");
const QString kBadPage = QStringLiteral("结构错误或订单信息含有特殊字符需要处理！");
const QString kSaveFailed = QStringLiteral("订单保存失败：");

// Taken on the GUI thread.
DownloadSnapshot takeSnapshot()
{
    DownloadSnapshot s;
    DownloadSlice* f = downloadSlice();
    s.taken = true;
    s.downloadMode = f->DownloadMode;
    s.forceFull = f->ForceFullDownload;
    s.fullPending = f->FullRequestPending;
    s.status = f->ComboBox5 ? f->ComboBox5->currentText() : kWait;
    s.fromDate = f->DateTimePicker1 ? f->DateTimePicker1->date() : QDate();
    s.toDate = f->DateTimePicker2 ? f->DateTimePicker2->date() : QDate();
    s.fromHour = clockField(f->ComboBox1 ? f->ComboBox1->currentText() : QString(), 23);
    s.fromMinute = clockField(f->ComboBox2 ? f->ComboBox2->currentText() : QString(), 59);
    s.toHour = clockField(f->ComboBox3 ? f->ComboBox3->currentText() : QString(), 23);
    s.toMinute = clockField(f->ComboBox4 ? f->ComboBox4->currentText() : QString(), 59);
    s.windowValid = s.fromDate.isValid() && s.toDate.isValid() && !s.fromHour.isEmpty() && !s.fromMinute.isEmpty()
        && !s.toHour.isEmpty() && !s.toMinute.isEmpty();
    if (s.windowValid) {
        s.windowStart = vt::text::dateText(s.fromDate) + QLatin1Char(' ') + s.fromHour + QLatin1Char(':') + s.fromMinute
            + QStringLiteral(":00");
        s.windowEnd = vt::text::dateText(s.toDate) + QLatin1Char(' ') + s.toHour + QLatin1Char(':') + s.toMinute
            + QStringLiteral(":59");
    }
    s.autoMerge = f->CheckBox47 && f->CheckBox47->isChecked();
    s.base = f->Label61 ? f->Label61->text() : f->ServerBaseUrl;
    s.databasePath = f->ADOConnection2.path();
    if (f->ADOTable1.active() && !f->ADOTable1.isEmpty()) {
        s.shopRecNo = f->ADOTable1.recNo();
        s.shopNick = f->ADOTable1.asString(QStringLiteral("用户名"));
        s.sess = f->ADOTable1.asString(QStringLiteral("sess"));
        s.resess = f->ADOTable1.asString(QStringLiteral("resess"));
        s.retime = f->ADOTable1.asString(QStringLiteral("retime"));
        s.firsttime = f->ADOTable1.asString(QStringLiteral("firsttime"));
        s.lasttime = f->ADOTable1.asString(QStringLiteral("lasttime"));
    }
    s.shopName = f->DBLookupComboBox2 && !f->DBLookupComboBox2->currentText().isEmpty()
        ? f->DBLookupComboBox2->currentText()
        : s.shopNick;
    return s;
}

} // namespace

QString vt::download::clockField(const QString& text, int max)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 2)
        return QString();
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
    const int v = t.toInt();
    return v <= max ? QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')) : QString();
}

QString vt::download::badWindowText()
{
    return QStringLiteral("下载时间段无效：小时应为0-23，分钟应为0-59，请重新选择！");
}

QString vt::download::nextLastTime(const QString& incrementalEnd)
{
    const QDateTime end = vt::text::parseDateTimeText(incrementalEnd);
    const int minutes = incrementalEnd.mid(5, 5) == QLatin1String("11-11") ? 30 : 10;
    return vt::text::dateTimeText(end.addSecs(-60 * minutes));
}

TMyThreada::TMyThreada(bool /*createSuspended*/, const QString& startText, QLabel* label)
    : ProgressLabel(label), StartText(startText), http_(vt::orderlist::relayHttp().settings())
{
    // A QThread never runs before start(): every worker is created suspended.
    if (downloadSlice() && (!qApp || QThread::currentThread() == qApp->thread()))
        snapshot_ = takeSnapshot();
}

TMyThreada::~TMyThreada()
{
    vt::download::stopWorker(this, &http_);
}

void TMyThreada::UpdateLabel()
{
    if (ProgressLabel)
        ProgressLabel->setText(MessageText);
}

void TMyThreada::ShowFailure()
{
    if (Form14)
        Form14->ShowFinalMessage(MessageText);
    else if (ProgressLabel)
        ProgressLabel->setText(MessageText);
}

void TMyThreada::showFailureText(const QString& text, Outcome o)
{
    outcome_ = o;
    MessageText = text;
    vt::ui::runOnGuiThread([this] { ShowFailure(); });
}

void TMyThreada::hideProgress()
{
    vt::ui::runOnGuiThread([] {
        if (Form14)
            Form14->hide();
    });
}

// The count goes to the label without making the worker wait; updates that pile up are merged.
void TMyThreada::postCount(int count)
{
    count_->latest = count;
    if (count_->posted.exchange(true))
        return;
    QPointer<QLabel> label = ProgressLabel;
    std::shared_ptr<CountState> state = count_;
    vt::ui::postToGuiThread([label, state] {
        state->posted = false;
        const int n = state->latest.load();
        if (DownloadSlice* f = downloadSlice())
            f->DownloadCount = n;
        if (label)
            label->setText(kCountText + QString::number(n));
    });
}

void TMyThreada::writeShopRow(const DownloadSnapshot& s, const QList<QPair<QString, QString>>& values, bool session)
{
    vt::ui::runOnGuiThread([&] {
        DownloadSlice* f = downloadSlice();
        if (!f || !f->ADOTable1.active())
            return;
        vt::db::Dataset& t = f->ADOTable1;
        const int back = t.recNo();
        bool found = t.moveTo(s.shopRecNo) && t.asString(QStringLiteral("用户名")) == s.shopNick;
        if (!found)
            found = t.locate(QStringLiteral("用户名"), s.shopNick);
        if (found) {
            t.edit();
            for (const auto& v : values)
                t.setValue(v.first, v.second);
            t.post();
            // The shop that is current now gets the new token for its later requests.
            if (session && back == t.recNo())
                f->ShopSession = t.asString(QStringLiteral("sess"));
        }
        t.moveTo(back);
    });
}

void TMyThreada::startMergeWorker(bool autoMerge, const QString& closingMessage)
{
    // The program is closing: no new worker.
    if (isInterruptionRequested())
        return;
    vt::ui::runOnGuiThread([&] {
        if (!downloadSlice() || vt::ui::terminated())
            return;
        vt::download::startMergeWorker(autoMerge, closingMessage);
    });
}

void TMyThreada::run()
{
    // Nothing may leave the progress window without a way to close it.
    try {
        Execute();
    } catch (const vt::db::DbError& e) {
        showFailureText(kSaveFailed + e.message(), Outcome::SaveFailed);
    } catch (const std::exception&) {
        showFailureText(kBadPage, Outcome::BadPage);
    }
}

void TMyThreada::Execute()
{
    outcome_ = Outcome::NotRun;
    pages_ = 0;
    if (!snapshot_.taken)
        return;
    DownloadSnapshot s = snapshot_;
    vt::ui::runOnGuiThread([&] {
        DownloadSlice* f = downloadSlice();
        if (s.downloadMode >= 0 && f && f->SpeedButton10) {
            f->SpeedButton10->setText(QStringLiteral("刷新"));
            f->SpeedButton10->setToolTip(QStringLiteral("订单同步刷新"));
        }
    });
    // Hours and minutes enter the relay's window and the list statement: only real ones.
    if (!s.windowValid) {
        showFailureText(badWindowText(), Outcome::BadWindow);
        return;
    }

    // The worker's own connection to the working database.
    vt::db::Connection db;
    QString dbError;
    if (!db.open(s.databasePath, &dbError)) {
        showFailureText(QStringLiteral("订单数据库打开失败：") + dbError, Outcome::SaveFailed);
        return;
    }

    // Token refresh.
    vt::orderlist::ShopTokens tokens{s.sess, s.resess, s.retime};
    const QDateTime startedAt = QDateTime::currentDateTime();
    switch (vt::orderlist::refreshTokens(http_, s.base, tokens, startedAt)) {
    case vt::orderlist::RefreshOutcome::NetworkFailure:
        showFailureText(vt::orderlist::networkFailureText(), Outcome::NetworkFailure);
        return;
    case vt::orderlist::RefreshOutcome::Refused:
        showFailureText(vt::orderlist::refusalText(), Outcome::Refused);
        return;
    case vt::orderlist::RefreshOutcome::Refreshed:
        writeShopRow(s, {{QStringLiteral("sess"), tokens.sess}, {QStringLiteral("resess"), tokens.resess},
                         {QStringLiteral("retime"), tokens.retime}},
                     true);
        s.sess = tokens.sess;
        break;
    case vt::orderlist::RefreshOutcome::NotDue:
        break;
    }

    // The time window and what to ask for.
    bool writeFirst = false;
    bool writeLast = false;
    QString incStart;
    QString incEnd;
    const bool waiting = s.status == kWait;
    if (waiting) {
        writeFirst = s.firsttime != s.windowStart;
        const QDateTime last = vt::text::parseDateTimeText(s.lasttime);
        const QDateTime end = vt::text::parseDateTimeText(s.windowEnd);
        if (last.isValid() && end.isValid() && last >= end) {
            if (s.downloadMode > 0 && s.forceFull == 0) {
                outcome_ = Outcome::NothingToFetch;
                vt::ui::runOnGuiThread([] {
                    DownloadSlice* f = downloadSlice();
                    if (!f)
                        return;
                    if (f->ComboBox7)
                        f->ComboBox7->setEditText(QStringLiteral("全部"));
                    if (f->SpeedButton22)
                        f->SpeedButton22->click();
                    if (Form14)
                        Form14->hide();
                });
                return;
            }
        } else {
            // A shop without a readable lasttime starts its incremental window at the list window.
            incStart = s.forceFull == 1 || !last.isValid() ? s.windowStart : s.lasttime;
            writeLast = true;
            incEnd = vt::text::dateTimeText(startedAt);
        }
    }

    QString statusParam;
    QString typeParam;
    const QString status = s.status;
    if (status == kWait)
        statusParam = QStringLiteral("WAIT_SELLER_SEND_GOODS");
    else if (status == QStringLiteral("已发货"))
        statusParam = QStringLiteral("WAIT_BUYER_CONFIRM_GOODS");
    else if (status == QStringLiteral("已成功"))
        statusParam = QStringLiteral("TRADE_FINISHED");
    else if (status == QStringLiteral("货到付款")) {
        statusParam = QStringLiteral("WAIT_SELLER_SEND_GOODS");
        typeParam = QStringLiteral("cod");
    } else if (status == QStringLiteral("待付款"))
        statusParam = QStringLiteral("ALL_WAIT_PAY");
    else if (status == QStringLiteral("已关闭"))
        statusParam = QStringLiteral("ALL_CLOSED");

    // List state: the list shows the downloaded window once the merge worker reopens it. The
    // time clause is the list's own, built from the checked hours and minutes.
    vt::ui::runOnGuiThread([&] {
        DownloadSlice* f = downloadSlice();
        if (!f)
            return;
        f->TimeClause = vt::orderlist::timeClause(vt::orderlist::timeColumnFor(status), s.fromDate, s.fromHour,
                                                  s.fromMinute, s.toDate, s.toHour, s.toMinute);
        f->StatusClause = vt::orderlist::statusClause(status);
        f->SetTimeColumn(status);
        f->ResetListState();
        f->DownloadCount = 0;
    });

    ConversionSettings cs;
    cs.statusChoice = status;
    cs.shopName = s.shopName;
    cs.autoMerge = s.autoMerge;
    cs.session = s.sess;
    cs.base = s.base;
    TradeConverter converter(db, cs);
    converter.setProgress([this](int n) { postCount(n); });
    converter.setDetailFetch([this, base = s.base](const QString& endpoint, const QString& body) {
        return vt::orderlist::RelayPost(http_, base, endpoint, body);
    });
    // Pages are held in one transaction (a commit costs a disk sync) while the relay answers
    // at once. A write lock is never held for long: the pages are committed before a request
    // when they have waited kHoldMs, and as soon as a request is slow to answer.
    converter.setBatched(true);
    constexpr qint64 kHoldMs = 1000;
    constexpr auto kQuickReply = std::chrono::milliseconds(150);
    auto commitPages = [&]() -> bool {
        try {
            converter.commit();
            return true;
        } catch (const ConversionError& e) {
            showFailureText(kSaveFailed + e.message(), Outcome::SaveFailed);
            return false;
        }
    };
    // Whatever way the worker ends, the pages converted so far are kept.
    struct CommitAtExit {
        TradeConverter& c;
        ~CommitAtExit()
        {
            try {
                c.commit();
            } catch (...) {
            }
        }
    } commitAtExit{converter};

    int pageNumber = 1;
    int requestPhase = 0;
    int retries = 0; // failed requests in a row, counted per download
    int forceFull = s.forceFull;
    int fullPending = s.fullPending;
    bool detailFailed = false;

    // Each page is converted as it arrives; the held pages are committed by the rule above.
    for (;;) {
        if (isInterruptionRequested()) {
            outcome_ = Outcome::Stopped;
            return;
        }
        QString endpoint;
        QString start = s.windowStart;
        QString end = s.windowEnd;
        QString st = statusParam;
        QString page = QString::number(pageNumber);
        int phaseAfter = -1;
        if (waiting && (fullPending == 1 || forceFull == 1)) {
            endpoint = QStringLiteral("order.jsp");
            requestPhase = 0;
            if (fullPending == 1) {
                fullPending = 0;
                vt::ui::runOnGuiThread([] {
                    if (DownloadSlice* f = downloadSlice())
                        f->FullRequestPending = 0;
                });
            }
        } else if (waiting && requestPhase == 2 && pageNumber == 1) {
            endpoint = QStringLiteral("orderi.jsp");
            st = QStringLiteral("ALL_CLOSED");
            start = incStart;
            end = incEnd;
            page = QStringLiteral("0");
            phaseAfter = 0;
        } else if (waiting) {
            endpoint = QStringLiteral("orderi.jsp");
            start = incStart;
            end = incEnd;
            phaseAfter = 2;
        } else {
            endpoint = QStringLiteral("order.jsp");
            requestPhase = 0;
        }
        const QString body = QStringLiteral("sess=") + s.sess + QStringLiteral("&type=") + typeParam
            + QStringLiteral("&status=") + st + QStringLiteral("&start=") + start + QStringLiteral("&end=") + end
            + QStringLiteral("&page=") + page;

        if (converter.pendingMs() >= kHoldMs && !commitPages())
            return;
        QByteArray bytes;
        try {
            auto reply = std::async(std::launch::async, [this, url = s.base + endpoint, data = vt::text::toGbk(body)] {
                return http_.post(url, data);
            });
            if (reply.wait_for(kQuickReply) != std::future_status::ready && !commitPages()) {
                reply.wait();
                return;
            }
            bytes = reply.get();
        } catch (const vt::net::HttpError&) {
            if (isInterruptionRequested()) {
                outcome_ = Outcome::Stopped;
                return;
            }
            if (++retries > 3) {
                showFailureText(vt::orderlist::networkFailureText(), Outcome::NetworkFailure);
                return;
            }
            continue;
        }
        retries = 0;
        if (phaseAfter >= 0)
            requestPhase = phaseAfter;

        bytes = vt::text::trimControls(bytes);
        // The markers sit at the start: only that much is decoded for the tests.
        const QString head = vt::text::fromGbk(bytes.left(240));
        if (!head.left(13).contains(QLatin1String("trades_sold"))) {
            const QString reply = vt::text::fromGbk(bytes);
            if (reply.contains(QStringLiteral("跨度不能超过一天"))) {
                outcome_ = Outcome::SpanTooLong;
                hideProgress();
                vt::ui::runOnGuiThread([] {
                    DownloadSlice* f = downloadSlice();
                    if (!f)
                        return;
                    f->ForceFullDownload = 1;
                    f->FullRequestPending = 1;
                });
                startMergeWorker(s.autoMerge, QString());
            } else if (vt::orderlist::RelayRefusal(reply)) {
                showFailureText(vt::orderlist::refusalText(), Outcome::Refused);
            } else {
                outcome_ = Outcome::Unaccepted;
                hideProgress();
            }
            return;
        }
        pageNumber = head.left(60).contains(QLatin1String("\"has_next\":true")) ? pageNumber + 1 : 1;

        // The page now: a broken one ends the download before anything else is asked.
        Json::Value root;
        bool utf8 = false;
        if (!vt::orderlist::parsePage(bytes, root, &utf8)) {
            showFailureText(kBadPage, Outcome::BadPage);
            return;
        }
        try {
            if (converter.storeTrades(root, utf8) == TradeConverter::Result::DetailFailed) {
                // The rest of this page is left out; paging ends after it (an incremental
                // download still sends its closing request) and the download completes.
                detailFailed = true;
                pageNumber = 1;
            }
        } catch (const ConversionError& e) {
            // A page that parsed but holds a value the rows cannot take is a bad page; a
            // database that refused the rows is named as such.
            if (e.databaseFailure())
                showFailureText(kSaveFailed + e.message(), Outcome::SaveFailed);
            else
                showFailureText(kBadPage, Outcome::BadPage);
            return;
        }
        ++pages_;
        if (requestPhase > 0 || pageNumber > 1)
            continue;
        break;
    }

    if (!commitPages())
        return;

    // Completion. After a failed memo or message request the orders left out must come again:
    // the incremental window and a forced full download stay as they were.
    if (!detailFailed)
        vt::ui::runOnGuiThread([] {
            if (DownloadSlice* f = downloadSlice())
                f->ForceFullDownload = 0;
        });
    if (writeFirst)
        writeShopRow(s, {{QStringLiteral("firsttime"), s.windowStart}}, false);
    if (writeLast && !detailFailed)
        writeShopRow(s, {{QStringLiteral("lasttime"), nextLastTime(incEnd)}}, false);
    MessageText = vt::download::mergeText(s.autoMerge);
    outcome_ = detailFailed ? Outcome::DetailFailed : Outcome::Completed;
    hideProgress();
    startMergeWorker(s.autoMerge, detailFailed ? vt::orderlist::networkFailureText() : QString());
}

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
#include "platform/text/Clock.h"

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
        s.WindowStart = vt::text::dateText(s.fromDate) + QLatin1Char(' ') + s.fromHour + QLatin1Char(':') + s.fromMinute
            + QStringLiteral(":00");
        s.WindowEnd = vt::text::dateText(s.toDate) + QLatin1Char(' ') + s.toHour + QLatin1Char(':') + s.toMinute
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

// The worker-local values of one download.
struct TMyThreada::Run {
    DownloadSnapshot s;                       // with the list time window
    QString IncrementalStart, IncrementalEnd; // the incremental window; empty unless set
    bool waiting = false;                     // status 等待发货
    bool WriteFirstTime = false;
    bool WriteLastTime = false;
    QDateTime startedAt;
    QString StatusParam, TypeParam;
    vt::db::Connection db;
    std::unique_ptr<TradeConverter> converter;
    int PageNumber = 1;
    int RequestPhase = 0; // 0, or 2 after an incremental page request
    int RetryCount = 0;   // failed requests in a row, counted per download
    int forceFull = 0;
    int fullPending = 0;
    bool detailFailed = false;
};

// One page request: where it goes, what it sends, and RequestPhase after a successful send
// (-1: unchanged).
struct TMyThreada::PageRequest {
    QString endpoint;
    QString body;
    int phaseAfter = -1;
};

namespace {

// Pages are held in one transaction (a commit costs a disk sync) while the relay answers at
// once. A write lock is never held for long: the pages are committed before a request when
// they have waited kHoldMs, and as soon as a request is slow to answer.
constexpr qint64 kHoldMs = 1000;
constexpr auto kQuickReply = std::chrono::milliseconds(150);

// What the status picker sends as "status" and "type".
void statusParams(const QString& status, QString* statusParam, QString* typeParam)
{
    statusParam->clear();
    typeParam->clear();
    if (status == kWait)
        *statusParam = QStringLiteral("WAIT_SELLER_SEND_GOODS");
    else if (status == QStringLiteral("已发货"))
        *statusParam = QStringLiteral("WAIT_BUYER_CONFIRM_GOODS");
    else if (status == QStringLiteral("已成功"))
        *statusParam = QStringLiteral("TRADE_FINISHED");
    else if (status == QStringLiteral("货到付款")) {
        *statusParam = QStringLiteral("WAIT_SELLER_SEND_GOODS");
        *typeParam = QStringLiteral("cod");
    } else if (status == QStringLiteral("待付款"))
        *statusParam = QStringLiteral("ALL_WAIT_PAY");
    else if (status == QStringLiteral("已关闭"))
        *statusParam = QStringLiteral("ALL_CLOSED");
}

} // namespace

void TMyThreada::Execute()
{
    outcome_ = Outcome::NotRun;
    pages_ = 0;
    if (!snapshot_.taken)
        return;
    Run r;
    r.s = snapshot_;
    if (!checkWindow(r) || !openDatabase(r) || !RefreshAccessToken(r) || !chooseIncrementalWindow(r))
        return;
    statusParams(r.s.status, &r.StatusParam, &r.TypeParam);
    resetListState(r);
    startConverter(r);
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
    } commitAtExit{*r.converter};
    if (fetchPages(r) && commitPages(r))
        complete(r);
}

bool TMyThreada::checkWindow(const Run& r)
{
    vt::ui::runOnGuiThread([&] {
        DownloadSlice* f = downloadSlice();
        if (r.s.downloadMode >= 0 && f && f->SpeedButton10) {
            f->SpeedButton10->setText(QStringLiteral("刷新"));
            f->SpeedButton10->setToolTip(QStringLiteral("订单同步刷新"));
        }
    });
    // Hours and minutes enter the relay's window and the list statement: only real ones.
    if (!r.s.windowValid) {
        showFailureText(badWindowText(), Outcome::BadWindow);
        return false;
    }
    return true;
}

// The worker's own connection to the working database.
bool TMyThreada::openDatabase(Run& r)
{
    QString dbError;
    if (!r.db.open(r.s.databasePath, &dbError)) {
        showFailureText(QStringLiteral("订单数据库打开失败：") + dbError, Outcome::SaveFailed);
        return false;
    }
    return true;
}

bool TMyThreada::RefreshAccessToken(Run& r)
{
    vt::orderlist::ShopTokens tokens{r.s.sess, r.s.resess, r.s.retime};
    r.startedAt = vt::text::Clock::now();
    switch (vt::orderlist::refreshTokens(http_, r.s.base, tokens, r.startedAt)) {
    case vt::orderlist::RefreshOutcome::NetworkFailure:
        showFailureText(vt::orderlist::networkFailureText(), Outcome::NetworkFailure);
        return false;
    case vt::orderlist::RefreshOutcome::Refused:
        showFailureText(vt::orderlist::refusalText(), Outcome::Refused);
        return false;
    case vt::orderlist::RefreshOutcome::Refreshed:
        writeShopRow(r.s, {{QStringLiteral("sess"), tokens.sess}, {QStringLiteral("resess"), tokens.resess},
                           {QStringLiteral("retime"), tokens.retime}},
                     true);
        r.s.sess = tokens.sess;
        break;
    case vt::orderlist::RefreshOutcome::NotDue:
        break;
    }
    return true;
}

// The incremental window of status 等待发货, and which shop times to store at the end; false
// when the shop is up to date and nothing is asked.
bool TMyThreada::chooseIncrementalWindow(Run& r)
{
    r.waiting = r.s.status == kWait;
    if (!r.waiting)
        return true;
    r.WriteFirstTime = r.s.firsttime != r.s.WindowStart;
    const QDateTime last = vt::text::parseDateTimeText(r.s.lasttime);
    const QDateTime end = vt::text::parseDateTimeText(r.s.WindowEnd);
    if (last.isValid() && end.isValid() && last >= end) {
        if (r.s.downloadMode > 0 && r.s.forceFull == 0) {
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
            return false;
        }
    } else {
        // A shop without a readable lasttime starts its incremental window at the list window.
        r.IncrementalStart = r.s.forceFull == 1 || !last.isValid() ? r.s.WindowStart : r.s.lasttime;
        r.WriteLastTime = true;
        r.IncrementalEnd = vt::text::dateTimeText(r.startedAt);
    }
    return true;
}

// List state: the list shows the downloaded window once the merge worker reopens it. The time
// clause is the list's own, built from the checked hours and minutes.
void TMyThreada::resetListState(const Run& r)
{
    const DownloadSnapshot& s = r.s;
    vt::ui::runOnGuiThread([&] {
        DownloadSlice* f = downloadSlice();
        if (!f)
            return;
        f->orders().setTime(vt::orderlist::timeClause(vt::orderlist::timeColumnFor(s.status), s.fromDate,
                                                      s.fromHour, s.fromMinute, s.toDate, s.toHour, s.toMinute));
        f->orders().setStatus(vt::orderlist::statusClause(s.status));
        f->SetTimeColumn(s.status);
        f->ResetListState();
        f->DownloadCount = 0;
    });
}

void TMyThreada::startConverter(Run& r)
{
    ConversionSettings cs;
    cs.statusChoice = r.s.status;
    cs.shopName = r.s.shopName;
    cs.autoMerge = r.s.autoMerge;
    cs.session = r.s.sess;
    cs.base = r.s.base;
    r.converter = std::make_unique<TradeConverter>(r.db, cs);
    r.converter->setProgress([this](int n) { postCount(n); });
    r.converter->setDetailFetch([this, base = r.s.base](const QString& endpoint, const QString& body) {
        return vt::orderlist::RelayPost(http_, base, endpoint, body);
    });
    r.converter->setBatched(true);
    r.forceFull = r.s.forceFull;
    r.fullPending = r.s.fullPending;
}

bool TMyThreada::commitPages(Run& r)
{
    try {
        r.converter->commit();
        return true;
    } catch (const ConversionError& e) {
        showFailureText(kSaveFailed + e.message(), Outcome::SaveFailed);
        return false;
    }
}

// Each page is converted as it arrives; the held pages are committed by the rule above. False
// when the download ended before its last page.
bool TMyThreada::fetchPages(Run& r)
{
    for (;;) {
        if (isInterruptionRequested()) {
            outcome_ = Outcome::Stopped;
            return false;
        }
        const PageRequest request = nextRequest(r);
        if (r.converter->pendingMs() >= kHoldMs && !commitPages(r))
            return false;
        QByteArray bytes;
        switch (sendRequest(r, request, &bytes)) {
        case Sent::Reply: break;
        case Sent::Again: continue;
        case Sent::End: return false;
        }
        r.RetryCount = 0;
        if (request.phaseAfter >= 0)
            r.RequestPhase = request.phaseAfter;
        if (!storePage(r, bytes))
            return false;
        ++pages_;
        if (r.RequestPhase > 0 || r.PageNumber > 1)
            continue;
        return true;
    }
}

TMyThreada::PageRequest TMyThreada::nextRequest(Run& r)
{
    PageRequest q;
    QString start = r.s.WindowStart;
    QString end = r.s.WindowEnd;
    QString st = r.StatusParam;
    QString page = QString::number(r.PageNumber);
    if (r.waiting && (r.fullPending == 1 || r.forceFull == 1)) {
        q.endpoint = QStringLiteral("order.jsp");
        r.RequestPhase = 0;
        if (r.fullPending == 1) {
            r.fullPending = 0;
            vt::ui::runOnGuiThread([] {
                if (DownloadSlice* f = downloadSlice())
                    f->FullRequestPending = 0;
            });
        }
    } else if (r.waiting && r.RequestPhase == 2 && r.PageNumber == 1) {
        // The closing pass: the trades closed in the incremental window.
        q.endpoint = QStringLiteral("orderi.jsp");
        st = QStringLiteral("ALL_CLOSED");
        start = r.IncrementalStart;
        end = r.IncrementalEnd;
        page = QStringLiteral("0");
        q.phaseAfter = 0;
    } else if (r.waiting) {
        q.endpoint = QStringLiteral("orderi.jsp");
        start = r.IncrementalStart;
        end = r.IncrementalEnd;
        q.phaseAfter = 2;
    } else {
        q.endpoint = QStringLiteral("order.jsp");
        r.RequestPhase = 0;
    }
    q.body = QStringLiteral("sess=") + r.s.sess + QStringLiteral("&type=") + r.TypeParam + QStringLiteral("&status=") + st
        + QStringLiteral("&start=") + start + QStringLiteral("&end=") + end + QStringLiteral("&page=") + page;
    return q;
}

// Sends one page request. A failed send is tried again up to three times in a row.
TMyThreada::Sent TMyThreada::sendRequest(Run& r, const PageRequest& q, QByteArray* bytes)
{
    try {
        auto reply = std::async(std::launch::async, [this, url = r.s.base + q.endpoint, data = vt::text::toGbk(q.body)] {
            return http_.post(url, data);
        });
        if (reply.wait_for(kQuickReply) != std::future_status::ready && !commitPages(r)) {
            reply.wait();
            return Sent::End;
        }
        *bytes = reply.get();
        return Sent::Reply;
    } catch (const vt::net::HttpError&) {
        if (isInterruptionRequested()) {
            outcome_ = Outcome::Stopped;
            return Sent::End;
        }
        if (++r.RetryCount > 3) {
            showFailureText(vt::orderlist::networkFailureText(), Outcome::NetworkFailure);
            return Sent::End;
        }
        return Sent::Again;
    }
}

// A reply that is no trade page ends the download: a window too long for the relay starts a
// full download next time, a refusal is shown, anything else closes the progress window.
void TMyThreada::endOnOtherReply(const Run& r, const QByteArray& bytes)
{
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
        startMergeWorker(r.s.autoMerge, QString());
    } else if (vt::orderlist::RelayRefusal(reply)) {
        showFailureText(vt::orderlist::refusalText(), Outcome::Refused);
    } else {
        outcome_ = Outcome::Unaccepted;
        hideProgress();
    }
}

// Checks, parses and stores one reply; false when the download ends with it.
bool TMyThreada::storePage(Run& r, QByteArray bytes)
{
    bytes = vt::text::trimControls(bytes);
    // The markers sit at the start: only that much is decoded for the tests.
    const QString head = vt::text::fromGbk(bytes.left(240));
    if (!head.left(13).contains(QLatin1String("trades_sold"))) {
        endOnOtherReply(r, bytes);
        return false;
    }
    r.PageNumber = head.left(60).contains(QLatin1String("\"has_next\":true")) ? r.PageNumber + 1 : 1;

    // The page now: a broken one ends the download before anything else is asked.
    Json::Value root;
    bool PageWasUtf8 = false;
    if (!vt::orderlist::parsePage(bytes, root, &PageWasUtf8)) {
        showFailureText(kBadPage, Outcome::BadPage);
        return false;
    }
    try {
        if (r.converter->storeTrades(root, PageWasUtf8) == TradeConverter::Result::DetailFailed) {
            // The rest of this page is left out; paging ends after it (an incremental
            // download still sends its closing request) and the download completes.
            r.detailFailed = true;
            r.PageNumber = 1;
        }
    } catch (const ConversionError& e) {
        // A page that parsed but holds a value the rows cannot take is a bad page; a
        // database that refused the rows is named as such.
        if (e.databaseFailure())
            showFailureText(kSaveFailed + e.message(), Outcome::SaveFailed);
        else
            showFailureText(kBadPage, Outcome::BadPage);
        return false;
    }
    return true;
}

// Completion. After a failed memo or message request the orders left out must come again: the
// incremental window and a forced full download stay as they were.
void TMyThreada::complete(const Run& r)
{
    if (!r.detailFailed)
        vt::ui::runOnGuiThread([] {
            if (DownloadSlice* f = downloadSlice())
                f->ForceFullDownload = 0;
        });
    if (r.WriteFirstTime)
        writeShopRow(r.s, {{QStringLiteral("firsttime"), r.s.WindowStart}}, false);
    if (r.WriteLastTime && !r.detailFailed)
        writeShopRow(r.s, {{QStringLiteral("lasttime"), nextLastTime(r.IncrementalEnd)}}, false);
    MessageText = vt::download::mergeText(r.s.autoMerge);
    outcome_ = r.detailFailed ? Outcome::DetailFailed : Outcome::Completed;
    hideProgress();
    startMergeWorker(r.s.autoMerge, r.detailFailed ? vt::orderlist::networkFailureText() : QString());
}

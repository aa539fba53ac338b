/*
 * Turns the text of the code box into a stored grant on a shop row. checkGrantCode filters the
 * text, then one of the two roads asks the relay or the gateway, and the row is touched only once
 * the answer names a shop or proves the code. Both roads fill the current row of ADOTable1, post
 * it once through postRow, and switch WaybillApiKind and the template route only after that post
 * succeeded. State is shared through downloadSlice(), so the roads need the main window to exist.
 */
#include "download/GrantConfirm.h"
#include "orderlist/SettingsPage.h"
#include "download/TForm6.h"
#include "platform/browser/Browser.h"

#include "download/DownloadSlice.h"
#include "download/GrantReplies.h"
#include "orderlist/Relay.h"
#include "platform/browser/Browser.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "platform/text/DateText.h"
#include "platform/text/IniFile.h"
#include "platform/text/Trim.h"
#include "platform/ui/Dialogs.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace vt::download {

namespace {

// Shows the row's applied state in the box without writing it back.
void showApplied(bool on)
{
    if (!downloadSlice()->CheckBox83)
        return;
    // The guard flag and the signal blocker both cover setChecked; the inner braces release the
    // blocker before the flag drops.
    downloadSlice()->AppliedBoxGuard = 1;
    {
        const QSignalBlocker block(downloadSlice()->CheckBox83);
        downloadSlice()->CheckBox83->setChecked(on);
    }
    downloadSlice()->AppliedBoxGuard = 0;
}

// Must run after the reply's columns are set, since it reads them back from the row; parts the
// reply did not bring come from the row's earlier values.
void joinAddress(vt::db::Dataset& t)
{
    t.setValue("地址", t.asString("省") + t.asString("城市") + t.asString("区县") + t.asString("详址"));
}

// On a database error the edit is cancelled, so the dataset does not stay in edit mode with half a
// grant, and the caller has to stop on false.
bool postRow(vt::db::Dataset& t)
{
    try {
        t.post();
        return true;
    } catch (const vt::db::DbError& e) {
        t.cancel();
        vt::ui::showMessage(e.message());
        return false;
    }
}

} // namespace

bool renameAdminAccount(const QString& nick)
{
    if (!Form16 || Form16->LoggedInRowId == 0 || nick.isEmpty())
        return false;
    const QString admin = QStringLiteral("admin");
    AccountQuery& q = Form16->ADOQuery1;
    vt::db::Connection* c = q.connection() ? q.connection() : &downloadSlice()->ADOConnection2;
    const qint64 id = Form16->LoggedInRowId;
    try {
        // The name is read again from the table, not from the window: once a first grant has
        // renamed the account, a second one ends here with false.
        if (c->scalar(QStringLiteral("select [user] from userid where rowid=:id"), {{":id", id}}).toString() != admin)
            return false;
        c->execNative(QStringLiteral("update userid set \"user\"=:n where rowid=:id"), {{":n", nick}, {":id", id}});
        // The query filtered to the old name follows the account to its new one.
        if (q.active()) {
            if (q.filtered() && q.filterName() == admin)
                q.setFilter(nick);
            else
                q.open();
            // The account is found again by row id, because its old name no longer exists.
            q.locateRowid(id);
        }
    } catch (const vt::db::DbError& e) {
        vt::ui::showMessage(QStringLiteral("账号名称更新失败！\n") + e.message());
        return false;
    }
    // The rights table keeps its pending changes; only the name changes there.
    if (AccountRow* row = Form16->MemTableEh1.find(id))
        row->user = nick;
    if (Form15) {
        // Exact, case-sensitive matching keeps entries such as "Admin" or "admin2" from being
        // renamed.
        const int i = Form15->ComboBox1->findText(admin, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            Form15->ComboBox1->setItemText(i, nick);
    }
    // The remembered login name only preselects the login list; failing to write it is harmless.
    try {
        vt::text::IniFile ini(downloadSlice()->ProgramFolder + QStringLiteral("vsxut.dba"));
        if (ini.readString(QStringLiteral("login"), QStringLiteral("item")) == admin)
            ini.writeString(QStringLiteral("login"), QStringLiteral("item"), nick);
    } catch (const vt::text::IniFileError&) {
    }
    return true;
}

void routeThermalTemplate(WaybillRoute route, const QString& carrier)
{
    const QString numbo = route == WaybillRoute::Gateway ? QStringLiteral("OT")
        : route == WaybillRoute::EOrder                  ? QStringLiteral("KT")
                                                         : QString();
    // An empty code means the template's code column is left alone and only numbo changes. For
    // example, 邮政包裹 gets YZPY with KT on the e-order route and POSTB with OT on the gateway route,
    // while a carrier other than the two postal ones gets just the numbo.
    QString code;
    if (carrier == QStringLiteral("邮政"))
        code = route == WaybillRoute::EOrder ? QStringLiteral("YZBK") : QStringLiteral("0389829682093");
    else if (carrier == QStringLiteral("邮政包裹"))
        code = route == WaybillRoute::EOrder ? QStringLiteral("YZPY") : QStringLiteral("POSTB");
    if (code.isEmpty())
        downloadSlice()->ADOConnection2.exec(QStringLiteral("update report set numbo=:n where (group='热敏' and gname=:g)"),
                                             {{":n", numbo}, {":g", carrier}});
    else
        downloadSlice()->ADOConnection2.exec(
            QStringLiteral("update report set code=:c,numbo=:n where (group='热敏' and gname=:g)"),
            {{":c", code}, {":n", numbo}, {":g", carrier}});
}

// clearCode becomes true only for a web address; an empty code is refused with it left false.
bool checkGrantCode(const QString& code, bool carrierOwn, bool* clearCode)
{
    *clearCode = false;
    if (code.isEmpty()) {
        vt::ui::showMessage(carrierOwn ? QStringLiteral("  授权码不能是空的，请先点击线下申请按钮！  ")
                                       : QStringLiteral("  授权码不能是空的，请先点击上面获取授权按钮！  "));
        return false;
    }
    if (code.contains(QLatin1String("http"))) {
        vt::ui::showMessage(QStringLiteral("这是一个网址不是授权码，请将复制的网址粘贴到一个常用的浏览器中！"));
        // Only a web address goes to the default browser; nothing is handed to a shell.
        if (!code.contains(QLatin1String("cainiao.com")))
            vt::browser::openOutside(code);
        *clearCode = true;
        return false;
    }
    return true;
}

bool confirmPlatformGrant(const QString& code, const QString& carrier)
{
    // Splits at the first "&", the form GrantCodeCapture builds: "A&B" gives access A and refresh
    // B. Text without "&" is taken whole as the access token, with an empty refresh token.
    const qsizetype amp = code.indexOf(QLatin1Char('&'));
    const QString access = amp < 0 ? code : code.left(amp);
    const QString refresh = amp < 0 ? QString() : code.mid(amp + 1);
    const QString newer = downloadSlice()->Label65 ? downloadSlice()->Label65->text() : downloadSlice()->ServerBaseUrl;
    QString reply;
    try {
        reply = vt::text::trimControls(
            vt::orderlist::RelayPost(newer, QStringLiteral("addr.jsp"), QStringLiteral("sess=") + access));
    } catch (const vt::net::HttpError&) {
        vt::ui::messageBox(vt::orderlist::networkFailureText(), QStringLiteral("提示信息"));
        return false;
    }
    const AddrReply r = readAddrReply(reply);
    // The nick is the key of the shop row, so without one there is nothing to store the grant
    // under.
    if (!r.hasNick || r.nick.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("授权失败，请稍后再试！"));
        return false;
    }

    vt::db::Dataset& t = downloadSlice()->ADOTable1;
    // Three cases: a shop already known by its nick is updated, a table holding just the "admin"
    // row has that row renamed to the nick, and otherwise a row is appended. The comma expression
    // moves to the single row before its name is read.
    if (t.locate("用户名", r.nick)) {
        t.edit();
        showApplied(t.asString("密码") == QLatin1String("1"));
    } else if (t.recordCount() == 1 && (t.first(), t.asString("用户名") == QLatin1String("admin"))) {
        t.edit(); // the placeholder row of a fresh installation is taken over
        t.setValue("密码", "1");
    } else {
        t.append();
        showApplied(false);
    }
    const QString now = vt::text::dateTimeText(vt::text::Clock::now());
    t.setValue("sess", access);
    t.setValue("resess", refresh);
    t.setValue("retime", now);
    t.setValue("用户名", r.nick);
    for (const auto& [column, value] : r.columns)
        t.setValue(column, value);
    // The order matters: address and 电话 are first composed from the single columns, then the
    // reply's block may replace them. With an 'addr' value in the block, that value wins over the
    // joined address.
    joinAddress(t);
    t.setValue("电话", t.asString("手机") + QLatin1Char(' ') + t.asString("固话"));
    for (const auto& [column, value] : r.block)
        t.setValue(column, value);
    t.setValue("ver", 1);
    // Only filled when empty, so granting a known shop again keeps its first dates while retime is
    // renewed.
    if (t.asString("firsttime").isEmpty())
        t.setValue("firsttime", now);
    if (t.asString("lasttime").isEmpty())
        t.setValue("lasttime", now);
    if (!postRow(t))
        return false;
    // The result is ignored on purpose of flow: the grant is already posted and stays valid
    // whether or not an account was renamed.
    renameAdminAccount(r.nick);

    downloadSlice()->WaybillApiKind = 1;
    downloadSlice()->ServerBaseUrl = newer;
    // SpeedButton10Click takes the interface road only when Label61 equals Label65 and the mode is
    // not index 0; this text and the index set below meet both conditions.
    if (downloadSlice()->Label61)
        downloadSlice()->Label61->setText(newer);
    // 极速接口, through the choice's own handler as a user's pick would.
    if (downloadSlice()->RadioGroup1)
        downloadSlice()->RadioGroup1->setItemIndex(2);
    // The lookup boxes are refilled first so that a newly appended shop is listed before the shop
    // switch loads its row.
    downloadSlice()->FillShopLookups();
    downloadSlice()->DBLookupComboBox1CloseUp();
    routeThermalTemplate(WaybillRoute::Relay, carrier);
    return true;
}

bool confirmGatewayGrant(const QString& code, const QString& carrier)
{
    // The shop by its key, read before the wait: the answer goes to that shop's row.
    const vt::db::Dataset& before = downloadSlice()->ADOTable1;
    const QString shop = before.active() && !before.isEmpty() ? before.asString("用户名") : QString();
    const QString reply = downloadSlice()->waybget(code, QStringLiteral("{}"), QStringLiteral("TMS_WAYBILL_SUBSCRIPTION_QUERY"));
    if (reply.isEmpty())
        return false; // waybget has shown its message
    switch (gatewayVerdict(reply)) {
    case GatewayVerdict::Granted:
        break;
    case GatewayVerdict::Refused:
        // Back to the main panel of the window; the code stays for a later try.
        if (Form6) {
            if (Form6->RadioGroup1->itemIndex() == 0)
                Form6->CppWebBrowser1->navigate(QStringLiteral("about:blank"));
            Form6->Panel5->show();
        }
        vt::ui::showMessage(QStringLiteral("请稍等几分钟待授权码生效后重试，您也可以先申请开通电子面单再进行授权！"));
        return false;
    case GatewayVerdict::Unknown:
        vt::ui::showMessage(QStringLiteral("授权码验证失败：菜鸟返回的内容无法识别，请稍后重试！"));
        return false;
    }
    vt::db::Dataset& t = downloadSlice()->ADOTable1;
    if (!t.active() || t.isEmpty())
        return false;
    // The current row may have changed during the wait. It is kept if it is still the same shop,
    // otherwise the shop is looked up by name, and a failed lookup ends the road before anything
    // is edited.
    if (t.asString("用户名") != shop && !t.locate("用户名", shop)) {
        vt::ui::showMessage(QStringLiteral("授权的店铺在等待期间已被删除，未保存授权！"));
        return false;
    }
    t.edit();
    t.setValue("密码", "1");
    for (const auto& [column, value] : readSubscriptionReply(reply))
        t.setValue(column, value);
    joinAddress(t);
    t.setValue("sesst", code);
    if (t.asString("type").isEmpty())
        t.setValue("type", "OT");
    // Type and seller_id get defaults only where the row has none, so values stored by a platform
    // grant survive.
    if (t.asString("seller_id").isEmpty())
        t.setValue("seller_id", "12");
    const QString address = t.asString("地址");
    // The address box, applied box and WaybillApiKind change only below this point, so a failed
    // post leaves them matching the stored row.
    if (!postRow(t))
        return false;
    if (downloadSlice()->Edit3)
        downloadSlice()->Edit3->setText(address);
    showApplied(true);
    downloadSlice()->WaybillApiKind = 2;
    routeThermalTemplate(WaybillRoute::Gateway, carrier);
    return true;
}

} // namespace vt::download

/*
 * Drives the local print component over one WebSocket. initcn connects, prewcn sends the command
 * for one order, and OnCloudPrintReply reads what comes back according to the dialog's
 * CloudPrintMode: printer settings, rendered notices or a preview picture. One command at a time
 * is tracked: the inFlight fields describe it, answerTimer_ limits the wait, and in a running
 * batch its completion sends the next order. takeBatch fixes the ticked orders beforehand;
 * sendNextTicked works through them until finish reports those passed over or left unmarked.
 */
#include "printing/CloudPrintClient.h"
#include "printing/CloudPreview.h"
#include "ewaybill/Settings.h"
#include "printing/PrintingSlice.h"
#include "platform/db/Dataset.h"
#include "platform/net/WebSocketClient.h"
#include "platform/os/Os.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "printing/CloudCommands.h"
#include "printing/PrintOffsets.h"
#include "printing/TForm2.h"
#include "printing/TForm5.h"
#include "printing/TemplateList.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDateTime>
#include <utility>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

namespace vt::printing {

namespace {

// A value of blanks alone also falls back to the shipped one.
QString iniText(const vt::text::IniFile& ini, const char* key, const char* shipped)
{
    const QString v = ini.readString(QStringLiteral("cloudprint"), QString::fromLatin1(key)).trimmed();
    return v.isEmpty() ? QString::fromLatin1(shipped) : v;
}

CloudOrder orderOf(const vt::db::Dataset& r)
{
    CloudOrder o;
    auto s = [&](const char* f) { return r.asString(QString::fromUtf8(f)); };
    o.province = s("省");
    o.city = s("城市");
    o.district = s("区");
    o.town = s("town");
    o.detail = s("详细地址");
    o.mobile = s("手机");
    o.name = s("姓名");
    o.phone = s("固话");
    o.consolidationName = s("集包地");
    o.consolidationCode = s("集包地编码");
    o.sortationName = s("目的地");
    o.routeCode = s("目的地编码");
    o.sendName = s("sendname");
    o.sendPhone = s("sendphone");
    o.cod = r.asFloat(QStringLiteral("代收金额"));
    o.contents = s("内件信息");
    o.buyerNick = s("昵称");
    o.sellerMemo = s("卖家备注");
    o.buyerMessage = s("买家留言");
    return o;
}

bool thermalTemplate()
{
    return printingSlice()->Templates.currentThermal();
}

TForm5* dialog() { return Form5; }

} // namespace

int savedShopPosition()
{
    return printingSlice() ? printingSlice()->SavedShopPosition() : 0;
}

void setSavedShopPosition(int recNo)
{
    if (printingSlice())
        printingSlice()->SetSavedShopPosition(recNo);
}

CloudPrintSettings CloudPrintSettings::read(const QString& programFolder)
{
    // The file name is joined on directly, so `programFolder` must end with a slash.
    const vt::text::IniFile ini(programFolder + QStringLiteral("vsxut.dba"));
    CloudPrintSettings s;
    const QString section = QStringLiteral("cloudprint");
    // Numbers of an edited file are kept in range: a port that is none reads as the default,
    // waits stay between a tenth of a second and an hour (the answer's seconds never overflow).
    s.port = ini.readInteger(section, QStringLiteral("port"), 13528);
    if (s.port < 1 || s.port > 65535)
        s.port = 13528;
    s.folder = ini.readString(section, QStringLiteral("folder")).trimmed();
    s.cloudHost = vt::ewaybill::serviceSettings(programFolder).cloudPrintHost;
    s.customAreaId = ini.readString(section, QStringLiteral("customarea")).trimmed();
    s.installerUrl = iniText(ini, "installer", "http://cdn-cloudprint.cainiao.com/waybill-print/client/CNPrintSetup.exe");
    s.connectTimeoutMs = std::clamp(ini.readInteger(section, QStringLiteral("connecttimeout"), 3000), 100, 3600 * 1000);
    // The file gives this wait in seconds but connecttimeout in milliseconds: 30 becomes 30000.
    // Clamping comes before the multiplication, so the largest product is 3,600,000.
    s.answerTimeoutMs = std::clamp(ini.readInteger(section, QStringLiteral("timeout"), 30), 1, 3600) * 1000;
    return s;
}

CloudPrintClient::CloudPrintClient(QObject* parent) : QObject(parent), socket_(new vt::net::WebSocketClient(this))
{
    connect(socket_, &vt::net::WebSocketClient::textReceived, this, &CloudPrintClient::OnCloudPrintReply);
    answerTimer_.setSingleShot(true);
    connect(&answerTimer_, &QTimer::timeout, this, &CloudPrintClient::answerTimedOut);
}

CloudPrintClient::~CloudPrintClient() = default;

// Read anew on each call, so that an edited port or timeout applies to the next connection or
// command.
CloudPrintSettings CloudPrintClient::settings() const
{
    return CloudPrintSettings::read(printingSlice() ? printingSlice()->ProgramFolder : QString());
}

QString CloudPrintClient::componentUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(settings().port);
}

void CloudPrintClient::startComponent(const QString& folder)
{
    const QString program = QDir(folder).filePath(QStringLiteral("CNPrintClient"));
    if (QFileInfo(program).isExecutable())
        vt::os::startProgram(program, {}, folder, false);
}

// A filled CloudClientFolder means that an earlier call succeeded, and the socket is then not
// looked at; a connection lost since is restored when a command is sent. The folder is set only
// after the socket has opened, so a failed call is repeated in full next time.
bool CloudPrintClient::initcn(int forPrint)
{
    if (!CloudClientFolder.isEmpty())
        return true;
    const CloudPrintSettings s = settings();
    QString folder = s.folder;
    if (folder.isEmpty()) {
        if (vt::ui::messageBox(QStringLiteral("尚未安装阿里菜鸟打印组件，是否下载安装？如不安装可换其它模板用自带组件打印。"),
                               QStringLiteral("提示"), vt::ui::Buttons::YesNo) == vt::ui::Yes) {
            printingSlice()->CloudBrowser(s.installerUrl, false);
        }
        return false;
    }
    const qsizetype cut = folder.indexOf(QStringLiteral("CNPrintClient"));
    // The setting may name the program or its folder: "/opt/cn/CNPrintClient" and "/opt/cn" both
    // become "/opt/cn/".
    if (cut >= 0)
        folder = folder.left(cut);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!socket_->open(QUrl(componentUrl()), s.connectTimeoutMs)) {
        startComponent(folder);
        vt::ui::showMessage(QStringLiteral("阿里菜鸟打印组件未启动，现已启动，请重试！"));
        return false;
    }
    // prewcn cuts the six letters of "output" off again to find the program, so both places must
    // change together.
    CloudClientFolder = folder + QStringLiteral("output");
    // Previews show as pictures in the embedded browser.
    if (forPrint == 0)
        PreviewInBrowser = true;
    return true;
}

bool CloudPrintClient::reconnect()
{
    socket_->close();
    return socket_->open(QUrl(componentUrl()), settings().connectTimeoutMs);
}

void CloudPrintClient::sendSettingsCommand(const QByteArray& command)
{
    // A negative result is taken as not sent. One new connection and one more attempt follow; if
    // they fail too, the command is dropped without a message.
    if (socket_->sendText(QString::fromUtf8(command)) < 0 && reconnect())
        socket_->sendText(QString::fromUtf8(command));
}

// Sends one order's command, a preview when `printer` is empty, and starts the wait for its
// answer. ChosenWaybillNumber must be set before the call, since the document numbers come from it
// and not from the row. The early returns leave the in-flight fields and the timer as they were.
void CloudPrintClient::prewcn(const QString& printer, qint64 order)
{
    TForm5* d = dialog();
    PrintingSlice* f = printingSlice();
    if (!d || !f || order <= 0)
        return;
    // Task ids grow with every command, also within one second.
    const qint64 now = (QDateTime::currentMSecsSinceEpoch() + 500) / 1000;
    // With `now` at 1000, CloudBatchCount 3 and a last id of 1005 this gives 1006. The second
    // operand also wins when the clock is set back.
    lastTaskId_ = std::max(now + CloudBatchCount, lastTaskId_ + 1);
    CloudTaskId = QString::number(lastTaskId_);

    const qint64 rowId = order;
    vt::db::Dataset row(&f->ADOConnection2);
    CloudPrintJob job;
    try {
        row.setSql(QStringLiteral("select * from shou where id=:id"));
        row.setParam(QStringLiteral(":id"), rowId);
        row.open();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    if (row.isEmpty())
        return;
    // The 重量 column serves as the parcel count: with 2 in it, "A1 A2" becomes two documents, and
    // ChosenWaybillNumber then holds A2.
    job.numbers = documentNumbers(d->ChosenWaybillNumber, int(row.asInteger(QStringLiteral("重量"))));
    d->ChosenWaybillNumber = job.numbers.last();
    job.taskId = CloudTaskId;
    job.printer = printer;
    job.order = orderOf(row);
    // Without a shop row the shop's block stays empty, and just the order's own sendname and
    // sendphone can name the sender.
    if (f->ADOTable1.active() && !f->ADOTable1.isEmpty()) {
        job.shop.address = f->ADOTable1.asString(QStringLiteral("地址"));
        job.shop.mobile = f->ADOTable1.asString(QStringLiteral("手机"));
        job.shop.name = f->ADOTable1.asString(QStringLiteral("姓名"));
        job.shop.phone = f->ADOTable1.asString(QStringLiteral("固话"));
    }
    const CloudPrintSettings s = settings();
    job.cloudHost = s.cloudHost;
    job.customAreaId = s.customAreaId;
    job.standardTemplateId = printingSlice()->Templates.currentValue(QStringLiteral("did")).toString();
    CloudCommandText = printCommand(job);

    if (d->CloudPrintMode == 0 && PreviewInBrowser)
        previewWindow()->showWaiting();

    const QString text = QString::fromUtf8(CloudCommandText);
    // One retry over a new connection. If the component is reached but still takes nothing, the
    // user is asked to restart it; if it is not reached, its start is attempted here.
    if (socket_->sendText(text) < 0) {
        const bool reached = reconnect();
        if (!reached || socket_->sendText(text) < 0) {
            if (reached) {
                vt::ui::showMessage(QStringLiteral("请右键点击屏幕右下角菜鸟打印组件将其退出后重新打开！"));
            } else {
                startComponent(CloudClientFolder.left(CloudClientFolder.size() - 6));
                vt::ui::showMessage(QStringLiteral("菜鸟打印组件未启动，现已启动，请重试！"));
            }
            return;
        }
    }
    // Set only after the command has gone out, so that notices are matched against a command
    // really sent.
    inFlightTask_ = CloudTaskId;
    outstandingDocs_.clear();
    // Kept as UTF-8 because the ids in notices are converted from GBK to UTF-8 before the
    // comparison.
    for (const QString& n : job.numbers)
        outstandingDocs_ << n.toUtf8();
    inFlightRow_ = rowId;
    inFlightTid_ = row.asString(QStringLiteral("tid"));
    inFlightShape_ = TForm5::printedOrder(rowId);
    // A leftover true would make resume go on to the next order instead of sending this one again.
    renderedWhilePaused_ = false;
    answerTimer_.start(std::max(1, s.answerTimeoutMs));
}

void CloudPrintClient::answerTimedOut()
{
    if (inFlightTask_.isEmpty())
        return;
    // The component stopped answering: the next send connects again.
    socket_->close();
    TForm5* d = dialog();
    // Only a running batch is paused, and before the message box opens; a single print or a
    // preview just gets the message. inFlightRow_ is kept, as resume needs it to send the order
    // again.
    if (d && d->CloudPrintMode == 2 && d->batchState() == TForm5::BatchState::Running) {
        d->setBatchState(TForm5::BatchState::Paused);
        d->BitBtn3->setEnabled(true);
    }
    vt::ui::messageBox(QStringLiteral("菜鸟打印组件没有响应，请检查打印组件后重试！"), QStringLiteral("提示"));
}

void CloudPrintClient::markPrinted(qint64 rowId)
{
    try {
        // The order as it was taken at sending must still start with this row. Throwing here leads
        // to the handler below, which collects the message for finish; a database error is shown
        // at once instead.
        if (inFlightShape_.isEmpty() || inFlightShape_.firstId() != rowId)
            throw vt::orderlist::OrderRefused(QStringLiteral("要修改的记录已不存在。"));
        writePrintMarks(printingSlice()->ADOConnection2, inFlightShape_.first(), PrintedDocument::Waybill);
    } catch (const vt::orderlist::OrderRefused& e) {
        // Nothing written; named when the print ends.
        unmarked_ << e.message();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
}

// Ends a single print as well as a batch. Both lists are emptied before their message is shown, so
// no order is reported twice.
void CloudPrintClient::finish()
{
    TForm5* d = dialog();
    batchLeft_.clear();
    d->BitBtn2->hide();
    d->BitBtn3->hide();
    d->setBatchState(TForm5::BatchState::Done);
    if (!passedOver_.isEmpty()) {
        const QString names = passedOver_.join(QStringLiteral("、"));
        passedOver_.clear();
        vt::ui::showMessage(QStringLiteral("订单%1在等待期间已不在列表中，未打印。").arg(names));
    }
    if (!unmarked_.isEmpty()) {
        const QStringList orders = std::exchange(unmarked_, {});
        vt::ui::showMessage(QStringLiteral("以下订单已打印，但打印期间已被合并或修改，未标记为已打印：\n") + orders.join(u'\n'));
    }
}

// `first` is left out, so the caller has to print it itself. The tid is stored now because finish
// names orders by it, and one that has left the list can no longer be looked up there.
void CloudPrintClient::takeBatch(qint64 first)
{
    batchLeft_.clear();
    passedOver_.clear();
    unmarked_.clear();
    const vt::orderlist::OrderList& list = printingSlice()->orders();
    for (qint64 id : list.tickedIds())
        if (id != first)
            batchLeft_.append({id, list.valueOf(id, QStringLiteral("tid")).toString()});
}

// The order must be both in the list and in the table. A failed query counts as gone, so the batch
// passes that order over and goes on.
bool CloudPrintClient::onOrder(qint64 id)
{
    PrintingSlice* f = printingSlice();
    if (f->orders().rowOf(id) < 1)
        return false;
    try {
        return f->ADOConnection2.scalar(QStringLiteral("select count(*) from shou where id=:id"), {{":id", id}}).toInt() > 0;
    } catch (const vt::db::DbError&) {
        return false;
    }
}

// Sends at most one order and returns; the next call comes from that order's last rendered notice
// or from resume.
void CloudPrintClient::sendNextTicked()
{
    TForm5* d = dialog();
    PrintingSlice* f = printingSlice();
    // The orders ticked when the batch started, each found again by its key: while a print was
    // awaited a download or a merge may have read the list again.
    while (!batchLeft_.isEmpty()) {
        const BatchOrder next = batchLeft_.takeFirst();
        const qint64 id = next.id;
        if (!onOrder(id)) {
            passedOver_ << next.tid;
            continue;
        }
        f->WaybillFailed = 0;
        // Asked from the table each time, since the number may have been filled in by
        // GetNumberFromCode after the first look.
        auto number = [&] {
            return f->ADOConnection2.scalar(QStringLiteral("select 快递单号 from shou where id=:id"), {{":id", id}}).toString();
        };
        if (number().isEmpty() && thermalTemplate()) {
            f->GetNumberFromCode(2, id);
            // The wait may have let the list be read again.
            if (!onOrder(id)) {
                passedOver_ << next.tid;
                continue;
            }
            // A value of 1 leaves without finish: the batch state stays as it is and batchLeft_
            // keeps the remaining orders.
            if (f->WaybillFailed == 1) {
                f->ADOTable1.moveTo(savedShopPosition());
                return;
            }
        }
        // Counted before the test for 2, so an order skipped for that reason still moves a display
        // like "3 / 10" on, while one passed over does not.
        ++CloudBatchCount;
        if (f->WaybillFailed != 2) {
            d->Label7->setText(QStringLiteral("%1 / %2").arg(CloudBatchCount).arg(d->TickedOrderCount));
            d->ChosenWaybillNumber = number().trimmed();
            prewcn(d->ComboBox1->currentText(), id);
            return;
        }
    }
    finish();
}

void CloudPrintClient::resume()
{
    TForm5* d = dialog();
    // The awaited print was completed during the pause; sending it again would print it twice.
    if (renderedWhilePaused_) {
        renderedWhilePaused_ = false;
        sendNextTicked();
        return;
    }
    // The order in flight is sent again, found by its key; one that has left the list meanwhile is
    // passed over.
    if (inFlightRow_ && !onOrder(inFlightRow_)) {
        passedOver_ << inFlightTid_;
        sendNextTicked();
        return;
    }
    prewcn(d->ComboBox1->currentText(), inFlightRow_);
}

CloudPreview* CloudPrintClient::previewWindow()
{
    // Made on first use and then reused, so later previews appear in the same window.
    if (!preview_)
        preview_ = new CloudPreview(printingSlice()->MainWindow);
    return preview_;
}

void CloudPrintClient::showPreview(const QByteArray& picture)
{
    PrintingSlice* f = printingSlice();
    const QString address = vt::text::fromGbk(picture);
    if (PreviewInBrowser) {
        const QUrl url(address);
        if (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))
            return;
        // The picture's address travels behind the "#", as the fragment of prew.html, and is fully
        // encoded so that it holds no raw blanks or non-ASCII characters.
        previewWindow()->showPage(QUrl::fromLocalFile(f->ProgramFolder + QStringLiteral("prew.html")).toString()
                                  + QLatin1Char('#') + url.toString(QUrl::FullyEncoded));
        return;
    }
    // The picture file in the component's output folder; nothing outside it is opened.
    const QDir out(CloudClientFolder);
    // The first 23 characters are dropped and the rest is taken as a path below the output folder.
    const QFileInfo file(out.filePath(address.mid(23)));
    const QString root = out.canonicalPath();
    const QString path = file.canonicalFilePath();
    // Canonical paths have links and ".." resolved and are empty for a missing file, so the prefix
    // test compares real places. The added slash keeps /a/output2/x.jpg from counting as inside
    // /a/output.
    if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/'))
        || !path.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive) || !file.isFile())
        return;
    vt::os::openDocument(path);
}

void CloudPrintClient::OnCloudPrintReply(const QString& text)
{
    TForm5* d = dialog();
    if (!d || !printingSlice())
        return;
    // Turned back into GBK bytes, the form in which the reading functions search for their keys.
    CloudReplyText = vt::text::toGbk(text);
    const int mode = d->CloudPrintMode;
    if (mode == -2) {
        const PrinterConfigReply r = readPrinterConfigReply(CloudReplyText);
        CloudReplyText.clear();
        if (r.failed)
            return;
        CloudLogoCount = r.logoCount;
        // Fewer than two logos leave the box as it was; it is not cleared here.
        if (CloudLogoCount == 2)
            d->CheckBox1->setChecked(true);
        bool ok = false;
        double v = r.horizontal.toDouble(&ok);
        // Millimetres become centimetres: "15" fills in 1.5. A "0" or a text that is no number,
        // such as an empty one, leaves the field unchanged.
        if (r.horizontal != QStringLiteral("0") && ok)
            d->Edit2->setText(generalNumber(v * 0.1));
        v = r.vertical.toDouble(&ok);
        if (r.vertical != QStringLiteral("0") && ok)
            d->Edit1->setText(generalNumber(v * 0.1));
        return;
    }
    if (mode != 0 && isRenderedNotice(CloudReplyText)) {
        // Only the notices of the command in flight count, and each order once.
        if (inFlightTask_.isEmpty())
            return;
        const QByteArray task = noticeTaskId(CloudReplyText);
        // A notice without a task id is let through; only a different id is turned away.
        if (!task.isEmpty() && task != inFlightTask_.toUtf8())
            return;
        const QList<QByteArray> docs = noticeDocumentIds(CloudReplyText);
        for (const QByteArray& doc : docs)
            outstandingDocs_.removeOne(vt::text::fromGbk(doc).toUtf8());
        // For parcels A1 and A2 a notice naming A1 leaves A2 outstanding, and the timer keeps
        // running from the send. A notice that names no documents counts for the whole command.
        if (!docs.isEmpty() && !outstandingDocs_.isEmpty())
            return;
        // Cleared before sendNextTicked, which sets the in-flight fields for the following order.
        inFlightTask_.clear();
        answerTimer_.stop();
        d->CloudPrintDone = 1;
        // Marking comes before finish, which reports the orders that could not be marked.
        markPrinted(inFlightRow_);
        if (mode == 1) {
            finish();
        } else if (mode == 2) {
            // A hidden dialog is treated like a pause: the completed print is noted, and resume
            // continues from there.
            if (d->isVisible() && d->batchState() == TForm5::BatchState::Running)
                sendNextTicked();
            else
                renderedWhilePaused_ = true;
        }
        return;
    }
    if (mode == 0) {
        const QByteArray picture = previewPicture(CloudReplyText);
        // A reply without a picture is ignored and the wait goes on.
        if (picture.isEmpty())
            return;
        inFlightTask_.clear();
        answerTimer_.stop();
        showPreview(picture);
    }
}

} // namespace vt::printing

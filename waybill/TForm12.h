#pragma once
// The e-waybill window (获取单号): the account of the chosen thermal template and the get-number
// button, which obtains a waybill number with its sorting and consolidation codes for one order,
// or starts the batch over the ticked orders.
#include "ewaybill/Replies.h"
#include "ewaybill/Requests.h"
#include "ewaybill/Settings.h"
#include "orderlist/OrderTargets.h"
#include "store/NumberClaims.h"
#include "waybill/NumberJournal.h"
#include "waybill/NumberStore.h"
#include <QDialog>
#include <optional>
#include <QList>
#include <memory>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QTimer;
class QToolButton;

class TForm12 : public QDialog {
    Q_OBJECT
public:
    explicit TForm12(QWidget* owner = nullptr);
    ~TForm12() override;

    QLabel* Image1 = nullptr;   // title strip
    QLabel* Label8 = nullptr;   // 获取单号
    QToolButton* SpeedButton3 = nullptr; // close on the strip
    QLabel* Label1 = nullptr;   // 已选快递：
    QLabel* Label4 = nullptr;   // the carrier (red)
    QLabel* Label2 = nullptr;   // 网点名称：
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label3 = nullptr;   // 可用数量：
    QLabel* Label6 = nullptr;   // the quantity
    QLabel* Label7 = nullptr;   // 您还没有申请该快递电子面单，点此申请。
    QLabel* OrderLabel = nullptr; // the order the window was opened for
    QToolButton* SpeedButton12 = nullptr; // 复制链接地址
    QToolButton* SpeedButton5 = nullptr;  // 获取单号
    QToolButton* SpeedButton1 = nullptr;  // 关闭
    QTimer* Timer2 = nullptr;   // batch, one order per tick

    int SavedShopPosition = 0;
    QString SubscriptionReply;
    // The batch, set by its start and read and advanced by each tick.
    struct WaybillBatch {
        int SuccessCount = 0;   // numbers obtained so far
        int FailureCount = 0;   // ticked orders whose reply held no number
        qint64 ReturnOrder = 0; // the order the list shows when the batch ends (0: none)
        QString TickedTotal;    // ticked orders of the list, as decimal text
        QString RequestHead;    // the opening of every request of the batch
        int PostcodeSkips = 0;  // region rows passed over by the last China Post postcode lookup
    };
    WaybillBatch Batch;
    // The shop row kept while the shop table stands on the sender row.
    int& ShopRow = SavedShopPosition;

    void FormCreate();
    void FormShow();
    // The list's current order (the head of a merged order): its shape as the list shows it, its
    // number as the database holds it.
    static vt::orderlist::OrderTargets currentOrder();
    // The listed order with this id the same way; empty when it is not listed or gone.
    static vt::orderlist::OrderTargets shownOrder(qint64 id);
    // Shows the window for the order a press of 获取单号 serves when fewer than two orders are
    // ticked: the given one, or the list's current one.
    void openFor(const vt::orderlist::OrderTargets& order);
    void openForCurrentOrder() { openFor(currentOrder()); }
    // Presses 获取单号 for this order alone, whatever the list shows and whatever is ticked; the
    // order the window was opened for stays its order.
    void pressFor(qint64 orderId);
    // Presses 获取单号 from a print command (WaybillCallMode 1 or 2) for this listed order, taken
    // as the list shows it: a number lands only while the order keeps that shape.
    void pressFromCode(qint64 orderId);
    // The order a press serves: empty when the list had no current order.
    const vt::orderlist::OrderTargets& targets() const { return targets_; }
    // What 获取单号 says when the shop has no e-waybill account.
    static QString noWaybillAccountText();
    void SpeedButton5Click();
    // What 获取单号 says while a download, an import or their merge runs.
    static QString downloadRunningText();
    void Timer2Timer();
    void SpeedButton1Click() { close(); }
    void SpeedButton3Click() { close(); }
    void SpeedButton12Click();
    // The service page: activation (relay) or the logistics platform's login leading to the subscription.
    static QString serviceAddress(int apiKind);
    void Label7Click();
    // Stores the chosen branch's code, name, quota and address in the e-waybill sender row.
    void ComboBox1Change();

    // Batch: rows that already had a number when their turn came (not requested again).
    int SkippedNumbered = 0;
    // Batch: ticked orders passed over because they changed meanwhile (deleted, merged, edited,
    // unticked, numbered elsewhere); each is named in the closing text.
    int BatchChanged = 0;
    // Batch: orders a number was asked for.
    int BatchAskedCount = 0;
    bool batchRunning() const;
    // Ends a running batch: between two orders at once, during an order's wait once the wait is
    // over, without posting again. Every number obtained so far is stored.
    void StopBatch();
    // A close of the main window while a batch runs: true when it is held back, to be asked
    // between two orders with the batch paused.
    bool holdCloseForBatch();
    // Drag by the title strip: 2 (caption) inside the 365 x 25 band at 96 dpi, else 1 (client).
    int hitTest(const QPoint& windowPos) const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    vt::orderlist::OrderTargets targets_;
    std::unique_ptr<vt::store::NumberClaims> claims_; // this machine's marks of orders being asked
    // Marks the order as asked by this machine (see NumberClaims); nullopt with the database's
    // text in *failure when the mark cannot be written.
    std::optional<vt::store::ClaimResult> claimOrder(qint64 orderId, const QString& expected, QString* failure);
    bool pinned_ = false;  // the press serves targets_ alone (pressFor)
    vt::orderlist::OrderTargets codeTarget_; // the order a press from a print command serves
    vt::orderlist::OrderTarget singleShape_; // the single order's shape a press checked, for its write
    bool opening_ = false; // openFor shows the window with its order
    void showOrderLabel();
    enum class Outcome { Number, NoNumber, NotStored, NetworkDown, Exhausted, Skipped, Stopped };
    Outcome outcome_ = Outcome::Number;
    vt::waybill::NumberStore numberStore_;
    std::unique_ptr<vt::waybill::NumberJournal> journal_; // the running batch's numbers
    bool recoverNumbers();
    void finishNumbers();
    vt::ewaybill::Row batchSender_; // the sender row the batch's requests were built from
    // A ticked order of the batch as the database held it when the batch started.
    struct BatchOrder {
        qint64 id = 0;
        QString tid;
        QString number;   // 快递单号 then
        QString content;  // the columns an edit rewrites
    };
    QList<BatchOrder> batchOrders_; // the ticked orders of the batch, in list order
    int batchNext_ = 0;
    int batchPlanned_ = 0;          // of them, those without a number when the batch started
    qint64 batchFailedId_ = 0;      // the last order whose request failed
    vt::db::Dataset order_;         // the order being served, read by its key
    QStringList batchNotes_;        // lines naming orders passed over and numbers not stored
    QString stoppedTid_;            // the order whose request was stopped
    bool askingQuit_ = false;       // the batch paused while the close is asked
    bool inStep_ = false;           // an order's request is under way
    bool stopWanted_ = false;       // end the batch once the order's wait is over
    bool closeWanted_ = false;      // a close of the main window waits for the next tick
    bool passClose_ = false;        // the close being asked passes the watch
    void startBatch();
    void haltBatch();
    void endBatch(bool stopped);
    void batchStep();
    void passOver(const BatchOrder& o, const QString& why);
    QString notesText() const;
    QString closingText(bool stopped) const;
    void askToQuit();
    void watchMainWindow();
    QObject* closeWatch_ = nullptr;
    // Steps 5 to 9 for the order on q; false when the handler ends.
    bool serveOrder(vt::db::Dataset& q, int mode, bool batch);
    // One order's request: what it was built from, where it goes and who sends it.
    struct OrderRequest {
        int mode = 0;
        bool batch = false;
        vt::ewaybill::Route route = vt::ewaybill::Route::Relay;
        vt::ewaybill::ServiceSettings settings;
        vt::ewaybill::Row order; // the order as the request was built from it
        qint64 orderId = 0;
        vt::orderlist::OrderTarget shape; // the order's shape when the request was built (single order)
        vt::ewaybill::Row shop;  // supplies the token, the provider id and the carrier of the reply
        QString text;
    };
    // China Post: the postcode chosen from the region table and kept with the address, written
    // only while the order holds the address `q` was read with; false when not written (named).
    bool completePostcode(vt::db::Dataset& q, bool batch);
    // Sends the request by its route and reads the reply; false (the failure handled) when
    // nothing came back.
    bool askForNumber(const OrderRequest& r, vt::ewaybill::ReplyFields& fields, QString& replyText);
    bool postForNumber(const OrderRequest& r, const QString& url, const QByteArray& body, QByteArray& reply,
                       bool& stopped);
    bool stoppedByUser();
    bool networkDown(QString message, bool asBox);
    QString refusal_; // why the service turned the last number request away for coming too often
    // A reply without a number: the batch keeps its codes, a single order is told why. False.
    bool replyWithoutNumber(vt::db::Dataset& q, const OrderRequest& r, const vt::ewaybill::ReplyFields& fields,
                            const QString& replyText);
    // The number into its order, or into the batch's journal; false when it could not be stored.
    bool storeNumber(const OrderRequest& r, const vt::waybill::ObtainedNumber& got);
    bool ensureContents(vt::db::Dataset& q, int mode);
};

extern TForm12* Form12;

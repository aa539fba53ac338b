#include "waybill/TForm27.h"

#include "waybill/WaybillSlice.h"
#include "ewaybill/Replies.h"
#include "download/TForm6.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"
#include "platform/ui/WindowFit.h"
#include "waybill/TForm12.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TForm27* Form27 = nullptr;

namespace vt::waybill {

ParcelFailure parcelFailure(const QString& province, const QString& address, const QString& reply)
{
    if (province.isEmpty())
        return {QStringLiteral("单号获取失败！省份必须输入。"), QString(), ParcelFailure::ModifyOrder};
    if (address.isEmpty())
        return {QStringLiteral("单号获取失败！具体地址必须输入。"), QString(), ParcelFailure::ModifyOrder};
    if (reply.contains(QLatin1String("waybill account not enough")))
        return {QStringLiteral("单号获取失败！请检查可用单号数量。"), QString(), ParcelFailure::NumberCommand};
    if (reply.contains(QLatin1String("shipping address cannot match any service")))
        return {QStringLiteral("发货地址已更改，请重试！"), QString(), ParcelFailure::AccountQuery};
    if (reply.contains(QLatin1String("Invalid session")))
        return {QStringLiteral("店铺授权不存在或已过期，请在基础设置中获取授权！"), QStringLiteral("提示信息")};
    if (reply.contains(QStringLiteral("鉴权失败")))
        return {QStringLiteral("软件非淘电子面单授权失效，请在基础设置中重新获取授权！"), QStringLiteral("提示信息"),
                ParcelFailure::Authorise};
    return {reply, QString()};
}

} // namespace vt::waybill

using namespace vt::waybill;

TForm27::TForm27(vt::waybill::ParcelNumbers& numbers, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), numbers_(numbers)
{
    setObjectName("Form27");
    setWindowTitle(QStringLiteral("一单多包"));
    setModal(false);
    setStyleSheet(QStringLiteral("TForm27 { background: #ffffff; border: 1px solid #3a78c3; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    auto* strip = new QWidget;
    strip->setObjectName("ParcelStrip");
    strip->setFixedHeight(vt::ui::scaled(25));
    strip->setStyleSheet(QStringLiteral("#ParcelStrip { background: #2f6db8; }"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(vt::ui::scaled(8), 0, 0, 0);
    Image1 = new QLabel(QStringLiteral("一单多包"));
    Image1->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    SpeedButton3 = new QToolButton;
    SpeedButton3->setObjectName("SpeedButton3");
    SpeedButton3->setText(QStringLiteral("×"));
    SpeedButton3->setAutoRaise(true);
    SpeedButton3->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; }"));
    stripLayout->addWidget(Image1);
    stripLayout->addStretch(1);
    stripLayout->addWidget(SpeedButton3);
    outer->addWidget(strip);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(vt::ui::scaled(24), vt::ui::scaled(20), vt::ui::scaled(24), vt::ui::scaled(20));
    row->addWidget(new QLabel(QStringLiteral("请输入打印份数：")));
    Edit1 = new QLineEdit;
    Edit1->setObjectName("Edit1");
    Edit1->setFixedWidth(vt::ui::scaled(60));
    row->addWidget(Edit1);
    BitBtn1 = new QPushButton(QStringLiteral("确定"));
    BitBtn1->setObjectName("BitBtn1");
    row->addWidget(BitBtn1);
    outer->addLayout(row);
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    vt::ui::pressOnEscape(this, SpeedButton3);
}

TForm27::~TForm27()
{
    if (Form27 == this)
        Form27 = nullptr;
}

bool TForm27::readShops(ParcelRequest& base)
{
    WaybillSlice* f = waybillSlice();
    // The e-waybill shop: the first shop marked 密码 "1", else the current one. The shop table
    // stays where it is; each request is given the rows it is built from.
    base.currentShop = f->ADOTable1.active() ? vt::db::rowOf(f->ADOTable1) : vt::ewaybill::Row();
    base.waybillShop = base.currentShop;
    try {
        vt::db::Dataset shops(&f->ADOConnection2);
        shops.setSql(QStringLiteral("select * from tuser where 密码='1'"));
        shops.open();
        if (!shops.isEmpty())
            base.waybillShop = vt::db::rowOf(shops);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("店铺读取失败！\n") + e.message());
        return false;
    }
    return true;
}

bool TForm27::takeThermalTemplate(ParcelRequest& base)
{
    const vt::printing::TemplateList* tpl = Form2 ? Form2->MemTableEh1 : nullptr;
    if (!tpl || tpl->asString(QStringLiteral("group")) != QStringLiteral("热敏")) {
        vt::ui::showMessage(QStringLiteral("请选用电子面单，普通面单可直接录入多个单号并用空格分隔！"));
        return false;
    }
    for (const char* col : {"name", "group", "code", "typtext1", "typtext2", "typtext3"})
        base.templ.insert(QString::fromLatin1(col), tpl->value(QString::fromLatin1(col)));
    return true;
}

bool TForm27::accountSwitched(const ParcelRequest& base)
{
    WaybillSlice* f = waybillSlice();
    const vt::printing::TemplateList* tpl = Form2->MemTableEh1;
    if (vt::ewaybill::field(base.waybillShop, QStringLiteral("快递")) == tpl->asString(QStringLiteral("code"))
        || f->waybserch() != 1)
        return false;
    if (!(Form6 && Form6->isVisible()) && Form12) {
        Form12->show();
        Form12->raise();
    }
    close();
    return true;
}

bool TForm27::openHeadOrder(vt::db::Dataset& head, qint64& headId)
{
    WaybillSlice* f = waybillSlice();
    vt::db::Connection& c = f->ADOConnection2;
    // Head row of the order under the list cursor.
    const int rec = f->GridRecNo();
    if (rec < 1)
        return false;
    headId = f->MemTableEh1->rowId(rec - 1);
    try {
        if (f->MemTableEh1->value(rec - 1, QStringLiteral("gid")).toInt() > 1) {
            const QVariant id = c.scalar(QStringLiteral("select id from shou where 订单号=:t order by id"),
                                         {{QStringLiteral(":t"), f->MemTableEh1->value(rec - 1, QStringLiteral("tid"))}});
            if (id.isValid())
                headId = id.toLongLong();
        }
        head.setSql(QStringLiteral("select * from shou where id=:id"));
        head.setParam(QStringLiteral(":id"), headId);
        head.open();
        if (head.isEmpty())
            return false;
        if (head.asString(QStringLiteral("内件信息")).isEmpty()) {
            if (head.asString(QStringLiteral("退款")).isEmpty() && head.asString(QStringLiteral("品名")).isEmpty()) {
                vt::ui::showMessage(QStringLiteral("缺少内件信息，无法获取单号,请录入品名！"));
                modifyOrder();
                return false;
            }
            if (!head.asString(QStringLiteral("退款")).isEmpty()
                && vt::ui::messageBox(QStringLiteral("退款中订单，是否强制获取单号？"), QStringLiteral("提示"),
                                      vt::ui::Buttons::YesNo, vt::ui::Icon::Question) != vt::ui::Yes)
                return false;
            const QString contents = head.asString(QStringLiteral("品名")) + u' ' + head.asString(QStringLiteral("规格"))
                                     + u'*' + head.asString(QStringLiteral("数量"));
            c.exec(QStringLiteral("update shou set 内件信息=:c where id=:id"),
                   {{QStringLiteral(":c"), contents}, {QStringLiteral(":id"), headId}});
        }
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
        return false;
    }
    return true;
}

bool TForm27::storeParcelCount(qint64 headId, int& count)
{
    bool ok = false;
    count = Edit1->text().trimmed().toInt(&ok);
    if (!ok) {
        vt::ui::showError(QStringLiteral("“%1”不是有效的整数值。").arg(Edit1->text()));
        return false;
    }
    try {
        waybillSlice()->ADOConnection2.exec(QStringLiteral("update shou set 重量=:n where id=:id"),
                                            {{QStringLiteral(":n"), count}, {QStringLiteral(":id"), headId}});
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单保存失败！\n") + e.message());
        return false;
    }
    return true;
}

void TForm27::showInList(vt::db::Dataset& head, int listRow)
{
    if (listRow < 0)
        return;
    try {
        head.requery();
    } catch (const vt::db::DbError&) {
        return;
    }
    WaybillSlice* f = waybillSlice();
    for (const QString& col : {QStringLiteral("快递单号"), QStringLiteral("快递"), QStringLiteral("重量"), QStringLiteral("内件信息"),
                               QStringLiteral("目的地"), QStringLiteral("目的地编码"), QStringLiteral("集包地"), QStringLiteral("集包地编码"),
                               QStringLiteral("邮编"), QStringLiteral("详细地址"), QStringLiteral("地址")})
        f->MemTableEh1->setValue(listRow, col, head.value(col));
}

void TForm27::parcelFailed(const ParcelResult& r, const vt::db::Dataset& head)
{
    WaybillSlice* f = waybillSlice();
    if (r.kind == ParcelResult::Ended)
        return;
    if (r.kind == ParcelResult::NetworkFailure) {
        if (f->WaybillApiKind == 2) {
            vt::ui::showMessage(QStringLiteral("请检查网络是否已连接？"));
        } else if (f->WaybillApiKind == 3) {
            vt::ui::showMessage(QStringLiteral("网络连接错误！"));
            close();
        } else {
            vt::ui::messageBox(QStringLiteral("数据获取失败！请检查网络是否已连接？"), QStringLiteral("提示信息"));
        }
        return;
    }
    if (f->WaybillApiKind == 3) {
        vt::ui::showMessage(r.reply);
        close();
        return;
    }
    const ParcelFailure failure = parcelFailure(head.asString(QStringLiteral("省")),
                                                head.asString(QStringLiteral("详细地址")), r.reply);
    if (failure.then == ParcelFailure::AccountQuery)
        f->waybserch();
    if (failure.caption.isEmpty())
        vt::ui::showMessage(failure.text);
    else
        vt::ui::messageBox(failure.text, failure.caption);
    if (failure.then == ParcelFailure::ModifyOrder)
        modifyOrder();
    else if (failure.then == ParcelFailure::NumberCommand)
        f->N3Click();
    else if (failure.then == ParcelFailure::Authorise && f->SpeedButton7)
        f->SpeedButton7->click();
}

bool TForm27::storeParcelNumbers(qint64 headId, const QString& numbers, const QString& courier, const ParcelResult& r)
{
    // The parcel's number and its sorting values reach the row together.
    QStringList sets{QStringLiteral("快递单号=:wb"), QStringLiteral("快递=:kd")};
    vt::db::Params params{{QStringLiteral(":wb"), numbers}, {QStringLiteral(":kd"), courier}, {QStringLiteral(":id"), headId}};
    int n = 0;
    for (auto it = r.columns.cbegin(); it != r.columns.cend(); ++it) {
        static const QStringList kColumns = {QStringLiteral("目的地"), QStringLiteral("目的地编码"),
                                             QStringLiteral("集包地"), QStringLiteral("集包地编码")};
        if (!kColumns.contains(it.key()))
            continue;
        const QString p = QStringLiteral(":v%1").arg(n++);
        sets << it.key() + u'=' + p;
        params.append({p, it.value()});
    }
    try {
        waybillSlice()->ADOConnection2.exec(QStringLiteral("update shou set ") + sets.join(u',') + QStringLiteral(" where id=:id"),
                                            params);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单保存失败！\n") + e.message());
        return false;
    }
    return true;
}

void TForm27::BitBtn1Click()
{
    WaybillSlice* f = waybillSlice();
    ParcelRequest base;
    if (!readShops(base) || !takeThermalTemplate(base) || accountSwitched(base))
        return;
    qint64 headId = 0;
    vt::db::Dataset head(&f->ADOConnection2);
    if (!openHeadOrder(head, headId))
        return;
    int count = 0;
    if (!storeParcelCount(headId, count))
        return;
    const int listRow = f->MemTableEh1->rowOfId(headId);

    base.headRowId = headId;
    base.route = f->WaybillApiKind;
    base.several = count >= 2;
    const QString courier = f->SelectedCourierCaption();
    QString numbers;
    for (int i = 1; i <= (base.several ? count : 1); ++i) {
        ParcelRequest request = base;
        request.parcel = i;
        const ParcelResult r = numbers_.FetchParcelNumber(request);
        if (r.kind != ParcelResult::Number) {
            f->WaybillFailed = 1;
            showInList(head, listRow);
            parcelFailed(r, head);
            return;
        }
        numbers = i == 1 ? r.number : numbers + u' ' + r.number;
        if (!storeParcelNumbers(headId, numbers, courier, r)) {
            showInList(head, listRow);
            return;
        }
        f->WaybillFailed = 0;
    }
    showInList(head, listRow);
    close();
}

void TForm27::modifyOrder()
{
    if (QAction* a = waybillSlice()->MenuItem3)
        a->trigger();
}

void TForm27::N30Click()
{
    WaybillSlice* f = waybillSlice();
    if (!Form27)
        return;
    // The grid keeps only its own columns: the list row's 重量 is read from its order row.
    const int rec = f->GridRecNo();
    QString count;
    if (rec > 0) {
        try {
            count = f->ADOConnection2.scalar(QStringLiteral("select 重量 from shou where id=:id"),
                                             {{QStringLiteral(":id"), f->MemTableEh1->rowId(rec - 1)}})
                        .toString();
        } catch (const vt::db::DbError&) {
            // an unreadable count leaves the field empty for the user to fill
        }
    }
    Form27->Edit1->setText(count);
    Form27->show();
    Form27->raise();
}

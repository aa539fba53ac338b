#include "editing/TForm7.h"

#include "app/TForm1.h"
#include "editing/OrderEdit.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"

#include <QAction>
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TForm7* Form7 = nullptr;

namespace {

QLineEdit* field(bool editable)
{
    auto* e = new QLineEdit;
    e->setReadOnly(!editable);
    return e;
}

QString historyPath()
{
    return Form1->ADOConnection1.isOpen() ? Form1->ADOConnection1.path()
                                          : Form1->ProgramFolder + QStringLiteral("backup.dba");
}

} // namespace

TForm7::TForm7(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("订单详情"));
    setStyleSheet(QStringLiteral("TForm7 { background: #ffffff; border: 1px solid #3a78c3; }"
                                 "QLabel#Title { background: #3a78c3; color: white; font-weight: bold; padding: 6px; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    auto* titleBar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("订单详情"));
    title->setObjectName(QStringLiteral("Title"));
    SpeedButton3 = new QToolButton;
    SpeedButton3->setText(QStringLiteral("×"));
    titleBar->addWidget(title, 1);
    titleBar->addWidget(SpeedButton3);
    outer->addLayout(titleBar);

    auto* body = new QGridLayout;
    body->setContentsMargins(10, 6, 10, 10);
    outer->addLayout(body, 1);

    auto* order = new QGroupBox(QStringLiteral("订单信息"));
    auto* og = new QGridLayout(order);
    Edit1 = field(false);
    Edit2 = field(false);
    Edit3 = field(false);
    Edit12 = field(false);
    Edit4 = field(false);
    Edit10 = field(false);
    for (QLineEdit* e : {Edit2, Edit3, Edit12, Edit10})
        e->setEnabled(false);
    const std::pair<const char*, QLineEdit*> orderFields[] = {
        {"订单编号", Edit1}, {"创建时间", Edit2}, {"付款时间", Edit3}, {"退款状态", Edit12}, {"买家ID", Edit4}, {"买家留言", Edit10}};
    int r = 0;
    for (const auto& [caption, e] : orderFields) {
        og->addWidget(new QLabel(QString::fromUtf8(caption)), r / 2, (r % 2) * 2);
        og->addWidget(e, r / 2, (r % 2) * 2 + 1);
        ++r;
    }
    CheckBox1 = new QCheckBox(QStringLiteral("检查旺旺在线状态"));
    og->addWidget(CheckBox1, 3, 0, 1, 2);
    body->addWidget(order, 0, 0, 1, 2);

    auto* recv = new QGroupBox(QStringLiteral("收件人信息"));
    auto* rg = new QGridLayout(recv);
    Edit5 = field(true);
    Edit13 = field(true);
    Edit14 = field(true);
    Edit6 = field(true);
    Edit7 = field(true);
    Edit8 = field(true);
    Edit11 = field(true);
    Edit9 = field(true);
    const std::pair<const char*, QLineEdit*> recvFields[] = {
        {"收件人", Edit5}, {"手机", Edit13}, {"固话", Edit14}, {"省份", Edit6},
        {"城市", Edit7}, {"区县", Edit8}, {"街道乡镇", Edit11}};
    r = 0;
    for (const auto& [caption, e] : recvFields) {
        rg->addWidget(new QLabel(QString::fromUtf8(caption)), r / 2, (r % 2) * 2);
        rg->addWidget(e, r / 2, (r % 2) * 2 + 1);
        ++r;
    }
    rg->addWidget(new QLabel(QStringLiteral("详细地址")), 4, 0);
    rg->addWidget(Edit9, 4, 1, 1, 2);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setText(QStringLiteral("确认修改"));
    rg->addWidget(SpeedButton1, 4, 3);
    body->addWidget(recv, 1, 0, 1, 2);

    auto* memo = new QGroupBox(QStringLiteral("卖家备注"));
    auto* mg = new QGridLayout(memo);
    ComboBox1 = new QComboBox;
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("买家网点自取"), QStringLiteral("指定快递"), QStringLiteral("须本人签收"),
                         QStringLiteral("修改收货地址"), QStringLiteral("修改属性"), QStringLiteral("赠品"), QStringLiteral("发票")});
    mg->addWidget(ComboBox1, 0, 0, 1, 6);
    mg->addWidget(new QLabel(QStringLiteral("订单旗帜")), 1, 0);
    const char* colours[] = {"#e53935", "#fb8c00", "#43a047", "#1e88e5", "#8e24aa"};
    for (int k = 0; k < 5; ++k) {
        Flags[k] = new QToolButton;
        Flags[k]->setObjectName(QStringLiteral("Image%1").arg(k + 4));
        Flags[k]->setText(QStringLiteral("⚑"));
        Flags[k]->setProperty("colour", QString::fromLatin1(colours[k]));
        mg->addWidget(Flags[k], 1, k + 1);
        connect(Flags[k], &QToolButton::clicked, this, [this, k] { FlagClick(k + 1); });
    }
    SpeedButton2 = new QToolButton;
    SpeedButton2->setText(QStringLiteral("确认修改"));
    mg->addWidget(SpeedButton2, 2, 5);
    body->addWidget(memo, 2, 0);

    auto* reach = new QGroupBox(QStringLiteral("可达快递"));
    auto* ag = new QGridLayout(reach);
    Memo1 = new QPlainTextEdit;
    Memo2 = new QPlainTextEdit;
    for (QPlainTextEdit* m : {Memo1, Memo2}) {
        m->setReadOnly(true);
        m->setMaximumHeight(60);
    }
    ag->addWidget(new QLabel(QStringLiteral("常用")), 0, 0);
    ag->addWidget(Memo1, 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("其它")), 1, 0);
    ag->addWidget(Memo2, 1, 1);
    auto* note = new QLabel(QStringLiteral("注：软件根据淘宝统一平台给出的数据做出的到达范围的判断不是100%准确，乡镇范围请查看快递官网最新数据"));
    note->setWordWrap(true);
    ag->addWidget(note, 2, 0, 1, 2);
    body->addWidget(reach, 2, 1);

    auto* goods = new QGroupBox(QStringLiteral("商品信息"));
    auto* gl = new QVBoxLayout(goods);
    Goods = new QPlainTextEdit;
    Goods->setReadOnly(true);
    Goods->setMaximumHeight(70);
    gl->addWidget(Goods);
    body->addWidget(goods, 3, 0, 1, 2);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, &QWidget::hide);
    resize(vt::ui::scaled(790), vt::ui::scaled(480));
    ShowFlags();
}

void TForm7::ShowFlags()
{
    for (int k = 0; k < 5; ++k)
        Flags[k]->setStyleSheet(QStringLiteral("QToolButton { font-size: 16px; color: %1; }")
                                    .arg(Flag == k + 1 ? Flags[k]->property("colour").toString() : QStringLiteral("#c8c8c8")));
}

void TForm7::FlagClick(int k)
{
    Flag = Flag == k ? 0 : k;
    ShowFlags();
}

void TForm7::Fill(const vt::db::Dataset& list, int recNo)
{
    auto text = [&](const char* column) { return list.valueAt(recNo, list.fieldIndex(QString::fromUtf8(column))).toString(); };
    ShownRowId = list.valueAt(recNo, list.fieldIndex(QStringLiteral("id"))).toLongLong();
    Edit1->setText(text("订单号"));
    Edit2->setText(text("creatime"));
    Edit3->setText(text("paytime"));
    Edit12->setText(text("退款"));
    Edit4->setText(text("昵称"));
    Edit10->setText(text("买家留言"));
    Edit5->setText(text("姓名"));
    Edit13->setText(text("手机"));
    Edit14->setText(text("固话"));
    Edit6->setText(text("省"));
    Edit7->setText(text("城市"));
    Edit8->setText(text("区"));
    Edit11->setText(text("town"));
    Edit9->setText(vt::editing::detailWithoutTown(text("详细地址"), text("town")));
    ComboBox1->setEditText(text("卖家备注"));
    Flag = std::clamp(text("旗帜").toInt(), 0, 5);
    ShowFlags();
    Goods->setPlainText(text("内件信息") == QStringLiteral("-") ? text("品名") + u' ' + text("规格") : text("内件信息"));
}

void TForm7::SpeedButton1Click()
{
    if (!Form1->odedit() || ShownRowId == 0)
        return;
    Edit9->setText(vt::editing::stripLeadingRegion(Edit9->text(), {Edit6->text(), Edit7->text(), Edit8->text(), Edit11->text()}));
    vt::editing::Receiver r{Edit5->text(), Edit13->text(), Edit14->text(), Edit6->text(),
                            Edit7->text(), Edit8->text(), Edit11->text(), Edit9->text()};
    try {
        vt::editing::saveReceiver(Form1->ADOConnection2, historyPath(), ShownRowId, r);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    // The waybill service gets the new receiver of a number issued on a thermal template.
    try {
        vt::db::Dataset row(&Form1->ADOConnection2);
        row.setSql(QStringLiteral("select r.[group] as g from shou s inner join report r on r.name=s.快递 "
                                  "where s.id=:id and s.快递单号<>''"));
        row.setParam(QStringLiteral(":id"), ShownRowId);
        row.open();
        if (!row.isEmpty() && row.asString(QStringLiteral("g")) == QStringLiteral("热敏")) {
            if (Form1->WaybillUpdate)
                Form1->WaybillUpdate();
            else if (QAction* a = Form1->OrderMenuAction(QStringLiteral("N12")))
                a->trigger();
        }
    } catch (const vt::db::DbError&) {
    }
    Form1->RefreshShownRow(ShownRowId);
}

void TForm7::SpeedButton2Click()
{
    if (!Form1->odedit() || ShownRowId == 0)
        return;
    try {
        vt::editing::saveFlagMemo(Form1->ADOConnection2, historyPath(), ShownRowId, Flag, ComboBox1->currentText());
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    Form1->RefreshShownRow(ShownRowId);
}

/*
 * Builds a small frameless chooser and passes the picked waybill number on to the print dialog
 * Form5. Fill loads the list, while TakeOrder copies the order keys and ticked count out of Form5
 * and reads the order from the database. On 确认 the stored order is compared with that reading, the
 * copied values are written back into Form5, and Form5 is run modally. TakeOrder therefore has to
 * come after Form5's keys are set and before 确认.
 */
#include "printing/TForm28.h"
#include "printing/PrintingSlice.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "printing/TForm5.h"
#include "platform/ui/WindowFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TForm28* Form28 = nullptr;

TForm28::TForm28(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form28"));
    setWindowTitle(QStringLiteral("一单多包"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("TForm28 { background: #ffffff; border: 1px solid #5b8fd1; }"));
    auto* title = new QWidget;
    title->setObjectName(QStringLiteral("title"));
    title->setAttribute(Qt::WA_StyledBackground, true);
    title->setStyleSheet(QStringLiteral("#title { background: #3c7fd6; } QLabel { color: white; font-weight: bold; }"));
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(vt::ui::scaled(8), vt::ui::scaled(4), vt::ui::scaled(4), vt::ui::scaled(4));
    titleRow->addWidget(new QLabel(QStringLiteral("一单多包")));
    titleRow->addStretch(1);
    SpeedButton4 = new QToolButton;
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setText(QStringLiteral("×"));
    SpeedButton4->setAutoRaise(true);
    titleRow->addWidget(SpeedButton4);

    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // A number typed by hand is used as it stands but never joins the list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    BitBtn2 = new QPushButton(QStringLiteral("确认"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("取消"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));

    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(new QLabel(QStringLiteral("快递单号：")));
    numberRow->addWidget(ComboBox1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(vt::ui::scaled(14), vt::ui::scaled(10), vt::ui::scaled(14), vt::ui::scaled(12));
    body->addWidget(new QLabel(QStringLiteral("本单为一单多包，可指定打印单号")));
    body->addLayout(numberRow);
    body->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    // One pixel on each side keeps the style sheet's border from being covered by the title and
    // body.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(title);
    outer->addLayout(body);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    // Enter in 快递单号 confirms the number shown there, as 确认 does.
    connect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // BitBtn2Click hides the window first, so a further Enter arriving after that does not
        // start a second print.
        if (isVisible())
            BitBtn2->click();
    });
    vt::ui::pressOnEscape(this, SpeedButton4);
}

TForm28::~TForm28()
{
    if (Form28 == this)
        Form28 = nullptr;
}

// Splitting skips empty parts, so doubled blanks add no empty entry: " A1  A2 " gives 全部, A1, A2.
// An empty text leaves 全部 alone.
void TForm28::Fill(const QString& numbers)
{
    ComboBox1->clear();
    ComboBox1->addItem(QStringLiteral("全部"));
    ComboBox1->addItems(numbers.trimmed().split(u' ', Qt::SkipEmptyParts));
    ComboBox1->setCurrentIndex(0);
}

void TForm28::TakeOrder(const TForm5& printDialog)
{
    // Cleared before the read, so a failed read leaves no earlier order behind; BitBtn2Click then
    // finds it empty and only hides the window.
    target_.clear();
    gridOrderId_ = printDialog.OpenedGridOrderId;
    tickedOrderCount_ = printDialog.TickedOrderCount;
    try {
        target_ = vt::orderlist::OrderTargets::ofIds(printingSlice()->ADOConnection2, {printDialog.OpenedQueryOrderId},
                                                     {QStringLiteral("快递单号")});
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
    }
}

void TForm28::BitBtn2Click()
{
    hide();
    if (!Form5 || target_.isEmpty())
        return;
    // Another print pressed meanwhile left the dialog on its own orders: it is put back on this
    // chooser's order, which must still hold the numbers listed here.
    QString changed;
    try {
        changed = target_.checkAll(printingSlice()->ADOConnection2);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
        return;
    }
    if (!changed.isEmpty()) {
        vt::ui::showMessage(changed);
        return;
    }
    // All three values go back together, because Form5 finds its order again from both keys and
    // the ticked count when it prints.
    Form5->TickedOrderCount = tickedOrderCount_;
    Form5->OpenedGridOrderId = gridOrderId_;
    Form5->OpenedQueryOrderId = target_.firstId();
    const QString text = ComboBox1->currentText();
    // "nall" stands for every number of the order; Form5's cloud print replaces it with the stored
    // 快递单号. Any other text is passed on unchanged as the one number to print.
    Form5->ChosenWaybillNumber = text == QStringLiteral("全部") ? QStringLiteral("nall") : text;
    vt::ui::execModal(Form5);
}

// Closes without touching Form5, so its order and chosen number stay as they were.
void TForm28::BitBtn3Click() { close(); }

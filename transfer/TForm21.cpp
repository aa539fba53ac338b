/*
 * Lets the user pair spreadsheet headers with order columns and starts an import worker from the
 * result. LoadSheet guesses the pairs; the buttons and lists then edit them one header at a time.
 * Position ties everything together: entry i of ComboBox1, ListBox1 and ListBox2 belongs to column
 * i of the sheet, and entry i of ComboBox2 to entry i of ComboBox3. SpeedButton3Click reads the
 * hidden ListBox2, not the visible texts, and passes it with the kept sheet to the worker owned by
 * Form18.
 */
#include "transfer/TForm21.h"

#include "orderlist/TForm14.h"
#include "transfer/ColumnGuess.h"
#include "transfer/TForm18.h"
#include "transfer/TMyThread.h"
#include "platform/ui/WindowFit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TForm21* Form21 = nullptr;

TForm21::TForm21(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("订单导入"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("如有必要请调整对应关系："), this));
    auto* pair = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(this);
    ComboBox3 = new QComboBox(this);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->hide();
    ComboBox2->addItems(vt::transfer::mappingDisplayNames());
    ComboBox3->addItems(vt::transfer::mappingColumns());
    // Starts with no name chosen; SpeedButton1Click ignores an empty name, so pressing it now
    // cannot overwrite a guessed pair.
    ComboBox2->setCurrentIndex(-1);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("√"));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setText(QStringLiteral("×"));
    pair->addWidget(ComboBox1);
    pair->addWidget(new QLabel(QStringLiteral("=>"), this));
    pair->addWidget(ComboBox2);
    pair->addWidget(SpeedButton1);
    pair->addWidget(SpeedButton2);
    top->addLayout(pair);
    auto* body = new QHBoxLayout;
    ListBox1 = new QListWidget(this);
    ListBox2 = new QListWidget(this);
    ListBox2->hide();
    body->addWidget(ListBox1, 1);
    auto* buttons = new QVBoxLayout;
    SpeedButton3 = new QPushButton(QStringLiteral("确定"), this);
    SpeedButton6 = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(SpeedButton3);
    buttons->addWidget(SpeedButton6);
    buttons->addStretch();
    body->addLayout(buttons);
    top->addLayout(body);
    resize(587, 508);

    // The activated signal fires for the user's own choices, even of the entry already shown, and
    // not for setCurrentIndex.
    connect(ComboBox2, qOverload<int>(&QComboBox::activated), this, [this] { ComboBox2CloseUp(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton6, &QPushButton::clicked, this, &QDialog::close);
    vt::ui::pressOnEscape(this, SpeedButton6);
}

TForm21::~TForm21()
{
    if (Form21 == this)
        Form21 = nullptr;
}

void TForm21::LoadSheet(const vt::transfer::SheetRows& rows)
{
    Sheet = rows;
    const QStringList header = vt::transfer::rowTexts(rows.value(0));
    const vt::transfer::ColumnGuess g = vt::transfer::guessColumns(header);
    ComboBox1->clear();
    ListBox1->clear();
    ListBox2->clear();
    for (qsizetype i = 0; i < g.columns.size(); ++i) {
        // Should the guess hold more columns than the header has titles, value(i) gives an empty
        // title; lines and columns are indexed directly and must be equally long.
        ComboBox1->addItem(header.value(i));
        ListBox1->addItem(g.lines[i]);
        ListBox2->addItem(g.columns[i]);
    }
    HeaderColumnCount = int(g.columns.size());
    if (Form18)
        Form18->ImportChannel = g.channel;
    ComboBox1->setCurrentIndex(HeaderColumnCount > 0 ? 0 : -1);
}

void TForm21::ComboBox2CloseUp()
{
    if (ComboBox2->currentText().isEmpty())
        return;
    // ComboBox3 has to follow first, because SpeedButton1Click stores its text as the column.
    ComboBox3->setCurrentIndex(ComboBox2->currentIndex());
    SpeedButton1Click();
}

void TForm21::SpeedButton1Click()
{
    const int i = ComboBox1->currentIndex();
    if (i < 0 || i >= ListBox1->count() || ComboBox2->currentText().isEmpty())
        return;
    ListBox1->item(i)->setText(ComboBox1->currentText() + QStringLiteral(" => ") + ComboBox2->currentText());
    ListBox2->item(i)->setText(ComboBox3->currentText());
}

void TForm21::SpeedButton2Click()
{
    const int i = ComboBox1->currentIndex();
    if (i < 0 || i >= ListBox1->count())
        return;
    ListBox1->item(i)->setText(ComboBox1->currentText() + QStringLiteral(" =>"));
    // An empty text keeps the row, so later columns do not shift: with A, B, C and B unpaired, the
    // worker gets A, an empty string and C.
    ListBox2->item(i)->setText(QString());
}

void TForm21::ListBox1Click()
{
    const int i = ListBox1->currentRow();
    // Makes the clicked row the one that the pair and unpair buttons change, as both take their
    // row from ComboBox1.
    ComboBox1->setCurrentIndex(i);
    ListBox2->setCurrentRow(i);
}

void TForm21::SpeedButton3Click()
{
    // Resetting ImportWorker below destroys the previous worker, so nothing happens while an
    // import is running.
    if (!Form18 || Form18->ImportRunning())
        return;
    QStringList columns;
    for (int i = 0; i < ListBox2->count(); ++i)
        columns << ListBox2->item(i)->text();
    if (Form14) {
        Form14->setWindowTitle(QString());
        Form14->show();
    }
    Form18->CountPrefix = QStringLiteral("已导入订单数量：");
    Form18->ImportWorker.reset(new TMyThread(true, Form18->CountPrefix, Form14 ? Form14->Label1 : nullptr));
    ImportSnapshot& s = Form18->ImportWorker->Snapshot;
    s.mode = 1;
    s.mapped = true;
    s.sheet = Sheet;
    s.columns = columns;
    s.importChannel = Form18->ImportChannel;
    // Resume comes last: the snapshot has to be complete before the worker starts on it.
    Form18->ImportWorker->Resume();
    Form18->hide();
    hide();
}

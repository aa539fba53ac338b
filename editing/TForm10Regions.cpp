// The region pickers of the order-entry window: the province panel and the city and district
// lists from the region table.
#include "editing/TForm10.h"

#include "editing/EditingSlice.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "platform/text/Municipality.h"
#include "platform/ui/ProvincePanel.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowFit.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QSignalBlocker>
#include <QToolButton>

using vt::ui::scaled;

namespace {

// The province panel's label names by the caption of their province.
const QHash<QString, QString>& provinceLabelNames()
{
    // Built on the first call and shared from then on. The keys are the short captions, without 省
    // or 市, and have to match the captions the panel is filled with; the values are the names
    // ProvinceLabel looks buttons up by.
    static const QHash<QString, QString> names = {
        {QStringLiteral("安徽"), QStringLiteral("Label44")}, {QStringLiteral("北京"), QStringLiteral("Label45")},
        {QStringLiteral("重庆"), QStringLiteral("Label46")}, {QStringLiteral("福建"), QStringLiteral("Label49")},
        {QStringLiteral("广东"), QStringLiteral("Label37")}, {QStringLiteral("广西"), QStringLiteral("Label38")},
        {QStringLiteral("贵州"), QStringLiteral("Label39")}, {QStringLiteral("甘肃"), QStringLiteral("Label65")},
        {QStringLiteral("黑龙江"), QStringLiteral("Label22")}, {QStringLiteral("河北"), QStringLiteral("Label25")},
        {QStringLiteral("河南"), QStringLiteral("Label26")}, {QStringLiteral("湖北"), QStringLiteral("Label27")},
        {QStringLiteral("湖南"), QStringLiteral("Label28")}, {QStringLiteral("海南"), QStringLiteral("Label29")},
        {QStringLiteral("吉林"), QStringLiteral("Label41")}, {QStringLiteral("江苏"), QStringLiteral("Label51")},
        {QStringLiteral("江西"), QStringLiteral("Label42")}, {QStringLiteral("辽宁"), QStringLiteral("Label58")},
        {QStringLiteral("内蒙古"), QStringLiteral("Label47")}, {QStringLiteral("宁夏"), QStringLiteral("Label48")},
        {QStringLiteral("上海"), QStringLiteral("Label31")}, {QStringLiteral("山东"), QStringLiteral("Label34")},
        {QStringLiteral("山西"), QStringLiteral("Label32")}, {QStringLiteral("陕西"), QStringLiteral("Label33")},
        {QStringLiteral("四川"), QStringLiteral("Label35")}, {QStringLiteral("青海"), QStringLiteral("Label53")},
        {QStringLiteral("天津"), QStringLiteral("Label50")}, {QStringLiteral("新疆"), QStringLiteral("Label54")},
        {QStringLiteral("西藏"), QStringLiteral("Label55")}, {QStringLiteral("云南"), QStringLiteral("Label57")},
        {QStringLiteral("浙江"), QStringLiteral("Label56")}, {QStringLiteral("香港"), QStringLiteral("Label66")},
        {QStringLiteral("澳门"), QStringLiteral("Label67")}, {QStringLiteral("台湾"), QStringLiteral("Label68")},
    };
    return names;
}
} // namespace

void TForm10::BuildProvincePanel()
{
    Panel8 = new QFrame(this);
    Panel8->setObjectName(QStringLiteral("Panel8"));
    Panel8->setFixedSize(scaled(393), scaled(177));
    Panel8->setAutoFillBackground(true);
    Panel8->setStyleSheet(QStringLiteral("QFrame#Panel8{background:#e8e8e8;border:1px solid #999}"));
    // Lets the panel itself hold the keyboard focus that ComboBox1CloseUp gives it.
    Panel8->setFocusPolicy(Qt::StrongFocus);
    auto* g = new QGridLayout(Panel8);
    g->setContentsMargins(6, 6, 6, 6);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    // The province text is copied into each handler, because the list being walked is a temporary
    // that is gone after the loop while the buttons live on.
    for (const vt::ui::ProvinceButton& b : vt::ui::fillProvincePanel(g, provinceLabelNames())) {
        ProvinceLabels.insert(b.name, b.button);
        connect(b.button, &QToolButton::clicked, this, [this, text = b.province.text] { ProvincePicked(text); });
    }
    SpeedButton25 = new QToolButton;
    SpeedButton25->setText(QStringLiteral("×"));
    // Pressing × must not pull the focus off the panel before its click is handled.
    SpeedButton25->setFocusPolicy(Qt::NoFocus);
    g->addWidget(SpeedButton25, 0, 7, Qt::AlignRight | Qt::AlignTop);
    connect(SpeedButton25, &QToolButton::clicked, this, [this] { SpeedButton25Click(); });
    Panel8->installEventFilter(this);
    Panel8->hide();
    // Esc while the panel shows closes the panel alone.
    vt::ui::pressOnEscapeWhileShown(Panel8, SpeedButton25);
}

void TForm10::SpeedButton25Click()
{
    // Closing without a pick goes through the same exit step as a pick; Panel8Exit finds the
    // province unchanged and leaves city and district alone.
    Panel8->hide();
    Panel8Exit();
}

QToolButton* TForm10::ProvinceLabel(const QString& name) const
{
    // An unknown name gives a null pointer, so callers have to test the result.
    return ProvinceLabels.value(name);
}

void TForm10::ComboBox1DropDown()
{
    // The value Panel8Exit compares with to tell whether the province really changed.
    ProvinceBeforePick = ComboBox1->currentText();
}

void TForm10::ComboBox1CloseUp()
{
    // The panel opens as the combo box's own list closes and takes over the choice. It is a child
    // of the window, so the position is relative to the window, and raise puts it above the
    // sibling controls.
    Panel8->move(scaled(5), scaled(125));
    Panel8->show();
    Panel8->raise();
    Panel8->setFocus();
}

// A province button pressed, the one handler of all of them: the province text, for the
// municipalities the city text too; the panel closes.
void TForm10::ProvincePicked(const QString& province)
{
    // A municipality is its own city: picking 北京 puts 北京 in both boxes. The city survives the exit
    // step because ComboBox1Change spares it for municipalities.
    ComboBox1->setEditText(province);
    if (vt::text::isMunicipality(province))
        ComboBox2->setEditText(province);
    Panel8->hide();
    Panel8Exit();
}

void TForm10::Panel8Exit()
{
    if (ComboBox1->currentText() == ProvinceBeforePick)
        return;
    // Brought up to date before the handler runs, so a second exit after the same pick finds no
    // difference and does nothing.
    ProvinceBeforePick = ComboBox1->currentText();
    ComboBox1Change();
}

void TForm10::ComboBox1Change()
{
    EntryChanged = 1;
    // For a municipality the city text stays, since it repeats the province. For any other
    // province the old city cannot be kept, and the district goes in both cases.
    if (!vt::text::isMunicipality(ComboBox1->currentText()))
        ComboBox2->setEditText(QString());
    ComboBox3->setEditText(QString());
    // Empty lists are what make the next drop-down query again for the new province.
    ClearRegionList(ComboBox2);
    ClearRegionList(ComboBox3);
}

void TForm10::ComboBox2Change()
{
    EntryChanged = 1;
    // A district belongs to its city, so both its text and its list go when the city changes.
    ComboBox3->setEditText(QString());
    ClearRegionList(ComboBox3);
}

void TForm10::ComboBox3Change()
{
    EntryChanged = 1;
}

void TForm10::ClearRegionList(QComboBox* box)
{
    // Only the list goes; the typed text stays.
    const QString text = box->currentText();
    // Clearing and restoring the text would otherwise signal changes; for the city box that would
    // run ComboBox2Change and blank the district. The block lasts until the method returns.
    const QSignalBlocker quiet(box);
    box->clear();
    box->setEditText(text);
}

// Fills a list when it is first opened and keeps what the user typed. The query must name its
// parameter :k and give the display text in its first column.
void TForm10::FillRegionList(QComboBox* box, const QString& sql, const QString& key)
{
    // Entries already present still fit the parent, because the change handlers empty the list
    // whenever province or city changes.
    if (box->count() > 0)
        return;
    QStringList names;
    try {
        vt::db::Statement q(*Db(), sql);
        q.bind(":k", key);
        while (q.next())
            if (const QString n = q.asString(0); !n.isEmpty())
                names << n;
    } catch (const vt::db::DbError& e) {
        // Returning before the box is touched leaves the list empty, so opening it again repeats
        // the query.
        vt::ui::showError(e.message());
        return;
    }
    const QString text = box->currentText();
    const QSignalBlocker quiet(box);
    box->addItems(names);
    // Adding to an empty box selects its first entry. The index is therefore set to the entry
    // matching the typed text, or to -1 for none, and the text is then restored, as -1 would blank
    // it.
    box->setCurrentIndex(names.indexOf(text));
    box->setEditText(text);
}

void TForm10::ComboBox2DropDown()
{
    // The table repeats a city for each of its districts; grouping lists it once.
    FillRegionList(ComboBox2, QStringLiteral("select 城市 from code where 省份=:k group by 城市"), ComboBox1->currentText());
}

void TForm10::ComboBox3DropDown()
{
    // Looked up by city name alone; the province takes no part.
    FillRegionList(ComboBox3, QStringLiteral("select 地区 from code where 城市=:k order by 代码"), ComboBox2->currentText());
}

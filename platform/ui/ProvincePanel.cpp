/*
 * Builds a province picker's grid from a fixed table, filtered by the caption-to-name map the
 * caller passes in. Each table row is first reduced to the provinces that map names; a row with
 * some left gets its letters in column 0 and its buttons from column 1. No press is connected
 * here: the returned list gives the caller each button with its name and province to do that.
 */
#include "platform/ui/ProvincePanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace vt::ui {

namespace {

struct ProvinceRow {
    const char* letters;
    QList<QPair<const char*, const char*>> provinces; // caption, text written
};

const QList<ProvinceRow>& provinceRows()
{
    static const QList<ProvinceRow> rows = {
        {"A B C F", {{"安徽", "安徽省"}, {"北京", "北京市"}, {"重庆", "重庆市"}, {"福建", "福建省"}}},
        {"G", {{"广东", "广东省"}, {"广西", "广西壮族自治区"}, {"贵州", "贵州省"}, {"甘肃", "甘肃省"}}},
        {"H", {{"黑龙江", "黑龙江省"}, {"河北", "河北省"}, {"河南", "河南省"}, {"湖北", "湖北省"}, {"湖南", "湖南省"},
               {"海南", "海南省"}}},
        {"J L N", {{"吉林", "吉林省"}, {"江苏", "江苏省"}, {"江西", "江西省"}, {"辽宁", "辽宁省"},
                   {"内蒙古", "内蒙古自治区"}, {"宁夏", "宁夏回族自治区"}}},
        {"S Q", {{"上海", "上海市"}, {"山东", "山东省"}, {"山西", "山西省"}, {"陕西", "陕西省"}, {"四川", "四川省"},
                 {"青海", "青海省"}}},
        {"T X Y Z", {{"天津", "天津市"}, {"新疆", "新疆维吾尔自治区"}, {"西藏", "西藏自治区"}, {"云南", "云南省"},
                     {"浙江", "浙江省"}}},
        {"", {{"香港", "香港"}, {"澳门", "澳门"}, {"台湾", "台湾"}}},
    };
    return rows;
}

} // namespace

QList<ProvinceButton> fillProvincePanel(QGridLayout* grid, const QHash<QString, QString>& labels)
{
    // Counts only the rows placed, so a skipped one leaves no gap in the grid.
    QList<ProvinceButton> out;
    int r = 0;
    for (const ProvinceRow& row : provinceRows()) {
        QList<QPair<QString, Province>> named; // the window's label name, its province
        // A caption that is missing from labels, or mapped to an empty name, gets no button.
        for (const auto& [caption, text] : row.provinces)
            if (const QString name = labels.value(QString::fromUtf8(caption)); !name.isEmpty())
                named.append({name, {QString::fromUtf8(caption), QString::fromUtf8(text)}});
        if (named.isEmpty())
            continue;
        auto* head = new QLabel(QString::fromUtf8(row.letters));
        head->setStyleSheet(QStringLiteral("color:#c00;font-weight:bold"));
        grid->addWidget(head, r, 0);
        for (int c = 0; c < named.size(); ++c) {
            auto* b = new QToolButton;
            b->setText(named[c].second.caption);
            b->setObjectName(named[c].first);
            b->setAutoRaise(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setFocusPolicy(Qt::NoFocus);
            // Columns follow the filtered list: if only 河北 and 湖南 are named in the H row, they
            // take columns 1 and 2.
            grid->addWidget(b, r, c + 1);
            out.append({b, named[c].first, named[c].second});
        }
        ++r;
    }
    return out;
}

} // namespace vt::ui

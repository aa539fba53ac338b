/*
 * Looks up and edits template rows by id on top of a list that is addressed by 1-based row number.
 * Reads and writes by id go through positionOf, a linear scan in which 0 means not found. Cursor
 * moves go to the list, and current_ takes its new key in afterScroll, so setCurrentId never
 * assigns it directly.
 */
#include "printing/TemplateCatalog.h"

namespace vt::printing {

namespace {
const QString kId = QStringLiteral("id");
}

TemplateCatalog::TemplateCatalog(QObject* parent)
    : QObject(parent), list_(new TemplateList(*this, this))
{
    list_->setObjectName(QStringLiteral("MemTableEh1"));
    // A reset that leaves the list inactive is not announced as replaced rows.
    connect(list_, &QAbstractItemModel::modelReset, this, [this] {
        if (list_->active())
            emit rowsReplaced();
    });
}

TemplateCatalog::~TemplateCatalog() = default;

void TemplateCatalog::open(vt::db::Connection* c, const QString& sql) { list_->open(c, sql); }
void TemplateCatalog::close()
{
    list_->close();
    current_.clear();
}

void TemplateCatalog::reload()
{
    // Key and position are taken before the list reloads, because afterScroll can overwrite
    // current_. If the key is gone, the old position is capped: row 5 with 4 rows left gives row
    // 4.
    const QString id = currentId();
    const int position = list_->recNo();
    list_->reload();
    if (!setCurrentId(id))
        list_->moveTo(qMin(position, count()));
}

QString TemplateCatalog::idAt(int recNo) const { return list_->valueAt(recNo, kId).toString(); }

QStringList TemplateCatalog::ids() const
{
    QStringList l;
    for (int r = 1; r <= count(); ++r)
        l << idAt(r);
    return l;
}

int TemplateCatalog::positionOf(const QString& id) const
{
    if (id.isEmpty())
        return 0;
    for (int r = 1; r <= count(); ++r)
        if (idAt(r) == id)
            return r;
    return 0;
}

QString TemplateCatalog::idWhere(const QString& field, const QVariant& value, const QString& field2,
                                 const QVariant& value2) const
{
    // Values are compared as text, so the number 7 matches "7" and a null value matches an empty
    // field.
    for (int r = 1; r <= count(); ++r)
        if (list_->valueAt(r, field).toString() == value.toString()
            && (field2.isEmpty() || list_->valueAt(r, field2).toString() == value2.toString()))
            return idAt(r);
    return QString();
}

QVariant TemplateCatalog::value(const QString& id, const QString& field) const
{
    const int r = positionOf(id);
    return r > 0 ? list_->valueAt(r, field) : QVariant();
}

void TemplateCatalog::setValue(const QString& id, const QString& field, const QVariant& v)
{
    if (const int r = positionOf(id))
        list_->setValueAt(r, field, v);
}

void TemplateCatalog::setStoredValue(const QString& id, const QString& field, const QVariant& v)
{
    if (const int r = positionOf(id))
        list_->setStoredValueAt(r, field, v);
}

bool TemplateCatalog::thermal(const QString& id) const
{
    // The position check keeps an unknown id from being judged by an empty group.
    return positionOf(id) > 0 && vt::store::thermalGroup(value(id, QStringLiteral("group")).toString());
}

void TemplateCatalog::afterScroll()
{
    current_ = idAt(list_->recNo());
    emit currentChanged(current_);
}

bool TemplateCatalog::setCurrentId(const QString& id)
{
    const int r = positionOf(id);
    return r > 0 && list_->moveTo(r);
}

} // namespace vt::printing

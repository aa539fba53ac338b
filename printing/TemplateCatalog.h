#pragma once
// The express-template catalogue of the main window: the templates of the groups 多打 and 热敏
// by their key (the template's id), the current template by key, and the rows with their pending
// edits that the template window's grid shows.
#include "printing/TemplateList.h"
#include "store/TemplateGroup.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vt::printing {

class TemplateCatalog : public QObject, private TemplateListEvents {
    Q_OBJECT
public:
    explicit TemplateCatalog(QObject* parent = nullptr);
    ~TemplateCatalog() override;

    // The rows and their pending edits (the template window's grid model and its cursor).
    TemplateList* list() const { return list_; }

    // Reads every template of the statement; throws vt::db::DbError.
    void open(vt::db::Connection* c, const QString& sql);
    // Drops the rows: no templates, empty values, and writes do nothing.
    void close();
    // Drops pending edits and reads the rows again. The current template stays current by its
    // key; when it has left the catalogue, the one at its former position (or the last) is.
    // Throws vt::db::DbError.
    void reload();
    bool active() const { return list_->active(); }

    int count() const { return list_->recordCount(); }
    QStringList ids() const;
    // 1-based position of the template in the catalogue (its row in the template window's grid), or 0.
    int positionOf(const QString& id) const;
    // The first template whose field holds the value (and field2 value2 when given), or "".
    QString idWhere(const QString& field, const QVariant& value, const QString& field2 = QString(),
                    const QVariant& value2 = QVariant()) const;
    QVariant value(const QString& id, const QString& field) const;
    // Changes the template's field in memory, pending until the list's updates are applied.
    void setValue(const QString& id, const QString& field, const QVariant& v);
    // Sets the template's field to a value report holds already (see TemplateList::setStoredValue).
    void setStoredValue(const QString& id, const QString& field, const QVariant& v);

    // An electronic-waybill template (group 热敏); false for a key the catalogue does not hold.
    bool thermal(const QString& id) const;

    // The current template's key; "" without templates. It is held by key: the template window's
    // grid makes the row it moves to current, nothing else moves it.
    QString currentId() const { return current_; }
    // Makes the template current; false (and the current one stays) when no template has the key.
    bool setCurrentId(const QString& id);
    QVariant currentValue(const QString& field) const { return value(currentId(), field); }
    bool currentThermal() const { return thermal(currentId()); }

signals:
    // The rows were read again (opened or reloaded).
    void rowsReplaced();
    // Another template became current, or the rows were read.
    void currentChanged(const QString& id);
    // A template's row was changed in memory.
    void rowPosted(const QString& id);

private:
    void afterScroll() override;
    void afterPost(int recNo) override { emit rowPosted(idAt(recNo)); }
    QString idAt(int recNo) const;

    TemplateList* list_;
    QString current_;
};

} // namespace vt::printing

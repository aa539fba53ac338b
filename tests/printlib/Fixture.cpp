#include "Fixture.h"
#include "platform/report/ReportTemplate.h"
#include "platform/text/IniFile.h"
#include "store/Schema.h"
#include <QFile>

namespace vt::test {

QString Printed::text(const QString& name) const
{
    const vt::report::DisplayItem* it = item(name);
    return it ? it->text : QStringLiteral("<none>");
}

const vt::report::DisplayItem* Printed::item(const QString& name) const
{
    return doc.pages.isEmpty() ? nullptr : doc.pages.first().find(name);
}

PrintFixture::PrintFixture() : queue(std::make_shared<vt::os::FakePrinterQueue>())
{
    folder.createDatabases();
    folder.copyShippedData();
    db.open(folder.file("order.dba"));
    {
        // The waybill services point at a closed loopback port unless a test starts a fake.
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", "http://127.0.0.1:9");
    }
    vt::printlib::ReportModule::setPrinterQueue(queue);
    vt::printlib::ReportModule::setPrintSink([this](const QString& printer, const vt::report::RenderedDocument& doc,
                                                    const vt::report::PaintOptions& o, int* job, QString* error) {
        printed << Printed{printer, doc, o};
        if (!sendToQueue) {
            *job = 1;
            return true;
        }
        *job = queue->submit(printer, QString(), QStringLiteral("Vantrel"), int(doc.pages.size()),
                             doc.pages.isEmpty() ? QSizeF() : doc.pages.first().size, error);
        return *job > 0;
    });
    vt::printlib::ReportModule::setWaybillFetcher(nullptr);
    vt::printlib::taskKeys(20, 0, "0", "", 0, 0);
    module()->batchDialog()->finishDelayMs = 0;
    module()->batchDialog()->cancelDelayMs = 0;
}

PrintFixture::~PrintFixture()
{
    vt::printlib::taskKeys(0, 0, "", "", 0, 0);
    vt::printlib::ReportModule::setPrintSink(nullptr);
    vt::printlib::ReportModule::setPrinterQueue(nullptr);
    db.close();
}

int PrintFixture::addWaybillTemplate(const QString& id, const QString& group, const QString& code, int sort)
{
    QFile::copy(folder.file("rept/20.rmf"), folder.file("rept/" + id + ".rmf"));
    db.exec("insert into report (name,[group],id,[index],sort,gname,code,numbo,visible) "
            "values (:name,:group,:id,-1,:sort,:name,:code,'',-1)",
            {{":name", "t_" + id}, {":group", group}, {":id", id}, {":sort", sort}, {":code", code}});
    return db.scalar("select count(*) from report where ([group]='多打' or [group]='热敏') and visible>-2 and sort<=:s",
                     {{":s", sort}})
        .toInt();
}

qint64 PrintFixture::addOrder(const QMap<QString, QVariant>& fields)
{
    QMap<QString, QVariant> f = fields;
    if (!f.contains("tid")) f["tid"] = QString("T%1").arg(qint64(db.scalar("select count(*) from shou").toInt() + 1000));
    if (!f.contains("orderno")) f["orderno"] = 1;
    if (!f.contains("ordercount")) f["ordercount"] = 1;
    if (!f.contains("姓名")) f["姓名"] = "张三";
    QStringList cols, names;
    vt::db::Params params;
    int i = 0;
    for (auto it = f.begin(); it != f.end(); ++it, ++i) {
        cols << "[" + it.key() + "]";
        names << QString(":p%1").arg(i);
        params << qMakePair(QString(":p%1").arg(i), it.value());
    }
    db.exec("insert into shou (" + cols.join(',') + ") values (" + names.join(',') + ")", params);
    return db.scalar("select max(id) from shou").toLongLong();
}

QVariant PrintFixture::field(qint64 id, const QString& column)
{
    return db.scalar("select [" + column + "] from shou where id=:id", {{":id", id}});
}

void PrintFixture::setShop(const QMap<QString, QVariant>& fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it)
        db.exec("update tuser set [" + it.key() + "]=:v", {{":v", it.value()}});
}

int PrintFixture::call(int kind, int pos, const QString& t1, const QString& t2, int dpi)
{
    return vt::printlib::taskKeys(kind, pos, t1, t2, 1, dpi);
}

} // namespace vt::test

/*
 * Sets up a temporary program folder, database and printing library for a test, and captures what
 * the library hands to its printer queue. Each PrintFixture starts the library on its own folder;
 * tests then add rows through the same connection and print through call(). The library's
 * submissions land in the recording queue, which renders the module's current report again and
 * appends it to the fixture's list before the fake queue answers. That list is shared by raw
 * pointer, so it must outlive the queue.
 */
#include "Fixture.h"
#include "platform/report/ReportTemplate.h"
#include "platform/text/IniFile.h"
#include "store/Schema.h"
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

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

int pdfPageCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("%PDF-"))
        return -1;
    // The lookahead keeps page tree nodes out of the count: "/Type /Page" matches, "/Type /Pages"
    // does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(bytes).count(page));
}

int RecordingPrinterQueue::submit(const QString& printer, const QString& pdfPath, const QString& title, int pages,
                                  const QSizeF& pageMm, QString* error)
{
    // The report is rendered from the module's state at this moment, so this must run before the
    // module moves on to another document.
    vt::printlib::ReportModule* m = vt::printlib::currentModule();
    EXPECT_NE(m, nullptr);
    if (m) {
        // A number per thread, never given twice (a system's thread id may be given again).
        static std::atomic<int> threads{0};
        // Initialised once per thread, on its first submission. The counter runs on across
        // fixtures in one process, so compare these numbers with each other, not with fixed
        // values.
        thread_local const int thread = ++threads;
        Printed p{printer, vt::report::render(m->RMReport1, m->context), m->printOptions,
                  QThread::currentThread() == QCoreApplication::instance()->thread(), thread};
        EXPECT_EQ(pdfPageCount(pdfPath), pages) << pdfPath.toStdString();
        EXPECT_EQ(int(p.doc.pages.size()), pages);
        if (!p.doc.pages.isEmpty())
            EXPECT_EQ(p.doc.pages.first().size, pageMm);
        *printed_ << p;
    }
    return FakePrinterQueue::submit(printer, pdfPath, title, pages, pageMm, error);
}

QList<vt::os::QueueJob> RecordingPrinterQueue::jobs(const QString& printer)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        askedOnGuiThread = true;
    return FakePrinterQueue::jobs(printer);
}

PrintFixture::PrintFixture() : queue(std::make_shared<RecordingPrinterQueue>(&printed))
{
    queue->autoFinish = true;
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
    // This call has to leave a current module behind, because the next lines use module()
    // unchecked. The queue is installed before it.
    vt::printlib::taskKeys(20, 0, "0", "", 0, 0);
    module()->batchDialog()->finishDelayMs = 0;
    module()->batchDialog()->cancelDelayMs = 0;
}

PrintFixture::~PrintFixture()
{
    vt::printlib::taskKeys(0, 0, "", "", 0, 0);
    // Makes the library let go of the queue before the members are destroyed, as the queue points
    // into the printed list.
    vt::printlib::ReportModule::setPrinterQueue(nullptr);
    db.close();
}

int PrintFixture::addWaybillTemplate(const QString& id, const QString& group, const QString& code, int sort)
{
    QFile::copy(folder.file("rept/20.rmf"), folder.file("rept/" + id + ".rmf"));
    db.exec("insert into report (name,[group],id,[index],sort,gname,code,numbo,visible) "
            "values (:name,:group,:id,-1,:sort,:name,:code,'',-1)",
            {{":name", "t_" + id}, {":group", group}, {":id", id}, {":sort", sort}, {":code", code}});
    // The position counts from 1 and includes the new row if its group is one of the two. Rows
    // with an equal sort count too: sort 4 after three lower rows gives 4, but 5 if another row
    // already has sort 4.
    return db.scalar("select count(*) from report where ([group]='多打' or [group]='热敏') and visible>-2 and sort<=:s",
                     {{":s", sort}})
        .toInt();
}

qint64 PrintFixture::addOrder(const QMap<QString, QVariant>& fields)
{
    QMap<QString, QVariant> f = fields;
    // With an empty table the first default is T1000, and the next order gets T1001.
    if (!f.contains("tid")) f["tid"] = QString("T%1").arg(qint64(db.scalar("select count(*) from shou").toInt() + 1000));
    if (!f.contains("orderno")) f["orderno"] = 1;
    if (!f.contains("ordercount")) f["ordercount"] = 1;
    if (!f.contains("姓名")) f["姓名"] = "张三";
    QStringList cols, names;
    vt::db::Params params;
    int i = 0;
    // Column, placeholder and value are added in the same pass, so :p0 belongs to the first
    // column. Names cannot be bound and go into the SQL as text.
    for (auto it = f.begin(); it != f.end(); ++it, ++i) {
        cols << "[" + it.key() + "]";
        names << QString(":p%1").arg(i);
        params << qMakePair(QString(":p%1").arg(i), it.value());
    }
    db.exec("insert into shou (" + cols.join(',') + ") values (" + names.join(',') + ")", params);
    // Relies on the new row having the highest id.
    return db.scalar("select max(id) from shou").toLongLong();
}

QVariant PrintFixture::field(qint64 id, const QString& column)
{
    return db.scalar("select [" + column + "] from shou where id=:id", {{":id", id}});
}

void PrintFixture::setShop(const QMap<QString, QVariant>& fields)
{
    // There is no where clause, so every row of tuser is changed, and an empty table stays empty.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        db.exec("update tuser set [" + it.key() + "]=:v", {{":v", it.value()}});
}

int PrintFixture::call(int kind, int pos, const QString& t1, const QString& t2, int dpi)
{
    const int result = vt::printlib::taskKeys(kind, pos, t1, t2, 1, dpi);
    if (module())
        module()->finishThreadPrints();
    return result;
}

} // namespace vt::test

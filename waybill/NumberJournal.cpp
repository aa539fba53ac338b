#include "waybill/NumberJournal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

namespace vt::waybill {

namespace {

QByteArray line(qint64 id, const ObtainedNumber& n)
{
    QJsonObject o{{"id", QString::number(id)}, {"number", n.number}, {"courier", n.courier}};
    if (n.sortCode) o.insert("sortCode", *n.sortCode);
    if (n.sortCodeId) o.insert("sortCodeId", *n.sortCodeId);
    if (n.hub) o.insert("hub", *n.hub);
    if (n.hubCode) o.insert("hubCode", *n.hubCode);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QString> text(const QJsonObject& o, const char* key)
{
    return o.contains(QLatin1String(key)) ? std::optional<QString>(o.value(QLatin1String(key)).toString()) : std::nullopt;
}

} // namespace

QString NumberJournal::journalPath(const QString& databasePath)
{
    // One journal per machine: in network mode several machines share the database's folder.
    return databasePath + QLatin1Char('.') + QSysInfo::machineHostName() + QStringLiteral(".numbers");
}

void NumberJournal::recover(vt::db::Connection& c)
{
    QFile f(journalPath(c.path()));
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw vt::db::DbError(QStringLiteral("单号记录无法读取。"), f.errorString());
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    {
        vt::db::Transaction t(c);
        for (const QByteArray& l : lines) {
            // A line cut short by the kill holds no whole number.
            const QJsonObject o = QJsonDocument::fromJson(l).object();
            if (o.isEmpty() || !o.contains(QLatin1String("number")))
                continue;
            vt::db::Params p{{QStringLiteral(":id"), o.value("id").toString().toLongLong()},
                             {QStringLiteral(":n"), o.value("number").toString()},
                             {QStringLiteral(":k"), o.value("courier").toString()}};
            QString sets = QStringLiteral("快递单号=:n,快递=:k");
            const std::pair<const char*, const char*> codes[] = {
                {"sortCode", "目的地"}, {"sortCodeId", "目的地编码"}, {"hub", "集包地"}, {"hubCode", "集包地编码"}};
            int i = 0;
            for (const auto& [key, column] : codes)
                if (const auto v = text(o, key)) {
                    const QString name = QStringLiteral(":c%1").arg(i++);
                    sets += QLatin1Char(',') + QString::fromUtf8(column) + QLatin1Char('=') + name;
                    p.append({name, *v});
                }
            c.exec(QStringLiteral("update shou set ") + sets
                       + QStringLiteral(" where id=:id and (快递单号 is null or 快递单号='')"),
                   p);
        }
        t.commit();
    }
    f.remove();
}

NumberJournal::NumberJournal(const QString& databasePath) : databasePath_(databasePath), file_(journalPath(databasePath))
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw vt::db::DbError(QStringLiteral("单号记录无法写入。"), file_.errorString());
    worker_ = std::make_unique<std::thread>([this] { run(); });
}

NumberJournal::~NumberJournal()
{
    try {
        finish();
    } catch (const vt::db::DbError&) {
    }
}

void NumberJournal::add(qint64 orderId, const ObtainedNumber& n)
{
    const QByteArray l = line(orderId, n);
    std::lock_guard<std::mutex> g(m_);
    // One unbuffered write: once it returns, the number survives the end of the process.
    if (file_.write(l) != l.size())
        throw vt::db::DbError(QStringLiteral("单号记录无法写入。"), file_.errorString());
    queue_.append({orderId, n});
    cv_.notify_one();
}

void NumberJournal::finish()
{
    if (worker_) {
        {
            std::lock_guard<std::mutex> g(m_);
            stopping_ = true;
        }
        cv_.notify_one();
        worker_->join();
        worker_.reset();
        file_.close();
        if (failure_.isEmpty())
            QFile::remove(file_.fileName());
    }
    if (!failure_.isEmpty())
        throw vt::db::DbError(QStringLiteral("已获取的单号未能全部保存，下次启动时补存。"), failure_);
}

void NumberJournal::run()
{
    vt::db::Connection c;
    QString error;
    const bool open = c.open(databasePath_, &error);
    NumberStore store;
    for (;;) {
        QList<Entry> batch;
        {
            std::unique_lock<std::mutex> g(m_);
            cv_.wait(g, [this] { return stopping_ || !queue_.isEmpty(); });
            if (queue_.isEmpty())
                break;
            batch.swap(queue_);
        }
        // Every number that arrived meanwhile goes in with one commit.
        try {
            if (!open)
                throw vt::db::DbError(QStringLiteral("订单数据库无法打开。"), error);
            vt::db::Transaction t(c);
            for (const Entry& e : batch)
                store.store(c, e.id, e.n);
            t.commit();
        } catch (const vt::db::DbError& e) {
            std::lock_guard<std::mutex> g(m_);
            failure_ = e.message();
        }
    }
    store.release();
}

} // namespace vt::waybill

#include "receiptlog.h"

#include "keptreceipt.h"
#include "pgconnection.h"
#include "receiptxml.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace receiptlog {

namespace {

// Files whose row is in the log but which could not be removed (a read-only folder):
// the log already holds them, so a sale does not wait on reading them again.
QSet<QString> &recordedButKept()
{
    static QSet<QString> files;
    return files;
}

} // namespace

Recorded recordOnce(PgConnection *conn, const QString &pos, const QString &xml, const QVariant &ecrMode,
                    const QDateTime &when)
{
    const QString at = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The register's clock and the server's may differ: a day either side finds the
    // row of a lost answer, through the index on the transaction time.
    const QString sameReceipt = receiptxml::unfilledNumbers(xml).isEmpty()
                                    ? QStringLiteral("data_tranz between cast($3 as timestamp) - interval '1 day' "
                                                     "and cast($3 as timestamp) + interval '1 day'")
                                    : QStringLiteral("data_tranz = cast($3 as timestamp)");
    Recorded out;
    conn->transaction([&] {
        conn->exec(QStringLiteral("select pg_advisory_xact_lock(hashtext('bon_fiscal_tranz: neinregistrat'))"), {},
                   PgConnection::Access::Write);
        // Texts of another length are told apart without being read whole.
        const PgResult same = conn->exec(QStringLiteral("select id_bon_fiscal_tranz from bon_fiscal_tranz where pos = $1 "
                                                        "and bon_fiscal_xml = $2 and ")
                                             + sameReceipt + QStringLiteral(" order by id_bon_fiscal_tranz limit 1"),
                                         {pos, xml, at}, PgConnection::Access::Write);
        if (same.rowCount() > 0) {
            out.id = same.value(0, 0).toLongLong();
            return;
        }
        const PgResult added = conn->exec(
            QStringLiteral("INSERT INTO public.bon_fiscal_tranz(data_tranz, pos, bon_fiscal_xml, ecr_mode) "
                           "VALUES (cast($1 as timestamp), $2, $3, $4) returning id_bon_fiscal_tranz;"),
            {at, pos, xml, ecrMode}, PgConnection::Access::Write);
        out.id = added.value(0, 0).toLongLong();
        out.inserted = true;
    });
    return out;
}

Imported importKept(PgConnection *conn, Pass pass)
{
    Imported out;
    for (const QString &path : keptreceipt::unregisteredXmlFiles()) {
        if (pass == Pass::BeforeReceipt && recordedButKept().contains(path))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            out.failures << QStringLiteral("%1: %2").arg(path, f.errorString());
            continue;
        }
        const QString xml = QString::fromUtf8(f.readAll());
        f.close();
        QString pos;
        try {
            pos = receiptxml::headerFields(xml).value(QStringLiteral("Pos"));
        } catch (const std::exception &e) {
            out.failures << QStringLiteral("%1: %2").arg(path, errorText(e));
            continue;
        }
        if (pos.isEmpty()) {
            out.failures << QStringLiteral("%1: XML-ul nu numeste casa de marcat (Pos).").arg(path);
            continue;
        }
        try {
            const QFileInfo file(path);
            if (recordOnce(conn, pos, xml, keptreceipt::ecrModeOfName(file.fileName()), keptreceipt::keptAt(file))
                    .inserted)
                ++out.recorded;
        } catch (const std::exception &e) {
            out.failures << QStringLiteral("%1: %2").arg(path, errorText(e));
            break;
        }
        // Only now: until its row is committed the file is the receipt's one record.
        if (!QFile::remove(path))
            recordedButKept().insert(path);
    }
    return out;
}

} // namespace receiptlog

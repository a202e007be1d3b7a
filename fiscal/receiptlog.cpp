#include "receiptlog.h"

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

bool storeHasRegister(PgConnection *conn, const QString &pos)
{
    return conn->exec(QStringLiteral("select 1 from pos_anaf where pos = $1"), {pos}).rowCount() > 0;
}

} // namespace

Recorded recordOnce(PgConnection *conn, const QString &pos, const QString &xml, const QVariant &ecrMode,
                    const QDateTime &when)
{
    const QString at = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QString sameReceipt = QStringLiteral("select id_bon_fiscal_tranz from bon_fiscal_tranz where pos = $1 "
                                         "and (data_tranz = cast($2 as timestamp)");
    QVector<QVariant> sameParams{pos, at};
    if (receiptxml::unfilledNumbers(xml).isEmpty()) {
        // The register's clock and the server's may differ: a day either side finds
        // the row of a lost answer, through the index on the transaction time. Texts
        // of another length are told apart without being read whole.
        sameReceipt += QStringLiteral(" or (bon_fiscal_xml = $3 and data_tranz between cast($2 as timestamp) "
                                      "- interval '1 day' and cast($2 as timestamp) + interval '1 day')");
        sameParams << xml;
    }
    sameReceipt += QStringLiteral(") order by id_bon_fiscal_tranz limit 1");
    Recorded out;
    conn->transaction([&] {
        conn->exec(QStringLiteral("select pg_advisory_xact_lock(hashtext('bon_fiscal_tranz: neinregistrat'))"), {},
                   PgConnection::Access::Write);
        const PgResult same = conn->exec(sameReceipt, sameParams, PgConnection::Access::Write);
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

keptreceipt::Store storeOf(const PgConnection *conn)
{
    return {conn->server(), conn->port(), conn->database()};
}

Imported importKept(PgConnection *conn, Pass pass)
{
    Imported out;
    const keptreceipt::Store here = storeOf(conn);
    for (const keptreceipt::KeptFile &kept : keptreceipt::unregisteredXmlFiles()) {
        const QString &path = kept.path;
        if (kept.store && *kept.store != here) {
            ++out.waiting[kept.store->describe()];
            continue;
        }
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
            if (!kept.store && !storeHasRegister(conn, pos)) {
                out.failures << QStringLiteral("%1: casa de marcat %2 nu este in aceasta baza de date; fisierul "
                                               "asteapta baza de date a casei.")
                                    .arg(path, pos);
                continue;
            }
            const QFileInfo file(path);
            if (recordOnce(conn, pos, xml, keptreceipt::ecrModeOfName(file.fileName()), keptreceipt::keptAt(file))
                    .inserted)
                ++out.recorded;
        } catch (const std::exception &e) {
            out.failures << QStringLiteral("%1: %2").arg(path, errorText(e));
            // A file the database refused does not hold the others back; a database
            // that went away takes every one.
            if (!conn->isConnected())
                break;
            continue;
        }
        // Only now: until its row is committed the file is the receipt's one record.
        if (!QFile::remove(path))
            recordedButKept().insert(path);
    }
    return out;
}

QString movedText(int recorded)
{
    return QStringLiteral("Au fost trecute in \"Tranzactii casa\": %1. Cautati-le acolo, completati numerele "
                          "bonului unde lipsesc, apoi inregistrati-le.")
        .arg(recorded);
}

} // namespace receiptlog

#pragma once
// The transaction log's side of a receipt the device may have printed but that no
// normal issuing recorded: it becomes a row of bon_fiscal_tranz, neither posted nor
// stamped, where a person can fill its numbers in and register it. Nothing here
// posts a receipt.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

class PgConnection;

namespace receiptlog {

struct Recorded {
    qint64 id = 0;
    bool inserted = false; // false: a row of the register already held this document
};

// Inserts the receipt as a row of the log, made at `when` (the moment the register
// recorded or kept it), unless the log already holds it: a document carrying all its
// fiscal numbers is one receipt wherever it was recorded (an insert whose answer was
// lost); one without them cannot be told from another sale of the same basket that
// day, so only the row made from this very record (same register, moment and
// document) counts. Decided under a lock, so two sessions never both insert it.
Recorded recordOnce(PgConnection *conn, const QString &pos, const QString &xml, const QVariant &ecrMode,
                    const QDateTime &when);

struct Imported {
    int recorded = 0;     // rows inserted
    QStringList failures; // "file: why", for the files left where they are
};

// When the kept files are moved: a login reads every file; the pass before each
// receipt leaves out those whose row this run has already found or made.
enum class Pass { AtLogin, BeforeReceipt };

// Moves every kept XML file into the log: one row per file, never two. A file is
// removed only once its row is committed (or found). A database error stops the
// walk: the files left wait for the next time.
Imported importKept(PgConnection *conn, Pass pass);

} // namespace receiptlog

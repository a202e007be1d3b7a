#pragma once
// The transaction log's side of a receipt the device may have printed but that no
// normal issuing recorded: it becomes a row of bon_fiscal_tranz, neither posted nor
// stamped, where a person can fill its numbers in and register it. Nothing here
// posts a receipt.

#include "keptreceipt.h"

#include <QDateTime>
#include <QMap>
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
// recorded or kept it), unless the log already holds it: the row made from this
// very record is the register's row of that moment, whatever a person has since
// typed into its XML; and a document carrying all its fiscal numbers is one receipt
// wherever it was recorded (an insert whose answer was lost). One without them
// cannot be told from another sale of the same basket that day by its text. Decided
// under a lock, so two sessions never both insert it.
Recorded recordOnce(PgConnection *conn, const QString &pos, const QString &xml, const QVariant &ecrMode,
                    const QDateTime &when);

// The store database the connection reaches, as a kept file records it.
keptreceipt::Store storeOf(const PgConnection *conn);

struct Imported {
    int recorded = 0;          // rows inserted
    QStringList failures;      // "file: why", for the files left where they are
    QMap<QString, int> waiting; // files kept for another store database, by its description
};

// When the kept files are moved: a login reads every file; the pass before each
// receipt leaves out those whose row this run has already found or made.
enum class Pass { AtLogin, BeforeReceipt };

// Moves the kept XML files of the connection's own store into its log: one row per
// file, never two. A file is removed only once its row is committed (or found). A
// file the database refuses is named with its reason and the others go on; a lost
// connection stops the walk, and the files left wait for the next time. Files of
// another store stay for it. A file kept before files recorded their store goes
// into a store that has its register.
Imported importKept(PgConnection *conn, Pass pass);

// The heading of what the cashier reads of kept receipts, after the window's name.
inline const QString kKeptHeading = QStringLiteral("Bonuri tiparite de casa de marcat si neinregistrate.");
// What the cashier reads when kept receipts were moved into the log: how many,
// where, and what to do with them.
QString movedText(int recorded);

} // namespace receiptlog

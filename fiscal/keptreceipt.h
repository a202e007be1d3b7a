#pragma once
// Where the register keeps what it could not hand over: the lines of a receipt whose
// issuing failed (bCasa.txt, for "Ultimul Bon Anulat") and the XML of a receipt the
// device may have printed but no transaction row holds (for registering it by hand).
// They go to the user's Documents folder; when that cannot be written (read-only,
// removed, full) to the program's own data folder, so that a failure never stops at
// a file it cannot write.

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace keptreceipt {

inline const QString kLinesFile = QStringLiteral("bCasa.txt");
inline const QString kXmlFolder = QStringLiteral("bonuri_neinregistrate");

// The user's Documents folder, and the program's own data folder beside it
// (~/.local/share/<program>).
QString documentsFolder();
QString dataFolder();

// What a keep wrote: the file, or why no place took it.
struct Kept {
    QString path;    // empty when nothing could be written
    QString failure; // each place's reason, when nothing could be written
    bool inDocuments = false;
    bool written() const { return !path.isEmpty(); }
};

// Writes the lines file, replacing the last one. The copy in the other place is
// removed where it can be, and a reload takes the newer of the two anyway, so an
// older receipt never comes back in place of this one.
Kept keepLines(const QByteArray &bytes);

// The lines file "Ultimul Bon Anulat" reads: the newer of the two places' files; the
// Documents folder's path when neither exists (its read then fails with that name).
QString linesToReload();

// The store database a kept receipt belongs to, as the session that kept it reached
// it: address, port and database name. A register may log in to another store, or
// to a training copy; the receipt goes only into its own.
struct Store {
    QString server;
    int port = 0;
    QString database;
    bool operator==(const Store &) const = default;
    // The folder of its files under kXmlFolder: each part percent-encoded, joined by ",".
    QString folderName() const;
    static std::optional<Store> fromFolderName(const QString &name);
    // "127.0.0.1:5432/casapos", for messages.
    QString describe() const;
};

// Writes one XML file of a receipt no transaction row holds, in the first folder
// that takes it (Documents, then the data folder, each under kXmlFolder and the
// store's own folder).
Kept keepUnregisteredXml(const Store &store, const QString &fileName, const QByteArray &xml);

// A kept XML's file name: the register, the moment, and the device's mode at the
// issuing, which the transaction row made from the file records.
QString unregisteredXmlName(const QString &pos, const QString &ecrMode, const QDateTime &when);
// When a kept file was written: the moment its name carries, else its modification
// time (a file named by hand), to the millisecond.
QDateTime keptAt(const QFileInfo &file);
// The device's mode a kept file's name carries; null for a name without one.
QVariant ecrModeOfName(const QString &fileName);
struct KeptFile {
    QString path;
    std::optional<Store> store; // none: kept before files recorded their store
};
// Every kept XML file, in both places: those in a store's folder, and those kept
// directly under kXmlFolder by earlier versions.
QList<KeptFile> unregisteredXmlFiles();

} // namespace keptreceipt

/*
 * Keeps a receipt's leftovers in the Documents folder first and in the program's data folder
 * second, writing through QSaveFile so that a file is either replaced whole or left as it was. The
 * lines file has one fixed name in both places: keepLines removes the copy in the other place, and
 * linesToReload takes the newer of the two. Unregistered XML files go under kXmlFolder, in a
 * subfolder named by Store::folderName. fromFolderName reads that name back, so
 * unregisteredXmlFiles can give each file its store. keptAt and ecrModeOfName read back the moment
 * and the mode that unregisteredXmlName put into a file name.
 */
#include "keptreceipt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace keptreceipt {

namespace {

bool writeFile(const QString &path, const QByteArray &bytes, QString *why)
{
    QSaveFile f(path);
    // The file is renamed into place only on commit, so a failed write leaves the earlier file
    // untouched.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    *why = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
}

// The folder itself is never created in the Documents folder's place: a removed
// Documents folder is a fault to fall back from, not to paper over.
bool ensureSubfolder(const QString &parent, const QString &name, QString *why)
{
    if (!QFileInfo(parent).isDir()) {
        *why = QStringLiteral("%1: folderul lipseste").arg(parent);
        return false;
    }
    // name may be nested, such as kXmlFolder and a store's folder; mkpath creates each missing
    // level below parent.
    if (QDir(parent).mkpath(name))
        return true;
    *why = QStringLiteral("%1/%2: folderul nu poate fi creat").arg(parent, name);
    return false;
}

} // namespace

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

Kept keepLines(const QByteArray &bytes)
{
    Kept k;
    const QString inDocuments = documentsFolder() + QLatin1Char('/') + kLinesFile;
    const QString inData = dataFolder() + QLatin1Char('/') + kLinesFile;
    QString why;
    if (writeFile(inDocuments, bytes, &why)) {
        QFile::remove(inData);
        k.path = inDocuments;
        k.inDocuments = true;
        return k;
    }
    QString whyData;
    // Unlike the Documents folder, the data folder is created when it is missing. whyData stays
    // empty only when that creation failed.
    if (QDir().mkpath(dataFolder()) && writeFile(inData, bytes, &whyData)) {
        QFile::remove(inDocuments); // an older receipt's lines, where the folder still allows it
        k.path = inData;
        return k;
    }
    if (whyData.isEmpty())
        whyData = QStringLiteral("%1: folderul nu poate fi creat").arg(dataFolder());
    k.failure = why + QStringLiteral("; ") + whyData;
    return k;
}

QString linesToReload()
{
    const QFileInfo inDocuments(documentsFolder() + QLatin1Char('/') + kLinesFile);
    const QFileInfo inData(dataFolder() + QLatin1Char('/') + kLinesFile);
    // The data copy wins only when it is strictly newer or Documents has none; with equal times
    // the Documents copy is taken.
    if (inData.isFile() && (!inDocuments.isFile() || inData.lastModified() > inDocuments.lastModified()))
        return inData.filePath();
    return inDocuments.filePath();
}

QString Store::folderName() const
{
    return QString::fromLatin1(QUrl::toPercentEncoding(server)) + QLatin1Char(',') + QString::number(port)
           + QLatin1Char(',') + QString::fromLatin1(QUrl::toPercentEncoding(database));
}

std::optional<Store> Store::fromFolderName(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char(','));
    // Any other part count, or a port that is not an integer, marks a folder this code did not
    // make.
    if (parts.size() != 3)
        return std::nullopt;
    bool ok = false;
    Store s;
    s.port = parts[1].toInt(&ok);
    if (!ok)
        return std::nullopt;
    s.server = QUrl::fromPercentEncoding(parts[0].toLatin1());
    s.database = QUrl::fromPercentEncoding(parts[2].toLatin1());
    return s;
}

QString Store::describe() const
{
    return QStringLiteral("%1:%2/%3").arg(server).arg(port).arg(database);
}

Kept keepUnregisteredXml(const Store &store, const QString &fileName, const QByteArray &xml)
{
    Kept k;
    QStringList reasons;
    const QString places[] = {documentsFolder(), dataFolder()};
    const QString folder = kXmlFolder + QLatin1Char('/') + store.folderName();
    for (int i = 0; i < 2; ++i) {
        QString why;
        // Only the data folder is created; a missing Documents folder makes ensureSubfolder fail.
        if (i == 1)
            QDir().mkpath(places[i]);
        const QString path = places[i] + QLatin1Char('/') + folder + QLatin1Char('/') + fileName;
        if (ensureSubfolder(places[i], folder, &why) && writeFile(path, xml, &why)) {
            k.path = path;
            k.inDocuments = i == 0;
            return k;
        }
        reasons << why;
    }
    k.failure = reasons.join(QStringLiteral("; "));
    return k;
}

QString unregisteredXmlName(const QString &pos, const QString &ecrMode, const QDateTime &when)
{
    // Gives names like bon_<pos>_<yyyyMMdd_HHmmss_zzz>.xml, with "_<mode>" before ".xml" when a
    // mode is given.
    QString name = QStringLiteral("bon_%1_%2").arg(pos, when.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    if (!ecrMode.isEmpty())
        name += QLatin1Char('_') + ecrMode;
    return name + QStringLiteral(".xml");
}

namespace {
// The end of a name unregisteredXmlName made: the moment, then the mode when it had one.
QRegularExpressionMatch keptNameEnd(const QString &fileName)
{
    // Anchored at the end of the name, so underscores inside the register's name do not disturb
    // the match. A mode must be lowercase letters only.
    static const QRegularExpression end(QStringLiteral("_(\\d{8}_\\d{6}_\\d{3})(?:_([a-z]+))?\\.xml$"));
    return end.match(fileName);
}
} // namespace

QDateTime keptAt(const QFileInfo &file)
{
    const QRegularExpressionMatch m = keptNameEnd(file.fileName());
    if (m.hasMatch()) {
        const QDateTime named = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd_HHmmss_zzz"));
        // A name that matches but holds an impossible moment, such as month 13, falls back to the
        // modification time.
        if (named.isValid())
            return named;
    }
    return file.lastModified();
}

QVariant ecrModeOfName(const QString &fileName)
{
    const QRegularExpressionMatch m = keptNameEnd(fileName);
    return m.hasMatch() && m.hasCaptured(2) ? QVariant(m.captured(2)) : QVariant();
}

QList<KeptFile> unregisteredXmlFiles()
{
    QList<KeptFile> out;
    const QStringList xml{QStringLiteral("*.xml")};
    // Files are listed Documents first, then the data folder. In each place the loose files, which
    // have no store, come before the store subfolders, and both are in name order.
    for (const QString &place : {documentsFolder(), dataFolder()}) {
        const QDir dir(place + QLatin1Char('/') + kXmlFolder);
        for (const QString &name : dir.entryList(xml, QDir::Files, QDir::Name))
            out.append({dir.filePath(name), std::nullopt});
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const std::optional<Store> store = Store::fromFolderName(sub);
            if (!store)
                continue; // not a folder of ours
            const QDir storeDir(dir.filePath(sub));
            for (const QString &name : storeDir.entryList(xml, QDir::Files, QDir::Name))
                out.append({storeDir.filePath(name), store});
        }
    }
    return out;
}

} // namespace keptreceipt

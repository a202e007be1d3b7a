#include "keptreceipt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace keptreceipt {

namespace {

bool writeFile(const QString &path, const QByteArray &bytes, QString *why)
{
    QSaveFile f(path);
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
    if (inData.isFile() && (!inDocuments.isFile() || inData.lastModified() > inDocuments.lastModified()))
        return inData.filePath();
    return inDocuments.filePath();
}

Kept keepUnregisteredXml(const QString &fileName, const QByteArray &xml)
{
    Kept k;
    QStringList reasons;
    const QString places[] = {documentsFolder(), dataFolder()};
    for (int i = 0; i < 2; ++i) {
        QString why;
        if (i == 1)
            QDir().mkpath(places[i]);
        const QString path = places[i] + QLatin1Char('/') + kXmlFolder + QLatin1Char('/') + fileName;
        if (ensureSubfolder(places[i], kXmlFolder, &why) && writeFile(path, xml, &why)) {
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
    QString name = QStringLiteral("bon_%1_%2").arg(pos, when.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    if (!ecrMode.isEmpty())
        name += QLatin1Char('_') + ecrMode;
    return name + QStringLiteral(".xml");
}

namespace {
// The end of a name unregisteredXmlName made: the moment, then the mode when it had one.
QRegularExpressionMatch keptNameEnd(const QString &fileName)
{
    static const QRegularExpression end(QStringLiteral("_(\\d{8}_\\d{6}_\\d{3})(?:_([a-z]+))?\\.xml$"));
    return end.match(fileName);
}
} // namespace

QDateTime keptAt(const QFileInfo &file)
{
    const QRegularExpressionMatch m = keptNameEnd(file.fileName());
    if (m.hasMatch()) {
        const QDateTime named = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd_HHmmss_zzz"));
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

QStringList unregisteredXmlFiles()
{
    QStringList out;
    for (const QString &place : {documentsFolder(), dataFolder()}) {
        const QDir dir(place + QLatin1Char('/') + kXmlFolder);
        for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
            out << dir.filePath(name);
    }
    return out;
}

} // namespace keptreceipt

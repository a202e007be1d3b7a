#pragma once
// The receipt as the XML document that the database turns into a device script and
// posts into the documents. The fiscal numbers are not known when it is written: it
// carries placeholders that the issuing fills in once the device has printed.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct ReceiptXml {
    QString dataDoc;      // the device's date
    QString pos;
    QString magazie;
    QString partener;
    QString emitent;
    QString euPunctLucru;
    QString cifClient;
    // One entry per line: every field of the line, in field order, as (name, text).
    QList<QList<QPair<QString, QString>>> rows;
    QString numerar;
    // A ticket kind without tickets has no sum and is written without any text.
    std::optional<QString> tichetMasa;
    std::optional<QString> tichetValoric;
    std::optional<QString> voucher;
    QString card;
    QString credit;
    QString platamoderna;
    QString alteMetode;
    QString comandaDataDoc;
    QString comandaNrDoc;
};

namespace receiptxml {

// The placeholders the issuing replaces after the device printed.
inline const QString kNrBon = QStringLiteral("Necompletat");
inline const QString kZrep = QStringLiteral("-nZrep-");
inline const QString kFNum = QStringLiteral("-nFNum-");
inline const QString kFMnumber = QStringLiteral("-FMnumber-");
inline const QString kEmptyTransaction = QStringLiteral("<Tranzactie></Tranzactie>");

// The document: the declaration with version 1.0 and encoding utf-8, one element per
// line indented by two blanks per level, every line ending CR LF, texts escaped.
QString write(const ReceiptXml &receipt);

// Replaces the first occurrence only, case-sensitive.
QString replaceFirst(const QString &text, const QString &what, const QString &with);

// Items 1, 2 and 3 of the device's answer to the receipt script (receipt number, Z
// report number, nFNum) into their placeholders, in place and one by one: a missing
// item raises the list's index error with the numbers before it already written, so
// the document never loses a number the device gave.
void fillAnswerNumbers(QString &xml, const QStringList &answerItems);

// The fiscal memory number into its placeholder.
QString fillFiscalMemory(const QString &xml, const QString &fmNumber);

// Both of the above. Error when an item is missing.
QString fillFiscalNumbers(const QString &xml, const QStringList &answerItems, const QString &fmNumber);

// The transaction row's id into the empty Tranzactie element.
QString fillTransaction(const QString &xml, qint64 id);

// The texts of the document's top-level elements (DataDoc, Pos, NrBon...) by name.
// Texts are trimmed. Error when the text is not a well-formed document.
QMap<QString, QString> headerFields(const QString &xml);

// The fiscal numbers a receipt the device printed cannot be registered without,
// each named with what is wrong: missing, empty, still its placeholder
// ("NrBon (Necompletat)"), or for the receipt and Z report numbers not a whole
// number. Of a document that cannot be read, the placeholders left in its text.
QStringList unfilledNumbers(const QString &xml);

} // namespace receiptxml

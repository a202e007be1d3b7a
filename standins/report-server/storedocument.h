#pragma once
// A receipt as the report server reads it from the store database: the document
// row, its lines, its settlements, its partner and the company.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <stdexcept>

struct DocumentLine {
    QString articol;
    double cant = 0;
    double pretMon = 0; // unit price with VAT
    double procTva = 0;
    double valMon = 0;  // line value with VAT, after discount
};

struct Settlement {
    QString method;
    double value = 0;
};

struct StoreDocument {
    QString company;
    QDate dataDoc;
    QString tipDoc;
    QString nrDoc;
    QString pos;
    QString emitent;
    QDateTime dataCrono;
    double valMon = 0;
    QString receiptNo, zReportNo, fiscalMemoryNo;
    QString clientTaxId;
    // The invoice made from the receipt.
    QDate dataDocBaza;
    QString nrDocBaza;
    // The partner.
    QString partener;
    QString codCci;
    QString regComert;
    QString adresa;
    bool persoanaJuridica = false;
    // Delegate and transport.
    QString delegatNume, delegatCiSerie, delegatCiNr, delegatCiEliberat, transportMijloc, transportNr;
    QDateTime dataExpediere;
    QList<DocumentLine> lines;
    QList<Settlement> settlements;
};

// A refusal the server answers as its fault, with this text.
struct ServiceRefusal : std::runtime_error {
    explicit ServiceRefusal(const QString &text) : std::runtime_error(text.toStdString()), text(text) {}
    QString text;
};

struct DatabaseAddress {
    QString host;
    QString port;
    QString user;
};

// Checks the operator's name and password and reads the document. ServiceRefusal
// for a wrong login, an unknown database or document.
StoreDocument readStoreDocument(const DatabaseAddress &address, const QString &database, const QString &user,
                                const QString &password, const QDate &dataDoc, const QString &tipDoc,
                                const QString &nrDoc);

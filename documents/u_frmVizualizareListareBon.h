#pragma once
// The receipt history: the issued receipts of a date range and of the register,
// their lines split into net value and VAT, their settlements; the partner,
// delegate and transport data written on a receipt; the receipt and invoice
// print-outs through the report server and the way to the transaction log.

#include "datagrid.h"
#include "datasetmodel.h"
#include "editors.h"
#include "form.h"
#include "pgquery.h"

#include <QString>

class QPushButton;

class TfrmVizualizareListareBon : public Form
{
    Q_OBJECT
public:
    explicit TfrmVizualizareListareBon(QWidget *parent = nullptr);

    // ---- top bar
    DateEdit *dtaDataBon;
    DateEdit *dtaPinaLa;
    QPushButton *btnCauta;
    QPushButton *btnTranzactiiCasa;
    QPushButton *btnListareFactura;
    QPushButton *btnListareBon;

    // ---- receipts, their lines and their settlements
    PgQuery *pgDocBon;
    DatasetModel *dsDocBon;
    DataGrid *grdDocDB1;
    PgQuery *pgBon;
    DatasetModel *dsBon;
    DataGrid *grdBonDb1;
    PgQuery *pgdocFin;
    DatasetModel *dsDocFin;
    DataGrid *grdDocFinDB1;

    // ---- printing
    PgQuery *pgRaporttipizate;
    PgQuery *pgJasperReportIp;
    PgQuery *pgGenNrFactBCasa;

    // The operator's register, set by the menu.
    QString pblListBonPos;

    // ---- handlers
    void btnCautaClick();
    void grdDocDB1partenerPropertiesButtonClick();
    void grdDocDB1delegat_numePropertiesButtonClick();
    void btnTranzactiiCasaClick();
    void btnListareBonClick();
    void btnListareFacturaClick();

    // Reads the list again from the first date on, for the sale screen's register.
    void refreshData();

private:
    void buildData();
    void buildTopBar(QWidget *parent);
    void buildReceiptsGrid(QWidget *parent);
    void buildLinesGrid(QWidget *parent);
    void buildSettlementsGrid(QWidget *parent);
    void useMainConnection();

    // The register prefix of the search: the sale screen's register code and "%".
    QString registerPattern() const;
    // ---- printing
    QString reportName(const QString &tipizat, const QString &missingText);
    // The host by the report host rule, from the current row of pgJasperReportIp.
    QString reportHostNow();
    void fetchAndOpen(const QString &report, const QString &host, const QString &fileName);
    void requireReceiptRow() const;
    // The partner picked and checked for the invoice; not stored here.
    QVariant chooseInvoicePartner();
    // Stores the partner picked (invalid: none) and the invoice number together,
    // unless the database's row holds them already.
    void assignInvoiceNumber(const QVariant &partner);
    // The receipt's partner and invoice number as the database holds them, its row
    // locked for the caller's transaction; each invalid when the row has none.
    struct StoredInvoice {
        QVariant partener;
        QVariant nrDocBaza;
    };
    StoredInvoice storedInvoice();
};

extern TfrmVizualizareListareBon *frmVizualizareListareBon;

// The report server's host for a login server: the internal address when the server
// text begins with "192", else the external one.
QString reportHost(const QString &server, const QString &jasIp, const QString &jasIpExt);

// The checks a partner chosen for an invoice must pass: known as a legal or a
// natural person, a legal person with its tax ID, a natural person with an
// address. Error with the message of the first one it fails.
void checkInvoicePartner(const QString &partener, const QVariant &daNuPersoanaJuridica, const QString &codCci,
                         const QString &adresa);

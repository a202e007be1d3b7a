#pragma once
// The fiscal transaction log: the rows the issuing leaves in bon_fiscal_tranz, one
// per printed receipt, with the receipt's XML; a receipt the issuing did not post
// is registered here by hand.

#include "datagrid.h"
#include "datasetmodel.h"
#include "dbwidgets.h"
#include "editors.h"
#include "form.h"
#include "pgcommand.h"
#include "pgquery.h"

class QPushButton;

class TfrmTranzactiiCasa : public Form
{
    Q_OBJECT
public:
    explicit TfrmTranzactiiCasa(QWidget *parent = nullptr);

    PgQuery *pgTranzactie;
    DatasetModel *dsTranzactie;
    // The current transaction's receipt XML, read when it becomes current.
    PgQuery *pgBonFiscalXml;
    DataGrid *grdTranzactieDB1;
    DBMemo *cxDBMemo1;
    DateEdit *dtaDeLa;
    DateEdit *dtaPinaLa;
    QPushButton *Button1;
    QPushButton *btnUpdateNrBon;
    PgCommand *pgPosD_Dp_Df_ANAF;

    void FormShow();
    void Button1Click();
    void btnUpdateNrBonClick();

private:
    void useMainConnection();
    void showStoredRow();
};

extern TfrmTranzactiiCasa *frmTranzactiiCasa;

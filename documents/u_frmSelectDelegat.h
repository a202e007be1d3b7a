#pragma once
// The delegate picker: the delegates already used on the partner's receipts and
// invoices of the last 100 days, each with the data of its latest document.

#include "datagrid.h"
#include "datasetmodel.h"
#include "form.h"
#include "pgquery.h"

class QPushButton;

class TfrmSelectDelegat : public Form
{
    Q_OBJECT
public:
    explicit TfrmSelectDelegat(QWidget *parent = nullptr);

    PgQuery *pgDelegat;
    DatasetModel *dsDelegat;
    DataGrid *grdDelegat;
    QPushButton *btnSelecteaza;

    void FormShow();
    void btnSelecteazaClick();
};

extern TfrmSelectDelegat *frmSelectDelegat;

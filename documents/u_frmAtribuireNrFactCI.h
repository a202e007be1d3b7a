#pragma once
// The invoice number dialog: the series of the invoice document type and a number
// typed by the operator, for the first invoice of the receipt-invoice series.

#include "editors.h"
#include "form.h"
#include "pgquery.h"

#include <QString>

class QPushButton;

class TfrmAtribuireNrFactCI : public Form
{
    Q_OBJECT
public:
    explicit TfrmAtribuireNrFactCI(QWidget *parent = nullptr);

    TextEdit *edtSerieDoc;
    TextEdit *edtNumarDoc;
    QPushButton *Button1;
    PgQuery *pgSerieDoc;

    // The invoice number the dialog builds: the series, "bc", a blank and the number.
    QString pblSerieNumarDoc;

    void FormShow();
    void Button1Click();
};

extern TfrmAtribuireNrFactCI *frmAtribuireNrFactCI;

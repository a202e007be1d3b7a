#pragma once
// The receipt history.

#include "editors.h"
#include "form.h"
#include "pgquery.h"

class QPushButton;

class TfrmVizualizareListareBon : public Form
{
    Q_OBJECT
public:
    explicit TfrmVizualizareListareBon(QWidget *parent = nullptr);

    DateEdit *dtaDataBon;
    DateEdit *dtaPinaLa;
    QPushButton *btnCauta;
    // The settlement rows of the current receipt; opened by the sale screen's invoice command.
    PgQuery *pgdocFin;

    void btnCautaClick();
    QString pblListBonPos;
};

extern TfrmVizualizareListareBon *frmVizualizareListareBon;

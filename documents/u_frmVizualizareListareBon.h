#pragma once
// The receipt history.

#include "editors.h"
#include "form.h"

class TfrmVizualizareListareBon : public Form
{
    Q_OBJECT
public:
    explicit TfrmVizualizareListareBon(QWidget *parent = nullptr);

    DateEdit *dtaDataBon;
    DateEdit *dtaPinaLa;
    QString pblListBonPos;
};

extern TfrmVizualizareListareBon *frmVizualizareListareBon;

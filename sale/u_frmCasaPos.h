#pragma once
// The sale screen: the receipt being sold.

#include "editors.h"
#include "form.h"

class TfrmCasaPos : public Form
{
    Q_OBJECT
public:
    explicit TfrmCasaPos(QWidget *parent = nullptr);

    // Handed over by the menu item "Casa".
    QString pblCasaMagazie;
    QString pblCasaEmitent;
    QString pblCasaEmitentPctLucru;
    int pblCasaNrLiniiBon = 0;

    LookupBox *lckPos;
    TextEdit *edtCasier;
    MaskEdit *edtPlataModerna;
    MaskEdit *edtPlataCredit;
    MaskEdit *edtAlteMetode;
};

extern TfrmCasaPos *frmCasaPos;

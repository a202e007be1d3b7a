#pragma once
// The stock picker of a superior store.

#include "form.h"

#include <QString>

class TfrmStocCurentAgregat : public Form
{
    Q_OBJECT
public:
    explicit TfrmStocCurentAgregat(QWidget *parent = nullptr);

    QString pblDeUnde;
    QString pblSelectPartener;
    QString pblMagazie;
};

extern TfrmStocCurentAgregat *frmStocCurentAgregat;

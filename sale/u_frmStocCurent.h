#pragma once
// The stock picker of one store.

#include "form.h"

#include <QString>

class TfrmStocCurent : public Form
{
    Q_OBJECT
public:
    explicit TfrmStocCurent(QWidget *parent = nullptr);

    QString pblDeUnde;
    QString pblSelectPartener;
    QString pblMagazie;
};

extern TfrmStocCurent *frmStocCurent;

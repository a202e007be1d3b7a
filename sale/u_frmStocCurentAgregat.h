#pragma once
// The stock picker of a superior store: the stock gathered under the store chosen in
// the sale screen's store box, whoever opens it (pblMagazie is not read).

#include "articlepicker.h"

class TfrmStocCurentAgregat : public StockPickerWindow
{
    Q_OBJECT
public:
    explicit TfrmStocCurentAgregat(QWidget *parent = nullptr);

    void FormShow();
};

extern TfrmStocCurentAgregat *frmStocCurentAgregat;

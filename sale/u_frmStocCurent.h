#pragma once
// The stock picker of one store: the stock of the store pblMagazie names.

#include "articlepicker.h"

class TfrmStocCurent : public StockPickerWindow
{
    Q_OBJECT
public:
    explicit TfrmStocCurent(QWidget *parent = nullptr);

    void FormShow();
};

extern TfrmStocCurent *frmStocCurent;

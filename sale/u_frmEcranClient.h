#pragma once
// The customer display: the receipt's lines, total and rest, facing the customer.
// It has no data of its own: everything is bound to what the sale screen owns.

#include "datagrid.h"
#include "dbwidgets.h"
#include "form.h"

class QLabel;

class TfrmEcranClient : public Form
{
    Q_OBJECT
public:
    explicit TfrmEcranClient(QWidget *parent = nullptr);

    QLabel *lblArticoleVandute;
    QLabel *lblVanzare;
    DBEdit *edtVanzare; // bf_val_cu_tva of the sale screen's totals row
    QLabel *lblRest;
    DBEdit *edtRest; // rest of the same row
    DataGrid *grdEcranClientDB; // over the sale screen's lines source

    // Binds the grid to the sale screen's lines source and the totals to its totals
    // row; the sale screen's button does it before showing the display (binding again
    // changes nothing).
    void bindToSaleScreen();
};

extern TfrmEcranClient *frmEcranClient;

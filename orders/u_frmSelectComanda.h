#pragma once
// The back-office orders that move into the receipt.

#include "form.h"

#include <QString>

class TfrmSelectComanda : public Form
{
    Q_OBJECT
public:
    explicit TfrmSelectComanda(QWidget *parent = nullptr);

    QString pblMagaziaCase;
};

extern TfrmSelectComanda *frmSelectComanda;

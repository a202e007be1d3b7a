#pragma once
// The register's own customer orders.

#include "form.h"

#include <QString>

class TfrmComanda : public Form
{
    Q_OBJECT
public:
    explicit TfrmComanda(QWidget *parent = nullptr);

    QString pblBonDinComanda;
};

extern TfrmComanda *frmComanda;

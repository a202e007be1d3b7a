#pragma once
// The register's own customer orders.

#include "form.h"
#include "memtable.h"

#include <QString>

class TfrmComanda : public Form
{
    Q_OBJECT
public:
    explicit TfrmComanda(QWidget *parent = nullptr);

    QString pblBonDinComanda;

    // The current order's lines; the pickers append to it.
    MemTable *tblComanda;
};

extern TfrmComanda *frmComanda;

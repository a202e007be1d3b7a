#pragma once
// The quantity-change dialog: created with the other windows, opened by no command.

#include "form.h"

#include <QString>

class TfrmModifCantArticol : public Form
{
    Q_OBJECT
public:
    explicit TfrmModifCantArticol(QWidget *parent = nullptr);
};

extern TfrmModifCantArticol *frmModifCantArticol;

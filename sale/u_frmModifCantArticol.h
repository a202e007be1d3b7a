#pragma once
// The quantity-change dialog: created with the other windows, opened by no command;
// its controls have no behaviour.

#include "form.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmModifCantArticol : public Form
{
    Q_OBJECT
public:
    explicit TfrmModifCantArticol(QWidget *parent = nullptr);

    QLabel *lblArticol;
    QLineEdit *edtCantInitiala;
    QLineEdit *edtCantNoua;
    QPushButton *btnAccept;
};

extern TfrmModifCantArticol *frmModifCantArticol;

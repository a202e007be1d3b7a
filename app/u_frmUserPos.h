#pragma once
// A user and password form that exists with the other windows and is never shown.

#include "editors.h"
#include "form.h"

#include <QPushButton>

class TfrmUserPos : public Form
{
    Q_OBJECT
public:
    explicit TfrmUserPos(QWidget *parent = nullptr);

    TextEdit *edtUser;
    TextEdit *edtParola;
    QPushButton *btnAutentificare;
};

extern TfrmUserPos *frmUserPos;

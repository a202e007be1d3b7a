#pragma once
// The delegate picker.

#include "form.h"

#include <QString>

class TfrmSelectDelegat : public Form
{
    Q_OBJECT
public:
    explicit TfrmSelectDelegat(QWidget *parent = nullptr);
};

extern TfrmSelectDelegat *frmSelectDelegat;

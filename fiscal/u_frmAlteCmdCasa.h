#pragma once
// The register commands that are not sales: cash in, cash out, X and Z reports.

#include "form.h"

class TfrmAlteCmdCasa : public Form
{
    Q_OBJECT
public:
    explicit TfrmAlteCmdCasa(QWidget *parent = nullptr);
};

extern TfrmAlteCmdCasa *frmAlteCmdCasa;

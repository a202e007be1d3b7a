#pragma once
// The fiscal transaction log.

#include "form.h"

#include <QString>

class TfrmTranzactiiCasa : public Form
{
    Q_OBJECT
public:
    explicit TfrmTranzactiiCasa(QWidget *parent = nullptr);
};

extern TfrmTranzactiiCasa *frmTranzactiiCasa;

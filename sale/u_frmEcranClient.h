#pragma once
// The customer display: the receipt's lines, total and rest, facing the customer.

#include "form.h"

class TfrmEcranClient : public Form
{
    Q_OBJECT
public:
    explicit TfrmEcranClient(QWidget *parent = nullptr);
};

extern TfrmEcranClient *frmEcranClient;

#pragma once
// The end-user price dialog: created with the other windows, opened by no command.

#include "form.h"

#include <QString>

class TfrmModifPretEndUser : public Form
{
    Q_OBJECT
public:
    explicit TfrmModifPretEndUser(QWidget *parent = nullptr);
};

extern TfrmModifPretEndUser *frmModifPretEndUser;

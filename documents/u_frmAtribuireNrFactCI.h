#pragma once
// The invoice number dialog.

#include "form.h"

#include <QString>

class TfrmAtribuireNrFactCI : public Form
{
    Q_OBJECT
public:
    explicit TfrmAtribuireNrFactCI(QWidget *parent = nullptr);

    QString pblSerieNumarDoc;
};

extern TfrmAtribuireNrFactCI *frmAtribuireNrFactCI;

#pragma once
// The article picker.

#include "form.h"

#include <QString>

class TfrmSelectArticol : public Form
{
    Q_OBJECT
public:
    explicit TfrmSelectArticol(QWidget *parent = nullptr);

    QString pblDeUnde;
    QString pblSelectPartener;
};

extern TfrmSelectArticol *frmSelectArticol;

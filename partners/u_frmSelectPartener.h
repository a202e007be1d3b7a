#pragma once
// The partner picker.

#include "form.h"

#include <QString>

class TfrmSelectPartener : public Form
{
    Q_OBJECT
public:
    explicit TfrmSelectPartener(QWidget *parent = nullptr);
};

extern TfrmSelectPartener *frmSelectPartener;

#include "u_frmSelectDelegat.h"

TfrmSelectDelegat *frmSelectDelegat = nullptr;

TfrmSelectDelegat::TfrmSelectDelegat(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmSelectDelegat"));
    setWindowTitle(QStringLiteral("Delegat"));
    resize(700, 400);
}

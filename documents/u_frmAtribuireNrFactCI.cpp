#include "u_frmAtribuireNrFactCI.h"

TfrmAtribuireNrFactCI *frmAtribuireNrFactCI = nullptr;

TfrmAtribuireNrFactCI::TfrmAtribuireNrFactCI(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmAtribuireNrFactCI"));
    setWindowTitle(QStringLiteral("frmAtribuireNrFactCI"));
    resize(400, 160);
}

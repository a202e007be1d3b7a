#include "u_frmSelectComanda.h"

TfrmSelectComanda *frmSelectComanda = nullptr;

TfrmSelectComanda::TfrmSelectComanda(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmSelectComanda"));
    setWindowTitle(QStringLiteral("frmSelectComanda"));
    resize(1000, 600);
}

#include "u_frmModifCantArticol.h"

TfrmModifCantArticol *frmModifCantArticol = nullptr;

TfrmModifCantArticol::TfrmModifCantArticol(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmModifCantArticol"));
    setWindowTitle(QStringLiteral("frmModifCantArticol"));
    resize(300, 160);
}

#include "u_frmStocCurentAgregat.h"

TfrmStocCurentAgregat *frmStocCurentAgregat = nullptr;

TfrmStocCurentAgregat::TfrmStocCurentAgregat(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmStocCurentAgregat"));
    setWindowTitle(QStringLiteral("frmStocCurentAgregat"));
    resize(1022, 579);
}

#include "u_frmStocCurent.h"

TfrmStocCurent *frmStocCurent = nullptr;

TfrmStocCurent::TfrmStocCurent(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmStocCurent"));
    setWindowTitle(QStringLiteral("frmStocCurent"));
    resize(1022, 579);
}

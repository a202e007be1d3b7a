#include "u_frm_cmdc.h"

TfrmComanda *frmComanda = nullptr;

TfrmComanda::TfrmComanda(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmComanda"));
    setWindowTitle(QStringLiteral("frmComanda"));
    resize(1000, 600);
}

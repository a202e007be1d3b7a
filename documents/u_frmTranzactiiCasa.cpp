#include "u_frmTranzactiiCasa.h"

TfrmTranzactiiCasa *frmTranzactiiCasa = nullptr;

TfrmTranzactiiCasa::TfrmTranzactiiCasa(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmTranzactiiCasa"));
    setWindowTitle(QStringLiteral("frmTranzactiiCasa"));
    resize(900, 600);
}

#include "u_frmAlteCmdCasa.h"

TfrmAlteCmdCasa *frmAlteCmdCasa = nullptr;

TfrmAlteCmdCasa::TfrmAlteCmdCasa(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmAlteCmdCasa"));
    setWindowTitle(QStringLiteral("frmAlteComdCasa"));
    resize(364, 212);
}

#include "u_frmEcranClient.h"

TfrmEcranClient *frmEcranClient = nullptr;

TfrmEcranClient::TfrmEcranClient(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmEcranClient"));
    setWindowTitle(QStringLiteral("frmEcranClient"));
    resize(685, 369);
}

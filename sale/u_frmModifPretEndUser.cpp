#include "u_frmModifPretEndUser.h"

TfrmModifPretEndUser *frmModifPretEndUser = nullptr;

TfrmModifPretEndUser::TfrmModifPretEndUser(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmModifPretEndUser"));
    setWindowTitle(QStringLiteral("Modificare pret pe articol"));
    resize(380, 200);
}

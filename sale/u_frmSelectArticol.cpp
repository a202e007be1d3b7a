#include "u_frmSelectArticol.h"

TfrmSelectArticol *frmSelectArticol = nullptr;

TfrmSelectArticol::TfrmSelectArticol(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmSelectArticol"));
    setWindowTitle(QStringLiteral("frmSelectArticol"));
    resize(934, 680);
}

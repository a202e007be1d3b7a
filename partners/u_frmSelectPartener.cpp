#include "u_frmSelectPartener.h"

TfrmSelectPartener *frmSelectPartener = nullptr;

TfrmSelectPartener::TfrmSelectPartener(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmSelectPartener"));
    setWindowTitle(QStringLiteral("frmSelectPartener"));
    resize(1128, 637);
}

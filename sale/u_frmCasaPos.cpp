#include "u_frmCasaPos.h"

#include <QFormLayout>

TfrmCasaPos *frmCasaPos = nullptr;

TfrmCasaPos::TfrmCasaPos(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmCasaPos"));
    setWindowTitle(QStringLiteral("frmCasaPos"));
    resize(1012, 680);

    auto *layout = new QFormLayout(this);
    lckPos = new LookupBox(this);
    lckPos->setObjectName(QStringLiteral("lckPos"));
    edtCasier = new TextEdit(this);
    edtCasier->setObjectName(QStringLiteral("edtCasier"));
    edtCasier->setEnabled(false);
    const QString paymentMask = QStringLiteral("\\d{0,10}[.]\\d{0,2}");
    edtPlataModerna = new MaskEdit(paymentMask, this);
    edtPlataModerna->setObjectName(QStringLiteral("edtPlataModerna"));
    edtPlataCredit = new MaskEdit(paymentMask, this);
    edtPlataCredit->setObjectName(QStringLiteral("edtPlataCredit"));
    edtAlteMetode = new MaskEdit(paymentMask, this);
    edtAlteMetode->setObjectName(QStringLiteral("edtAlteMetode"));
    layout->addRow(QStringLiteral("Nr POS"), lckPos);
    layout->addRow(QStringLiteral("Casier:"), edtCasier);
    layout->addRow(QStringLiteral("Plata moderna"), edtPlataModerna);
    layout->addRow(QStringLiteral("Credit"), edtPlataCredit);
    layout->addRow(QStringLiteral("Alte metode"), edtAlteMetode);
}

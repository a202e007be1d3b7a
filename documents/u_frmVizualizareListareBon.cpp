#include "u_frmVizualizareListareBon.h"

#include <QHBoxLayout>
#include <QLabel>

TfrmVizualizareListareBon *frmVizualizareListareBon = nullptr;

TfrmVizualizareListareBon::TfrmVizualizareListareBon(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmVizualizareListareBon"));
    setWindowTitle(QStringLiteral("frmVizualizareListareBon"));
    resize(1000, 700);
    auto *top = new QHBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Data de:"), this));
    dtaDataBon = new DateEdit(this);
    dtaDataBon->setObjectName(QStringLiteral("dtaDataBon"));
    top->addWidget(dtaDataBon);
    top->addWidget(new QLabel(QStringLiteral("PinaLa"), this));
    dtaPinaLa = new DateEdit(this);
    dtaPinaLa->setObjectName(QStringLiteral("dtaPinaLa"));
    top->addWidget(dtaPinaLa);
    top->addStretch();
}

#include "u_frmVizualizareListareBon.h"

#include "u_dmYuxPos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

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
    btnCauta = new QPushButton(QStringLiteral("Cauta"), this);
    btnCauta->setObjectName(QStringLiteral("btnCauta"));
    top->addWidget(btnCauta);
    connect(btnCauta, &QPushButton::clicked, this, [this] { dialogs::guard([this] { btnCautaClick(); }); });
    top->addStretch();

    pgdocFin = new PgQuery(this);
    pgdocFin->setObjectName(QStringLiteral("pgdocFin"));
    pgdocFin->setSql(QStringLiteral("select * from doc_fin where data_doc_com = :data_doc and tip_doc_com = :tip_doc and"
                                    " nr_doc_com = :nr_doc order by data_doc_fin, tip_doc_fin, nr_doc_fin"));
    if (dmYuxPos)
        pgdocFin->setConnection(dmYuxPos->pgConn);
}

void TfrmVizualizareListareBon::btnCautaClick() {}

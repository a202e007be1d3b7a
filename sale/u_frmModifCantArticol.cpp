/*
 * Lays out the quantity-change dialog: an article label, the initial quantity in a read-only box,
 * an editable new quantity and an Accept button. No signal is connected here, so none of these
 * controls acts on what is typed or clicked.
 */
#include "u_frmModifCantArticol.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmModifCantArticol *frmModifCantArticol = nullptr;

TfrmModifCantArticol::TfrmModifCantArticol(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmModifCantArticol"));
    setWindowTitle(QStringLiteral("frmModifCantArticol"));
    resize(300, 160);

    auto *g = new QGridLayout(this);
    lblArticol = new QLabel(this);
    lblArticol->setObjectName(QStringLiteral("lblArticol"));
    g->addWidget(lblArticol, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Cantitate initiala"), this), 1, 0);
    edtCantInitiala = new QLineEdit(this);
    edtCantInitiala->setObjectName(QStringLiteral("edtCantInitiala"));
    // The new quantity is the only field the user can type into.
    edtCantInitiala->setReadOnly(true);
    g->addWidget(edtCantInitiala, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Cantitate noua "), this), 2, 0);
    edtCantNoua = new QLineEdit(this);
    edtCantNoua->setObjectName(QStringLiteral("edtCantNoua"));
    g->addWidget(edtCantNoua, 2, 1);
    btnAccept = new QPushButton(QStringLiteral("Accept"), this);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    g->addWidget(btnAccept, 3, 1);
}

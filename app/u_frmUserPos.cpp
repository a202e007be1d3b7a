/*
 * Builds a form with user and password boxes and an authentication button; nothing here connects
 * the button or reads the boxes.
 */
#include "u_frmUserPos.h"

#include <QFormLayout>

TfrmUserPos *frmUserPos = nullptr;

TfrmUserPos::TfrmUserPos(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmUserPos"));
    setWindowTitle(QStringLiteral("frmUserPos"));
    auto *layout = new QFormLayout(this);
    edtUser = new TextEdit(this);
    edtParola = new TextEdit(this);
    edtParola->setPassword(true);
    btnAutentificare = new QPushButton(QStringLiteral("Autentificare"), this);
    layout->addRow(QStringLiteral("Utilizator"), edtUser);
    layout->addRow(QStringLiteral("Parola"), edtParola);
    layout->addRow(btnAutentificare);
}

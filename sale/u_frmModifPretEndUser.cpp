/*
 * Builds the dialog that changes an article's retail price. The article and its current price
 * follow the current row of whatever source setDataSource binds. Each showing clears the new price
 * and unticks the save box. OK writes the new price to the articol table only when the box is
 * ticked, then sets the OK result and closes the dialog.
 */
#include "u_frmModifPretEndUser.h"

#include "numberformat.h"
#include "u_dmYuxPos.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmModifPretEndUser *frmModifPretEndUser = nullptr;

TfrmModifPretEndUser::TfrmModifPretEndUser(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmModifPretEndUser"));
    setWindowTitle(QStringLiteral("Modificare pret pe articol"));
    resize(380, 200);

    auto *g = new QGridLayout(this);
    dblArticol = new DBEdit(this);
    dblArticol->setObjectName(QStringLiteral("dblArticol"));
    dblArticol->setReadOnly(true);
    dblArticol->setFrame(false);
    QFont bold = dblArticol->font();
    bold.setBold(true);
    dblArticol->setFont(bold);
    g->addWidget(dblArticol, 0, 0, 1, 2);

    g->addWidget(new QLabel(QStringLiteral("Pret EndUser cu TVA actual"), this), 1, 0);
    edtPretEndUserTVA = new DBEdit(this);
    edtPretEndUserTVA->setObjectName(QStringLiteral("edtPretEndUserTVA"));
    edtPretEndUserTVA->setReadOnly(true);
    edtPretEndUserTVA->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(edtPretEndUserTVA, 1, 1);

    g->addWidget(new QLabel(QStringLiteral("Pret EndUser cu TVA NOU"), this), 2, 0);
    edtPretEndUserNou = new QLineEdit(this);
    edtPretEndUserNou->setObjectName(QStringLiteral("edtPretEndUserNou"));
    edtPretEndUserNou->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(edtPretEndUserNou, 2, 1);

    chkSalvarePretEndUserTVA = new QCheckBox(QStringLiteral("Se actualizeaza in baza de date noul pret"), this);
    chkSalvarePretEndUserTVA->setObjectName(QStringLiteral("chkSalvarePretEndUserTVA"));
    g->addWidget(chkSalvarePretEndUserTVA, 3, 0, 1, 2);

    btnModifPretEndUser = new QPushButton(QStringLiteral("OK"), this);
    btnModifPretEndUser->setObjectName(QStringLiteral("btnModifPretEndUser"));
    g->addWidget(btnModifPretEndUser, 4, 1);

    // The :pPret and :pArticol parameters are filled at each click from the typed price and the
    // displayed article.
    pgUpdPretEndUser = new PgCommand(this);
    pgUpdPretEndUser->setObjectName(QStringLiteral("pgUpdPretEndUser"));
    pgUpdPretEndUser->setSql(QStringLiteral("update articol set pret_amanunt = :pPret where articol = :pArticol"));

    // Running FormShow on every showing means a reopened dialog never carries over the previous
    // price or tick.
    onShow = [this] { FormShow(); };
    connect(btnModifPretEndUser, &QPushButton::clicked, this,
            [this] { dialogs::guard([this] { btnModifPretEndUserClick(); }); });
}

void TfrmModifPretEndUser::setDataSource(Dataset *source)
{
    // The article field also supplies the key for the update, so the row current in source is the
    // one whose price is changed.
    dblArticol->bind(source, QStringLiteral("articol"));
    edtPretEndUserTVA->bind(source, QStringLiteral("pret"));
}

void TfrmModifPretEndUser::FormShow()
{
    // The answer stays Cancel unless "OK" is pressed: a result set while showing
    // would close the dialog at once.
    edtPretEndUserNou->clear();
    chkSalvarePretEndUserTVA->setChecked(false);
}

void TfrmModifPretEndUser::btnModifPretEndUserClick()
{
    // Unticked, the typed text is neither read nor checked, and the dialog still closes with OK.
    if (chkSalvarePretEndUserTVA->isChecked()) {
        // The retail price of every till: only a positive number is stored.
        const double price = numfmt::toNumber(edtPretEndUserNou->text());
        // A price of zero or below keeps the dialog open, shows a message and puts the cursor back
        // in the price field.
        if (price <= 0) {
            dialogs::showMessage(QStringLiteral("Pretul este negativ sau 0. Corectati"));
            edtPretEndUserNou->setFocus();
            return;
        }
        // The connection is taken from dmYuxPos at each click, so the dialog needs that module's
        // connection only when it saves.
        pgUpdPretEndUser->setConnection(dmYuxPos->pgConn);
        pgUpdPretEndUser->setParam(QStringLiteral("pPret"), price);
        pgUpdPretEndUser->setParam(QStringLiteral("pArticol"), dblArticol->text());
        pgUpdPretEndUser->execute();
    }
    // OK is set only after the update has run or been skipped; a dialog that is not shown modally
    // also has to be closed explicitly.
    setModalResult(dialogs::OK);
    if (!isShownModal())
        close();
}

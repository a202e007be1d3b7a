/*
 * Asks the operator for the number of a FactCI invoice and builds its full text in
 * pblSerieNumarDoc. FormShow must run before Button1Click: it reads the series of the FactCI
 * document type, sets the prefix to the series plus "bc" and limits how many digits can be typed.
 * Button1Click then appends a blank and the digits and closes with OK. It closes with Cancel when
 * either part is empty.
 */
#include "u_frmAtribuireNrFactCI.h"

#include "u_dmYuxPos.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

TfrmAtribuireNrFactCI *frmAtribuireNrFactCI = nullptr;

namespace {
// The invoice number goes into nr_doc_baza, 15 characters.
constexpr int kInvoiceNumberWidth = 15;
} // namespace

TfrmAtribuireNrFactCI::TfrmAtribuireNrFactCI(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmAtribuireNrFactCI"));
    setWindowTitle(QStringLiteral("frmAtribuireNrFactCI"));
    resize(400, 160);

    pgSerieDoc = new PgQuery(this);
    pgSerieDoc->setObjectName(QStringLiteral("pgSerieDoc"));
    pgSerieDoc->setSql(QStringLiteral("select serie_doc from tip_doc where tip_doc = 'FactCI'"));

    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Seria"), this), 0, 0);
    edtSerieDoc = new TextEdit(this);
    edtSerieDoc->setObjectName(QStringLiteral("edtSerieDoc"));
    edtSerieDoc->setReadOnly(true);
    g->addWidget(edtSerieDoc, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Numar document"), this), 1, 0);
    edtNumarDoc = new TextEdit(this);
    edtNumarDoc->setObjectName(QStringLiteral("edtNumarDoc"));
    edtNumarDoc->setDigitsOnly(true);
    g->addWidget(edtNumarDoc, 1, 1);
    Button1 = new QPushButton(QStringLiteral("Salvare serie si numar document"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    g->addWidget(Button1, 2, 0, 1, 2);

    onShow = [this] { dialogs::guard([this] { FormShow(); }); };
    connect(Button1, &QPushButton::clicked, this, [this] { dialogs::guard([this] { Button1Click(); }); });
}

// pblSerieNumarDoc is rebuilt on each show, so a number appended by an earlier click does not
// carry over. For example, series "AB" gives the prefix "ABbc" of 4 characters, which leaves 15 −
// 4 − 1 = 10 digits after the blank, 15 characters in all. A prefix of 14 or more characters still
// allows one digit.
void TfrmAtribuireNrFactCI::FormShow()
{
    // The connection is set only when the data module exists; otherwise the query keeps whatever
    // connection it already had.
    if (dmYuxPos)
        pgSerieDoc->setConnection(dmYuxPos->pgConn);
    // 1. Read once per run.
    if (!pgSerieDoc->isActive())
        pgSerieDoc->open();
    // 2. and 3.
    if (!pgSerieDoc->isEmpty()) {
        edtSerieDoc->setText(pgSerieDoc->fieldByName(QStringLiteral("serie_doc")).asString());
    } else {
        dialogs::showMessage(QStringLiteral("Serie document inexistenta.\rNu se poate genera numar;"));
        // Only Cancel is requested here; the prefix and the length limit below are still computed,
        // from the empty series.
        setModalResult(dialogs::Cancel);
    }
    // 4.
    pblSerieNumarDoc = edtSerieDoc->text() + QStringLiteral("bc");
    // No more digits than the stored number can hold: a cut number would be another invoice's.
    edtNumarDoc->setMaxLength(std::max(1, int(kInvoiceNumberWidth - pblSerieNumarDoc.size() - 1)));
}

void TfrmAtribuireNrFactCI::Button1Click()
{
    if (!edtSerieDoc->text().isEmpty() && !edtNumarDoc->text().isEmpty()) {
        // The digits are appended to the prefix FormShow left, giving for example "ABbc 123".
        pblSerieNumarDoc += QStringLiteral(" ") + edtNumarDoc->text();
        setModalResult(dialogs::OK);
        return;
    }
    dialogs::showMessage(QStringLiteral("Nu se poate genera acest document. Serie: ") + edtSerieDoc->text()
                         + QStringLiteral(" nr. doc: ") + edtNumarDoc->text());
    setModalResult(dialogs::Cancel);
}

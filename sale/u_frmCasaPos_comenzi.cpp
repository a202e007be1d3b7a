// The sale screen's pickers and its commands to other windows: the article and stock
// pickers, the two order buttons that mark where the receipt comes from, and the
// invoice listing through the receipt history.

#include "u_frmCasaPos.h"

#include "u_frmSelectArticol.h"
#include "u_frmSelectComanda.h"
#include "u_frmStocCurent.h"
#include "u_frmStocCurentAgregat.h"
#include "u_frmVizualizareListareBon.h"
#include "u_frm_cmdc.h"

#include <QDate>

// ====================================================================== pickers

void TfrmCasaPos::btnSelectArticolClick()
{
    frmSelectArticol->pblSelectPartener = btnSelectPartener->text();
    frmSelectArticol->pblDeUnde = QStringLiteral("dinBon");
    frmSelectArticol->showModal(this);
}

void TfrmCasaPos::btnSelectStocCurentClick()
{
    const bool superior = pgMagazie->isActive() && pgMagazie->recNo() >= 0
                          && pgMagazie->fieldByName(QStringLiteral("este_sup")).asBoolean();
    if (superior) {
        frmStocCurentAgregat->pblSelectPartener = btnSelectPartener->text();
        frmStocCurentAgregat->pblDeUnde = QStringLiteral("dinBon");
        frmStocCurentAgregat->showModal(this);
    } else {
        frmStocCurent->pblSelectPartener = btnSelectPartener->text();
        frmStocCurent->pblDeUnde = QStringLiteral("dinBon");
        frmStocCurent->pblMagazie = lckMagazie->value().toString();
        frmStocCurent->showModal(this);
    }
}

// ====================================================================== commands to other windows

void TfrmCasaPos::btnSelectComandaClick()
{
    pblBonDinComanda = QStringLiteral("cmdTotala");
    frmSelectComanda->pblMagaziaCase = pblCasaMagazie;
    frmSelectComanda->showModal(this);
}

void TfrmCasaPos::btnListareComandaPartialaClick()
{
    if (!frmComanda)
        frmComanda = new TfrmComanda();
    pblBonDinComanda = QStringLiteral("cmdPartiala");
    frmComanda->pblBonDinComanda = QStringLiteral("cmdPartiala");
    frmComanda->showModal(this);
}

void TfrmCasaPos::btnListareFacturaClick()
{
    // The invoice is made from an issued receipt: the one on the screen comes first.
    if (lineCount() >= 1) {
        dialogs::showMessage(QStringLiteral("(frmCasaPos) - btnListareUltimBon\rListati BONUL, apoi FACTURA."));
        return;
    }
    TfrmVizualizareListareBon *history = frmVizualizareListareBon;
    history->dtaDataBon->setDate(QDate::currentDate());
    history->dtaPinaLa->setDate(QDate::currentDate());
    // A failed search leaves here: the history is then not shown.
    history->btnCautaClick();
    if (!history->pgdocFin->isActive())
        history->pgdocFin->open();
    history->showModeless();
}

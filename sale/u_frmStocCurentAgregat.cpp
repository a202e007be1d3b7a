/*
 * The aggregated stock picker: the same StockPickerWindow, with a query over
 * view_stoc_curent_ma_agg_sup filtered on mag_agg_sup. Each showing takes the store from the sale
 * screen's lckMagazie box.
 */
#include "u_frmStocCurentAgregat.h"

#include "u_frmCasaPos.h"

TfrmStocCurentAgregat *frmStocCurentAgregat = nullptr;

TfrmStocCurentAgregat::TfrmStocCurentAgregat(QWidget *parent)
    : StockPickerWindow(
          QStringLiteral("frmStocCurentAgregat"),
          QStringLiteral(
              "select view_stoc_curent_ma_agg_sup.*, articol.cod_bare, articol.cod_art, articol.cod_ean,"
              " articol.pret_amanunt as pret_cu_tva, articol.um, articol.proc_tva, coalesce(articol.den_scurta,"
              " articol.articol) as den_scurta from view_stoc_curent_ma_agg_sup left outer join articol on"
              " view_stoc_curent_ma_agg_sup.articol = articol.articol where view_stoc_curent_ma_agg_sup.mag_agg_sup"
              " = :pMagazie order by view_stoc_curent_ma_agg_sup.mag_agg_sup, view_stoc_curent_ma_agg_sup.articol;"),
          parent)
{
    onShow = [this] { FormShow(); };
}

void TfrmStocCurentAgregat::FormShow()
{
    // frmCasaPos is dereferenced without a check, so the sale screen must exist whenever this
    // window is shown.
    showStock(frmCasaPos->lckMagazie->value().toString());
}

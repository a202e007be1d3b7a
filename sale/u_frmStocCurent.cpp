/*
 * The per-store stock picker. It gives StockPickerWindow its name and a query over
 * view_stoc_curent_ma, joined to articol and filtered by :pMagazie. Each showing asks for the
 * stock of the store named in pblMagazie.
 */
#include "u_frmStocCurent.h"

TfrmStocCurent *frmStocCurent = nullptr;

TfrmStocCurent::TfrmStocCurent(QWidget *parent)
    : StockPickerWindow(
          QStringLiteral("frmStocCurent"),
          QStringLiteral(
              "select view_stoc_curent_ma.articol, view_stoc_curent_ma.cod_art, view_stoc_curent_ma.cod_bare,"
              " articol.cod_ean, view_stoc_curent_ma.pret, view_stoc_curent_ma.cant_disponibila,"
              " coalesce(articol.den_scurta, articol.articol) as den_scurta, coalesce(articol.pret_amanunt, null) as"
              " pret_cu_tva, articol.proc_tva from view_stoc_curent_ma left outer join articol on"
              " view_stoc_curent_ma.articol = articol.articol where view_stoc_curent_ma.magazie_sursa = :pMagazie"
              " order by view_stoc_curent_ma.magazie_sursa, view_stoc_curent_ma.articol"),
          parent)
{
    onShow = [this] { FormShow(); };
}

void TfrmStocCurent::FormShow()
{
    // pblMagazie is read at each showing, so the opener must set it before showing the window.
    showStock(pblMagazie);
}

#pragma once
// The partner picker: every partner in an editable grid with a filter row, where
// partners are also added, corrected and deleted; two button columns look a row's
// tax ID up at the tax authority's web service ("ANAF") and on the tax-registry page
// ("M.Fin."). "Selectez PARTENER" answers OK; the caller reads the chosen partner
// from the current row of the sale screen's partner list, which this grid shows.

#include "datagrid.h"
#include "form.h"

#include <QDate>
#include <QString>

class QPushButton;

class TfrmSelectPartener : public Form
{
    Q_OBJECT
public:
    explicit TfrmSelectPartener(QWidget *parent = nullptr);

    QPushButton *btnSelectezPartener;
    DataGrid *grdPartener;
    // Columns by name, as the view names them.
    int grdPartenerDb1partener, grdPartenerDb1cod_cci, grdPartenerDb1Anaf, grdPartenerDb1MFin;

    void FormShow();
    void btnSelectezPartenerClick();
    // The close guard: false keeps the window open.
    bool FormClose();
    // "ANAF": the row's tax ID at the tax authority's web service.
    void cxEditRepository1ButtonItem1PropertiesButtonClick();
    // "M.Fin.": the row's trade-register data from the tax-registry page.
    void cxEditRepository1ButtonItem2PropertiesButtonClick();
};

extern TfrmSelectPartener *frmSelectPartener;

namespace partnerpicker {

// The trade-register number "J40/1234/2000" split at every '/' (blanks stay, parts
// after the third are ignored): county, number and 1 January of the year. Error
// when a part is missing or the year is not a whole number from 1 to 9999.
struct TradeRegister {
    QString county;
    QString number;
    QDate date;
};
TradeRegister splitTradeRegister(const QString &value);

} // namespace partnerpicker

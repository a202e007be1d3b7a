#pragma once
// The article picker: every article, discontinued ones too; each Accept adds the
// focused article to the receipt or to the current order.

#include "datagrid.h"
#include "form.h"
#include "pgquery.h"

#include <QString>

class QFrame;
class QLineEdit;
class QPushButton;

class TfrmSelectArticol : public Form
{
    Q_OBJECT
public:
    explicit TfrmSelectArticol(QWidget *parent = nullptr);

    // "dinBon" adds to the receipt; anything else ("dinCmd") to the current order.
    QString pblDeUnde;
    // Partner name for the price lookup; empty: no partner.
    QString pblSelectPartener;

    QLineEdit *edtCantitate;
    QPushButton *btnAcceptArticol;
    QFrame *grdArticol;
    DataGrid *grdArticolDB1;
    PgQuery *pgArticol;
    DatasetModel *dsArticol;

    void FormShow();
    void btnAcceptArticolClick();
};

extern TfrmSelectArticol *frmSelectArticol;

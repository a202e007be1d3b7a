#pragma once
// The back-office orders that move into the receipt: the open orders of known
// customers, oldest first, and for the current one the lines still to deliver with
// the register store's stock and the quantity that can go on the receipt. Its
// buttons append one line or the whole order to the receipt and write the order's
// customer and number on it.

#include "datagrid.h"
#include "datasetmodel.h"
#include "form.h"
#include "pgquery.h"
#include "u_frmCasaPos.h"

#include <QString>

class QLabel;
class QPushButton;

class TfrmSelectComanda : public Form
{
    Q_OBJECT
public:
    explicit TfrmSelectComanda(QWidget *parent = nullptr);

    // The register's store, set by the opener.
    QString pblMagaziaCase;

    PgQuery *pgSelectComanda;
    DatasetModel *dsSelectComanda;
    PgQuery *pgSelectComandaDetaliu;
    DatasetModel *dsSelectComandaDetaliu;

    QPushButton *btnGenereazaBon;
    QPushButton *btnMutaComandaInBon;
    QPushButton *btnMutaComandaInBonPretCmd;
    DataGrid *grdComandaDb;
    QLabel *lblLivrareDinMagazia;
    DataGrid *grdComadaDetaliuDb;

    void FormShow();
    void btnGenereazaBonClick();
    void btnMutaComandaInBonClick();
    void btnMutaComandaInBonPretCmdClick();

    // Whether an order is current in the list, and its key.
    bool hasCurrentOrder() const;
    OrderKey currentOrderKey();
    // Closes the current order on the given day (its row stays listed until the
    // next showing).
    void closeCurrentOrder(const QDate &day);

private:
    enum class Price { Current, Ordered };
    void buildData();
    void useMainConnection();
    // The order's customer, tax ID, date and number on the sale screen.
    void writeHeader();
    // Appends the current remaining line to the receipt at the given price; false
    // (with the reason in `why`) for a line that cannot be sold.
    bool moveLine(Price price, QString *why);
    void moveOrder(Price price);
};

extern TfrmSelectComanda *frmSelectComanda;

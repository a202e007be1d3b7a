#pragma once
// The main window: the login gate when first shown, then a small launcher with the
// operator's menu tree and two buttons for the whole run. It owns the fiscal
// printer's driver object and the operator and register rows other windows read.

#include "cfd_dude.h"
#include "form.h"
#include "pgquery.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

class TfrmMainPos : public Form
{
    Q_OBJECT
public:
    explicit TfrmMainPos(QWidget *parent = nullptr);
    ~TfrmMainPos() override;

    QTreeWidget *trvMenuPos;
    QPushButton *btnComenziClient;
    QPushButton *Button1;
    QLabel *lblVersiune;

    PgQuery *pgEmitent;   // the logged-in operator's row (editable: the register configuration posts it)
    PgQuery *pgPosAnaf;   // the operator's register row
    PgQuery *pgConfigYux;

    TCFD_DUDE *dude;

    void FormShow();
    void FormClose();

    // Attaches the driver to a register's device and checks it is one the system may
    // use; shows its own message and detaches on any failure.
    bool conectareDude(const QString &pIp, quint16 pPort, quint16 pCom, qint32 pBaudes, const QString &pSn);
    // The same with the current row of a register list (a row of pos_anaf): a null
    // number passes as 0, a null text as empty, the port and COM number as their low 16 bits.
    bool conectareDude(Dataset *posRow);
    // The driver server's place and timeouts, from the settings.
    void applyDriverSettings();
    void trvMenuPosClick();
    void btnComenziClientClick();
    void Button1Click();

    // The register row's values as the sale screen receives them: empty, 0 or
    // false when the row is missing or the field is null.
    QString posText(const QString &field);
    int posInt(const QString &field);
    bool posBool(const QString &field);

    // The login gate that FormShow queues: login, operator and register checks,
    // payment boxes, menu. Public so that it can also be run on its own.
    void loginGate();

private:
    // Kept files of receipts printed while the database was away, into the log.
    void moveKeptReceiptsToTheLog();

    bool m_gateRan = false;
};

extern TfrmMainPos *frmMainPos;

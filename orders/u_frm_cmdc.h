#pragma once
// The register's own customer orders: the open orders on the left, the current
// order's lines on the right. The lines live only as text in the order row: every
// change of a line is written back into it at once, and every change of the current
// order reads its text again. From the sale screen an order's lines go into the
// receipt; the print-out is a page opened in the desktop's browser.

#include "datagrid.h"
#include "datasetmodel.h"
#include "editors.h"
#include "form.h"
#include "memtable.h"
#include "pgquery.h"
#include "u_frmCasaPos.h"

#include <QString>

class QPushButton;

class TfrmComanda : public Form
{
    Q_OBJECT
public:
    explicit TfrmComanda(QWidget *parent = nullptr);

    // "dinComenziClient" (opened from the main window) or "cmdPartiala" (from the
    // sale screen, to load an order into the receipt).
    QString pblBonDinComanda;

    // ---- orders
    PgQuery *pgDoc;
    DatasetModel *dsDoc;
    PgQuery *pgCmdMagazie;
    DatasetModel *dsCmdMagazie;
    PgQuery *pgTratareTva;
    DatasetModel *dsTratareTva;
    PgQuery *pgArticol; // the barcode entry's article

    // The current order's lines; the pickers append to it.
    MemTable *tblComanda;
    DatasetModel *dsComanda;

    // ---- controls
    QPushButton *btnCmdAdauga;
    QPushButton *cxButton2;
    QPushButton *cxButton3;
    LookupBox *lckCmdMagazie;
    TextEdit *edtCantitate;
    TextEdit *edtCodBare;
    QPushButton *btnCmdSelectArticol;
    QPushButton *btnCmdSelectStocCurent;
    QPushButton *btnSelect;
    QPushButton *btnCmdListare;
    DataGrid *grdCmdDocDb;
    DataGrid *grdBonDB; // its navigator (Delete, Post, Cancel) stands for the lines' navigator
    int grdBonDBcantitate, grdBonDBpret, grdBonDBproc_disc, grdBonDBval_disc;

    // ---- orders
    void FormShow();
    void btnCmdAdaugaClick();
    void cxButton2Click();
    void cxButton3Click();
    void pgDocNewRecord();
    void pgDocAfterScroll();

    // ---- lines
    void tblComandaBeforePost();
    void tblComandaAfterPost();
    void tblComandaAfterDelete();
    void grdBonDBcantitatePropertiesValidate(QVariant &value, QString &errorText, bool &error);
    void grdBonDBpretPropertiesValidate(QVariant &value, QString &errorText, bool &error);
    void grdBonDBproc_discPropertiesValidate(QVariant &value, QString &errorText, bool &error);
    void grdBonDBval_discPropertiesValidate(QVariant &value, QString &errorText, bool &error);
    void edtCodBareKeyDown(int key, Qt::KeyboardModifiers shift, bool &handled);
    void btnCmdSelectArticolClick();
    void btnCmdSelectStocCurentClick();

    // ---- into the receipt, print-out
    void btnSelectClick();
    void btnCmdListareClick();

    // Whether an order is current: its lines are what the window shows and changes.
    bool hasCurrentOrder() const;
    // The current order's key.
    OrderKey currentOrderKey();
    // Closes the open order with that key on the given day, through the list, and
    // reads the list again. Error when the list no longer holds it open.
    void closeOrder(const OrderKey &key, const QDate &day);

private:
    void buildData();
    void buildLinesGrid(QWidget *parent);
    void useMainConnection();
    // Reads the list again, then the current order's lines.
    void reloadOrders();
    // Writes the lines into the current order row.
    void saveLines();
    // Posts the current line as the discount rule of the given kind runs on it.
    void postWithDiscountKind(const QString &kind);
    // The two discount columns' rule: a percent ("p") or a value ("v") typed into a line.
    void discountEntered(const QString &kind, QVariant &value, QString &errorText, bool &error);
    // The barcode box emptied and the quantity back to 1, ready for the next article.
    void startEntryAgain();

    // Kind of the last discount edit in the window ("p", "v" or empty).
    QString prvProcValDisc;
    // The discount rule posting the current line; empty outside such a post.
    QString m_ruleKind;
};

extern TfrmComanda *frmComanda;

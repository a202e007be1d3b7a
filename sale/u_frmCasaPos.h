#pragma once
// The sale screen: the receipt being sold, one at a time. Its lines table, tickets
// table and totals row are the receipt; its handlers add, edit and price lines, take
// tickets and payments and keep the rest to pay up to date.

#include "datagrid.h"
#include "datasetmodel.h"
#include "editors.h"
#include "form.h"
#include "memtable.h"
#include "numpad.h"
#include "pgcommand.h"
#include "pgquery.h"
#include "receiptrules.h"

#include <QDate>
#include <QList>
#include <QVariant>

#include <optional>

class QAction;
class TCFD_DUDE;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

// A customer order by its document key.
struct OrderKey {
    QDate dataDoc;
    QString tipDoc;
    QString nrDoc;
    bool operator==(const OrderKey &) const = default;
};

class TfrmCasaPos : public Form
{
    Q_OBJECT
public:
    explicit TfrmCasaPos(QWidget *parent = nullptr);

    // ---- public fields: written by other windows before showing, or read by them
    QString pblCasaMagazie;
    QString pblCasaEmitent;
    QString pblCasaEmitentPctLucru;
    int pblCasaNrLiniiBon = 0;
    int pblContorDocPoz = 0;
    int pblContorTichete = 0;
    QString pblBonDinComanda;
    // Kind of the last discount edit ("p", "v" or empty); public because the order
    // window sets it.
    QString prvProcValDisc;
    // The orders this receipt's lines came from, forgotten by every new receipt: the
    // register order loaded into it and the back-office orders lines were moved from.
    // The issuing closes an order only when it is one of them.
    std::optional<OrderKey> receiptRegisterOrder;
    QList<OrderKey> receiptBackOfficeOrders;

    // ---- top bar
    QFrame *pnlBon;
    TextEdit *edtDataBon;
    TextEdit *edtCasier;
    LookupBox *lckPos;
    LookupBox *lckMagazie;

    // ---- lines grid
    QFrame *grdBon;
    DataGrid *grdBonDB;
    int grdBonDBRecId, grdBonDBarticol, grdBonDBproc_tva, grdBonDBcantitate, grdBonDBpret, grdBonDBdiscount,
        grdBonDBval_disc, grdBonDBvaloare, grdBonDBpolitica, grdBonDBtratare_tva;

    // ---- entry panel
    QFrame *pnlCantProdus;
    MaskEdit *edtCantitate;
    MaskEdit *edtCodProdus;
    ButtonEdit *btnSelectPartener;
    QLabel *lblPoliticaPret;
    QPushButton *btnStergerePartener;
    QPushButton *btnSelectArticol;
    QPushButton *btnSelectStocCurent;
    QLabel *lblComandaNumar;
    QLabel *lblComandaData;
    QPushButton *btnUltimulBon;
    QPushButton *btnEcranClient;
    NumPad *tchKeyboard;

    // ---- command panel
    QFrame *pnlComenzi;
    QPushButton *btnDelArticol;
    QPushButton *btnListareComandaTotala;
    QPushButton *btnListareComandaPartiala;
    QPushButton *btnListareFactura;
    QPushButton *btnEmitereBon;

    // ---- tickets panel
    QFrame *pnlTichete;
    QGroupBox *rdbTichete;
    QButtonGroup *rdbTicheteItems;
    TextEdit *edtNrTichete;
    TextEdit *edtValoareTichet;
    QFrame *grdTichet;
    DataGrid *grdTichetDb;
    QPushButton *btnAnulareTichet;

    // ---- payments panel
    QFrame *pnlIncasari;
    MaskEdit *edtPlataNumerar;
    MaskEdit *edtPlataCard;
    MaskEdit *edtPlataModerna;
    MaskEdit *edtPlataCredit;
    MaskEdit *edtAlteMetode;
    QPushButton *btnDelIncasari;
    QLabel *lblMarfaDeCumparat;
    QLabel *lblRest;
    QLabel *lblRestDePlata;

    // ---- fiscal-code panel, status bar, issuing trace
    QFrame *pnlCodFiscalPeBon;
    TextEdit *edtCodFiscal;
    QStatusBar *stsBar = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    // ---- actions (caption = name)
    QAction *initBonFiscal;
    QAction *initArticolBon;
    QAction *initPlatiRestPlata;
    QAction *initTichete;
    QAction *initCodFiscal;

    // ---- lists and tables
    PgQuery *pgPos;
    PgQuery *pgMagazie;
    PgQuery *pgTratareTva;
    PgQuery *pgPartener;
    DatasetModel *dsPartener;
    PgQuery *pgLocatePartener;
    DatasetModel *dsLocatePartener;
    MemTable *tblCasa;
    DatasetModel *dsCasa;
    MemTable *tblTichete;
    DatasetModel *dsouTichete;
    MemTable *dsBonFisc;
    DatasetModel *dsouBonFisc;

    // ---- issuing: the device script, the transaction row, the posting and its stamp
    PgQuery *pgBonCasaDude;
    PgQuery *pgInsBonFiscalTranz;
    PgCommand *pgPrintBon;
    PgCommand *pgUpdBonFiscalTranCasa;

    // The cancelled-receipt file in the user's Documents folder (the program's data
    // folder takes it when Documents cannot be written: keptreceipt.h).
    static QString cancelledReceiptPath();

    // The receipt as its XML document (with the device's date); also kept in saveXML.
    QString convertToXML(Dataset *pDataSet);

    // Appends one line, values by position from RecId on, and posts it. A line whose
    // post is refused is taken back at once: no half line stays in the table.
    void appendLine(const QVariantList &values);
    // The work point of the store chosen in the "Mag" box; null before the store list
    // is read. Every price lookup of the sale screen and its pickers is made there.
    QVariant workPoint() const;

    // ---- the receipt's life
    void FormShow();
    void FormClose();
    void initBonFiscalExecute();
    void initArticolBonExecute();

    // ---- lines
    void tblCasaBeforePost();
    void tblCasaAfterPost();
    void btnDelArticolClick();
    void btnUltimulBonClick();

    // ---- barcode and quantity
    void edtCodProdusKeyDown(int key, Qt::KeyboardModifiers shift, bool &handled);
    void edtCantitateKeyDown(int key, Qt::KeyboardModifiers shift, bool &handled);

    // ---- line editing rules (the grid's cell rules; also run directly)
    void cxGrid1DBTableView1cantitatePropertiesValidate(QVariant &value, QString &errorText, bool &error);
    void cxGrid1DBTableView1pretPropertiesValidate(QVariant &value, QString &errorText, bool &error);
    void grdBonDBdiscountPropertiesValidate(QVariant &value, QString &errorText, bool &error);
    void grdBonDBval_discPropertiesValidate(QVariant &value, QString &errorText, bool &error);

    // ---- rest to pay
    double restPlata();
    void statusIncasari();
    // The payment status computed now from the lines, tickets and payment boxes
    // themselves, whatever the panel and the issue button last showed.
    receiptrules::RestResult paymentStatusNow() const;
    // Recomputes the rest to pay when it goes out of scope, however the change that
    // replaced the receipt's lines without posting them ends.
    class RecomputeRestAtEnd
    {
    public:
        explicit RecomputeRestAtEnd(TfrmCasaPos *screen) : m_screen(screen) {}
        ~RecomputeRestAtEnd();
        RecomputeRestAtEnd(const RecomputeRestAtEnd &) = delete;
        RecomputeRestAtEnd &operator=(const RecomputeRestAtEnd &) = delete;

    private:
        TfrmCasaPos *m_screen;
    };
    void dsBonFiscCalcFields();

    // ---- payment boxes
    void edtPlataNumerarPropertiesChange();
    void edtPlataNumerarExit();
    void edtPlataNumerarKeyDown(int key, Qt::KeyboardModifiers shift, bool &handled);
    void edtPlataNumerarKeyUp(int key, Qt::KeyboardModifiers shift);
    void edtPlataNumerarDblClick();
    void edtPlataCardPropertiesChange();
    void edtPlataCardExit();
    void edtPlataCardKeyDown(int key, Qt::KeyboardModifiers shift, bool &handled);
    void edtPlataCardKeyUp(int key, Qt::KeyboardModifiers shift);
    void edtPlataCardDblClick();
    void edtPlataModernaExit();
    void edtPlataModernaKeyDown(int key, Qt::KeyboardModifiers shift, bool &handled);
    void edtPlataModernaKeyUp(int key, Qt::KeyboardModifiers shift);
    void edtPlataModernaDblClick();
    void edtPlataCreditExit();
    void edtPlataCreditKeyDown(int key, Qt::KeyboardModifiers shift, bool &handled);
    void edtPlataCreditKeyUp(int key, Qt::KeyboardModifiers shift);
    void edtPlataCreditDblClick();
    void edtAlteMetodeExit();
    void edtAlteMetodeKeyDown(int key, Qt::KeyboardModifiers shift, bool &handled);
    void edtAlteMetodeKeyUp(int key, Qt::KeyboardModifiers shift);
    void edtAlteMetodeDblClick();
    void btnDelIncasariClick();
    void initPlatiRestPlataExecute();

    // ---- tickets
    void rdbTicheteClick();
    void edtNrTicheteEnter();
    void edtNrTichetePropertiesValidate(QVariant &value, QString &errorText, bool &error);
    void edtValoareTichetKeyDown(int key, Qt::KeyboardModifiers shift, bool &handled);
    void btnAnulareTichetClick();
    void tblTicheteAfterPost();
    void tblTicheteBeforeScroll();
    void initTicheteExecute();

    // ---- customer display
    void btnEcranClientClick();

    // ---- partner and fiscal code
    void btnSelectPartenerPropertiesButtonClick();
    void btnSelectPartenerPropertiesChange();
    void btnStergerePartenerClick();
    void edtCodFiscalPropertiesValidate(QVariant &value, QString &errorText, bool &error);
    void edtCodFiscalExit();
    void initCodFiscalExecute();

    // ---- pickers and commands to other windows
    void btnSelectArticolClick();
    void btnSelectStocCurentClick();
    void btnSelectComandaClick();
    void btnListareComandaPartialaClick();
    void btnListareFacturaClick();
    void btnEmitereBonClick();

    // Runs with every trace line of the issuing (tests hang fault injection on it).
    std::function<void(const QString &)> onTrace;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void initEcranCasa();

    void buildData();
    void buildPartnerData();
    void buildActions();
    void buildTopBar(QWidget *parent);
    void buildLinesGrid(QWidget *parent);
    void buildEntryPanel(QWidget *parent);
    void buildCommandPanel(QWidget *parent);
    void buildTicketsPanel(QWidget *parent);
    void buildPaymentsPanel(QWidget *parent);
    void buildFiscalCodePanel(QWidget *parent);
    void bindHandlers();

    // Lines on the receipt (the count footer).
    int lineCount() const;
    // Writes the lines sum into one payment box, empties the others and drops the
    // tickets; false (after its message) when the receipt has no lines.
    bool payEverythingBy(MaskEdit *box);
    // The caption of the chosen ticket kind.
    QString ticketKind() const;
    // Posts the current line as the discount rule of the given kind runs on it.
    void postWithDiscountKind(const QString &kind);

    // ---- issuing
    // What the device has told of the receipt being issued.
    struct IssuedNumbers {
        QString receipt, zReport, fiscalMemory;
    };
    void buildIssuing();
    int citireDataCasa(TCFD_DUDE *dude, QString &errorCode, QString &dateTime);
    void trace(const QString &line);
    // A value still being edited in a line goes through the line rules; false (the
    // rule's message shown) when they refuse it.
    bool pendingLineEditAccepted();
    // Whether the receipt as it stands may go to the device: paid, and its tax ID
    // storable; false after the reason was shown.
    bool issuable();
    // The failure path before the device accepted the script: the lines kept, the
    // message, the cancel; a receipt that may be on paper goes into the transaction
    // log instead of being cancelled.
    void failBeforeAcceptance(const QString &error, bool uncertain, const QString &mode, TCFD_DUDE *dude);
    // After the device accepted the receipt: tells what the database is missing, puts
    // the receipt into the transaction log when no row holds it yet (rowId 0), and
    // names its row there and how to register it.
    void reportAfterPrintFailure(const QString &error, bool orderOnly, qint64 rowId, const QString &mode,
                                 const IssuedNumbers &numbers);
    // Records saveXML as an unposted row of the transaction log, or keeps it in a file
    // when the database cannot take it; the message's words on where it went (inLog:
    // it is in the log).
    QString recordUnregistered(const QString &mode, const IssuedNumbers &numbers, bool *inLog = nullptr);
    // Keeps saveXML in a file for the next login to move into the log; the message's
    // words on where it went, or, when nothing could be written, what the cashier
    // must note.
    QString keepUnregisteredXml(const QString &mode, const IssuedNumbers &numbers, const QDateTime &when);
    // Kept files of receipts printed while the database was away, into the log.
    void moveKeptReceiptsToTheLog();
    // Closes the order the receipt came from (the order windows add it).
    void closeSourceOrder();

    QString saveXML;
    QVariant prvMyPartener; // the receipt's partner name, or Null
    // The fiscal-code validation left its outcome on the status bar: leaving the box keeps it.
    bool m_codFiscalOutcomeShown = false;
    double prvRest = 0;
    // The discount rule posting the current line; empty outside such a post.
    QString m_ruleKind;
};

extern TfrmCasaPos *frmCasaPos;

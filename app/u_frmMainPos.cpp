/*
 * Runs the main window. On its first show it queues a login gate that opens the login dialog,
 * checks the operator and register rows, moves kept receipts into the log, enables the buttons and
 * fills the menu tree. After that, the tree and the two buttons open the sale, receipt history,
 * register configuration, order and register command windows, all but the configuration modally.
 * pgEmitent and pgPosAnaf hold the operator and register rows for the whole run. Closing the
 * window detaches the printer driver and terminates the application.
 */
#include "u_frmMainPos.h"

#include "application.h"
#include "receiptlog.h"
#include "u_dmYuxPos.h"
#include "u_frmAlteCmdCasa.h"
#include "u_frmCasaPos.h"
#include "u_frmConfigCasa.h"
#include "u_frmLogin.h"
#include "u_frmVizualizareListareBon.h"
#include "u_frm_cmdc.h"

#include <QDate>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

TfrmMainPos *frmMainPos = nullptr;

namespace {

// The menu tree's click runs for every click in the tree, on an item, on an
// expand mark or beside the items, once the click has moved the selection; the
// second click of a double-click only expands or collapses. A click beside the
// items keeps the selection, where Qt's own view would clear it.
class MenuTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
    // Called after the release, with the selection already updated. While it is unset, clicks do
    // nothing.
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // A press outside any item takes the focus and stops here, so the base view never sees it
        // and the selection stays as it was.
        if (!indexAt(e->position().toPoint()).isValid()) {
            setFocus(Qt::MouseFocusReason);
            e->accept();
            return;
        }
        QTreeWidget::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        // Marks the pair's second press so that its release below is skipped.
        m_doubleClick = true;
        QTreeWidget::mouseDoubleClickEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QTreeWidget::mouseReleaseEvent(e);
        // The exchange reads the flag and clears it in one step. Only the release right after a
        // double-click is skipped, and every release leaves the flag false.
        const bool second = std::exchange(m_doubleClick, false);
        if (e->button() == Qt::LeftButton && !second && onClick)
            onClick();
    }

private:
    bool m_doubleClick = false;
};

} // namespace

TfrmMainPos::TfrmMainPos(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmMainPos"));
    setWindowTitle(QStringLiteral("frmMainPos"));
    setFixedSize(287, 225);

    auto *layout = new QVBoxLayout(this);
    auto *tree = new MenuTree(this);
    tree->onClick = [this] { dialogs::guard([this] { trvMenuPosClick(); }); };
    trvMenuPos = tree;
    trvMenuPos->setObjectName(QStringLiteral("trvMenuPos"));
    trvMenuPos->setHeaderHidden(true);
    trvMenuPos->setIndentation(19);
    trvMenuPos->setFixedSize(201, 98);
    trvMenuPos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(trvMenuPos);

    btnComenziClient = new QPushButton(QStringLiteral("Comenzi Client"), this);
    btnComenziClient->setObjectName(QStringLiteral("btnComenziClient"));
    QFont bold = btnComenziClient->font();
    bold.setBold(true);
    btnComenziClient->setFont(bold);
    // Hidden until the end of the login gate, which shows it even when a check fails; on that path
    // it also stays disabled.
    btnComenziClient->setVisible(false);
    layout->addWidget(btnComenziClient);

    Button1 = new QPushButton(QStringLiteral("Alte comenzi Casade Marcat"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Button1);

    // Nobody reaches orders or register commands before the operator has been checked.
    btnComenziClient->setEnabled(false);
    Button1->setEnabled(false);

    layout->addStretch();
    lblVersiune = new QLabel(QStringLiteral("Versiunea din 2023-05-03  13:15"), this);
    lblVersiune->setObjectName(QStringLiteral("lblVersiune"));
    layout->addWidget(lblVersiune);

    pgEmitent = new PgQuery(this);
    pgEmitent->setObjectName(QStringLiteral("pgEmitent"));
    pgEmitent->setSql(QStringLiteral(
        "select emitent, eu_punct_lucru, cod_casier_pos from emitent where emitent = :pEmitent and operator_parola = :pParola"));
    // A post updates only the emitent table, keyed by the emitent column; the register
    // configuration writes cod_casier_pos this way.
    pgEmitent->setUpdateTable(QStringLiteral("emitent"), {QStringLiteral("emitent")});

    pgPosAnaf = new PgQuery(this);
    pgPosAnaf->setObjectName(QStringLiteral("pgPosAnaf"));
    pgPosAnaf->setSql(QStringLiteral("select * from pos_anaf where not discontinued and pos = ''||:pPos||'';"));

    pgConfigYux = new PgQuery(this);
    pgConfigYux->setObjectName(QStringLiteral("pgConfigYux"));
    pgConfigYux->setSql(QStringLiteral("select da_nu_pos_nou from config_yux"));

    dude = new TCFD_DUDE(this);

    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    connect(btnComenziClient, &QPushButton::clicked, this, [this] { dialogs::guard([this] { btnComenziClientClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { dialogs::guard([this] { Button1Click(); }); });
}

TfrmMainPos::~TfrmMainPos() = default;

void TfrmMainPos::FormShow()
{
    // Every later show returns here, so the gate runs once per run.
    if (m_gateRan)
        return;
    m_gateRan = true;
    // After the message loop has started, so that asking the application to
    // terminate takes effect only when the gate has run to its end.
    QTimer::singleShot(0, this, [this] { dialogs::guard([this] { loginGate(); }); });
}

void TfrmMainPos::loginGate()
{
    // The queries get the data module's connection here and not in the constructor, because
    // createWindows makes the data module after this window.
    for (PgQuery *q : {pgEmitent, pgPosAnaf, pgConfigYux})
        q->setConnection(dmYuxPos->pgConn);
    applyDriverSettings();

    // The checks sit in a lambda so that each failure can return from it and still reach the step
    // after the call.
    auto checks = [this] {
        // 1.
        if (frmLogin->showModal(this) != dialogs::OK) {
            // Closing runs FormClose, which detaches the driver and terminates the application.
            close();
            return;
        }
        // 2. The fiscal printer is not contacted at start-up.
        dude->Disconnect();
        // 3.
        if (!dmYuxPos->pgConn->isConnected()) {
            dialogs::showMessage(QStringLiteral("TfrmMainPos.FormShow - Eroare.\rEroare conectare la server."));
            // There is no terminate here: the window stays open with its buttons disabled.
            return;
        }
        // 4. The operator, by the typed user name and password.
        pgEmitent->setParam(QStringLiteral("pEmitent"), dmYuxPos->dmGlUser);
        pgEmitent->setParam(QStringLiteral("pParola"), dmYuxPos->dmGlUserPsw);
        pgEmitent->openOrRefresh();
        pgEmitent->first();
        // 5.
        if (pgEmitent->isEmpty()) {
            dialogs::showMessage(QStringLiteral("TfrmMainPos.FormShow - Eroare.\rAcest utilizator (%1)nu are dreptul de a utiliza acest program.")
                                     .arg(dmYuxPos->dmGlUser));
            // The buttons are never enabled on this path.
            Application::terminate();
            return;
        }
        // 6.
        if (pgEmitent->fieldByName(QStringLiteral("cod_casier_pos")).asString().isEmpty()) {
            dialogs::showMessage(QStringLiteral("TfrmMainKelda.FormShow - Eroare.\rNu aveti casa de marcat asociata."));
            Application::terminate();
            return;
        }
        // 7. No row is not an error: its fields then read as empty, 0 or false.
        pgPosAnaf->setParam(QStringLiteral("pPos"), pgEmitent->fieldByName(QStringLiteral("cod_casier_pos")).asString());
        pgPosAnaf->openOrRefresh();
        // Kept receipts are moved only after the operator and register checks have passed.
        moveKeptReceiptsToTheLog();
        btnComenziClient->setEnabled(true);
        Button1->setEnabled(true);
        // 8.
        const bool extraPayments = posBool(QStringLiteral("da_nu_pin_paid"));
        // With no register row, posBool answers false, so all three extra payment boxes stay
        // disabled.
        frmCasaPos->edtPlataModerna->setEnabled(extraPayments);
        frmCasaPos->edtPlataCredit->setEnabled(extraPayments);
        frmCasaPos->edtAlteMetode->setEnabled(extraPayments);
        // 9. and 10.
        if (dmYuxPos->PopuleazaMenuYUX(pgEmitent->fieldByName(QStringLiteral("emitent")).asString(),
                                       QStringLiteral("KELDA"), trvMenuPos))
            trvMenuPos->setVisible(true);
        trvMenuPos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    };
    checks();
    // 11. On every path that reaches the end (an error above skips it).
    btnComenziClient->setVisible(true);
}

void TfrmMainPos::moveKeptReceiptsToTheLog()
{
    // Receipts printed while the database was away were kept in files: each becomes a
    // row of the transaction log, where a person registers it.
    const receiptlog::Imported moved = receiptlog::importKept(dmYuxPos->pgConn, receiptlog::Pass::AtLogin);
    // When nothing was moved, nothing failed and nothing is waiting, no message is shown.
    if (moved.recorded == 0 && moved.failures.isEmpty() && moved.waiting.isEmpty())
        return;
    QString message = QStringLiteral("TfrmMainPos.FormShow - ") + receiptlog::kKeptHeading;
    if (moved.recorded > 0)
        message += QStringLiteral("\r") + receiptlog::movedText(moved.recorded);
    if (!moved.failures.isEmpty())
        message += QStringLiteral("\rNu au putut fi trecute (raman pentru urmatoarea conectare):\r")
                   + moved.failures.join(QStringLiteral("\r"));
    // Kept for another store database: they wait for a login into it.
    if (!moved.waiting.isEmpty()) {
        QStringList where;
        // Each waiting entry prints as its value, then "pentru", then its key; the entries are
        // joined by commas.
        for (auto it = moved.waiting.constBegin(); it != moved.waiting.constEnd(); ++it)
            where << QStringLiteral("%1 pentru %2").arg(it.value()).arg(it.key());
        message += QStringLiteral("\rAsteapta conectarea la baza lor de date: ") + where.join(QStringLiteral(", "))
                   + QStringLiteral(".");
    }
    dialogs::showMessage(message);
}

void TfrmMainPos::FormClose()
{
    // The driver is detached before terminating, whichever way the window was closed.
    dude->Disconnect();
    Application::terminate();
}

QString TfrmMainPos::posText(const QString &field)
{
    // When the register query is closed or empty, the readers answer the empty value instead of
    // reading a field.
    if (!pgPosAnaf->isActive() || pgPosAnaf->isEmpty())
        return QString();
    return pgPosAnaf->fieldByName(field).asString();
}

int TfrmMainPos::posInt(const QString &field)
{
    if (!pgPosAnaf->isActive() || pgPosAnaf->isEmpty())
        return 0;
    return pgPosAnaf->fieldByName(field).asInteger();
}

bool TfrmMainPos::posBool(const QString &field)
{
    if (!pgPosAnaf->isActive() || pgPosAnaf->isEmpty())
        return false;
    return pgPosAnaf->fieldByName(field).asBoolean();
}

void TfrmMainPos::trvMenuPosClick()
{
    const QList<QTreeWidgetItem *> selected = trvMenuPos->selectedItems();
    // A click beside the items can arrive with nothing selected; then nothing happens.
    if (selected.isEmpty())
        return;
    QTreeWidgetItem *node = selected.first();
    const QString item = menuItemName(node);
    if (item == QLatin1String("Casa")) {
        // The flag is read afresh at every click.
        pgConfigYux->open();
        pgConfigYux->first();
        // A missing config row counts as not allowed, so an empty config table blocks the sale
        // screen with the error below.
        const bool allowed = !pgConfigYux->isEmpty()
            && pgConfigYux->fieldByName(QStringLiteral("da_nu_pos_nou")).asBoolean();
        pgConfigYux->close();
        if (!allowed)
            throw Error(QStringLiteral("frmMainPos.FormCreate\rParametrul \"da_nu_pos_nou\" din ConfigYux nu este setat."));
        if (!frmCasaPos)
            frmCasaPos = new TfrmCasaPos();
        // The sale screen gets the register and operator values each time it opens. Example: with
        // no register row, max_nr_linii reads as 0 and the store as empty.
        frmCasaPos->pblCasaMagazie = posText(QStringLiteral("magazie"));
        frmCasaPos->pblCasaEmitent = pgEmitent->fieldByName(QStringLiteral("emitent")).asString();
        frmCasaPos->pblCasaEmitentPctLucru = pgEmitent->fieldByName(QStringLiteral("eu_punct_lucru")).asString();
        frmCasaPos->lckPos->setText(posText(QStringLiteral("pos")));
        frmCasaPos->pblCasaNrLiniiBon = posInt(QStringLiteral("max_nr_linii"));
        frmCasaPos->edtCasier->setText(pgEmitent->fieldByName(QStringLiteral("emitent")).asString());
        frmCasaPos->showModal(this);
    } else if (item == QLatin1String("Vizualizare Bonuri Fiscale")) {
        // The history opens on today's date for this register.
        frmVizualizareListareBon->dtaDataBon->setDate(QDate::currentDate());
        frmVizualizareListareBon->pblListBonPos = posText(QStringLiteral("pos"));
        frmVizualizareListareBon->showModal(this);
    } else if (item == QLatin1String("Configurare Casa")) {
        // Modeless, so the launcher stays usable while the configuration window is open.
        frmConfigCasa->showModeless();
    }
}

void TfrmMainPos::btnComenziClientClick()
{
    if (!frmComanda)
        frmComanda = new TfrmComanda();
    // The order window receives this marker before it is shown.
    frmComanda->pblBonDinComanda = QStringLiteral("dinComenziClient");
    frmComanda->showModal(this);
}

void TfrmMainPos::Button1Click()
{
    if (!frmAlteCmdCasa)
        frmAlteCmdCasa = new TfrmAlteCmdCasa();
    frmAlteCmdCasa->showModal(this);
}

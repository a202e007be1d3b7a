// Issuing the receipt on the screen: the receipt XML, the device script, the fiscal
// printer, the transaction row and the posting. Once the device has accepted the
// script the receipt exists fiscally: from then on nothing may cancel it or invite
// a second sale of it, and whatever the database could not take is kept.

#include "u_frmCasaPos.h"

#include "cfd_dude.h"
#include "keptreceipt.h"
#include "numberformat.h"
#include "receiptlog.h"
#include "receiptrules.h"
#include "receiptxml.h"
#include "textsplit.h"
#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"
#include "u_frmSelectComanda.h"
#include "u_frm_cmdc.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace {
const QString kTrace = QStringLiteral("TfrmCasaPos.btnListareBon - ");
const QString kAnuleaza = QStringLiteral("BONUL SE ANULEAZA.");
const QString kPosError = QStringLiteral("TfrmCasaPos.btnListareBon - Eroare(din POS).\r");
const QString kInnerPrefix = QStringLiteral(
    "TfrmCasaPos.btnListareBon - Eroare(din Ins in Tranz).\rpgInsBonFiscalTranz sau pgPrintBon.\r");
const QString kNotRegistered = QStringLiteral(
    "Bonul fiscal a fost emis de casa de marcat, dar nu a fost inregistrat complet in baza de date.");
// Driver codes after which the script may have been printed without anybody knowing:
// such a receipt is neither announced as cancelled nor cancelled.
constexpr int kNoAnswer = 202;
constexpr int kOutcomeUnknown = 208;
const QString kUncertain =
    QStringLiteral("Casa de marcat nu a confirmat bonul: verificati pe hartie daca a fost tiparit.");
// The two ways on from a receipt nobody knows was printed.
const QString kBothWays = QStringLiteral(
    "\rDaca a fost tiparit: completati-i numerele in \"Tranzactii casa\" si inregistrati-l de acolo."
    "\rDaca nu a fost tiparit: reincarcati liniile cu \"Ultimul Bon Anulat\".");
const QString kInLog = QStringLiteral("\rBonul a fost trecut in \"Tranzactii casa\" (tranzactia %1).");
const QString kFillFirst = QStringLiteral(" Completati intai in XML-ul lui numerele de pe bon: %1.");
const QString kRegisterFromLog =
    QStringLiteral("\rInregistrati-l din \"Tranzactii casa\", cu \"Inregistreaza BON\".");
const QString kLogRefused = QStringLiteral("\rBaza de date nu a primit bonul: ");
const QString kKeptMovedToLog =
    QStringLiteral("Bonuri tiparite si neinregistrate trecute in \"Tranzactii casa\": %1.");
const QString kMovedAtLogin = QStringLiteral("; la urmatoarea conectare trece in \"Tranzactii casa\".");
const QString kOrderNotClosed = QStringLiteral("Bonul a fost emis si inregistrat; comanda nu a fost inchisa.");
const QString kLinesKeptIn = QStringLiteral("\rLiniile bonului au fost salvate in ");
const QString kLinesNotKept = QStringLiteral("\rLiniile bonului nu au putut fi salvate: ");
const QString kXmlKeptIn = QStringLiteral("\rXML-ul bonului a fost salvat in ");
const QString kXmlNotKept = QStringLiteral("\rXML-ul bonului nu a putut fi salvat: ");

// The device query routines share one shape: -1 and "-1" at the start, nothing sent
// unless the driver is connected to a device, an error of the command shown and
// swallowed, and at the end the driver's code and the command's "ErrorCode".
int deviceQuery(TCFD_DUDE *dude, const QString &command, QString &errorCode, const std::function<void()> &read)
{
    int result = -1;
    errorCode = QStringLiteral("-1");
    if (!dude)
        return -1;
    try {
        if (dude->connected_ToDevice() && dude->execute_Command_ByName(command) == 0 && read)
            read();
    } catch (const DriverLost &e) {
        dialogs::showMessage(errorText(e));
        return result; // a server that is gone has no last error to give
    } catch (const std::exception &e) {
        dialogs::showMessage(errorText(e));
    }
    try {
        result = dude->lastError_Code();
        errorCode = dude->get_OutputParam_ByName(command, QStringLiteral("ErrorCode"));
    } catch (const std::exception &e) {
        dialogs::showMessage(errorText(e));
    }
    return result;
}

QString modeName(int mode)
{
    switch (mode) {
    case 0: return QStringLiteral("normal");
    case 1: return QStringLiteral("testare");
    case 2: return QStringLiteral("service");
    case 3: return QStringLiteral("scolarizare");
    default: return QStringLiteral("necunoscut");
    }
}

// A failure after the device accepted the script: which part of the record is missing.
struct AfterPrintFailure : Error {
    AfterPrintFailure(const QString &m, bool orderOnly) : Error(m), orderOnly(orderOnly) {}
    bool orderOnly;
};

// Whether a script that failed with this code may have been printed all the same. A
// 202 after which the driver still holds the device is a known outcome: the driver
// asked the device afterwards and tells whether the command ran and whether a
// receipt is still open. Only a driver that lost the device cannot know.
bool outcomeUnknown(TCFD_DUDE *dude, int code)
{
    if (code == kOutcomeUnknown)
        return true;
    if (code != kNoAnswer)
        return false;
    try {
        return !dude->connected_ToDevice();
    } catch (const std::exception &) {
        return true; // the driver went too
    }
}

QString driverMessage(TCFD_DUDE *dude)
{
    try {
        return dude->lastError_Message();
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

QString known(const QString &number)
{
    return number.isEmpty() ? QStringLiteral("necunoscut") : number;
}
} // namespace

int TfrmCasaPos::citireDataCasa(TCFD_DUDE *dude, QString &errorCode, QString &dateTime)
{
    return deviceQuery(dude, QStringLiteral("062_info_Get_DateTime"), errorCode, [&] {
        dateTime = dude->get_OutputParam_ByName(QStringLiteral("062_info_Get_DateTime"), QStringLiteral("DateTime"));
    });
}

void TfrmCasaPos::trace(const QString &line)
{
    Memo1->appendPlainText(line);
    if (onTrace)
        onTrace(line);
}

void TfrmCasaPos::buildIssuing()
{
    pgBonCasaDude = new PgQuery(this);
    pgBonCasaDude->setObjectName(QStringLiteral("pgBonCasaDude"));
    pgBonCasaDude->setSql(QStringLiteral("select * from o_pos_casa_dude(:pXML);"));
    // The script function only reads; it may run again after a lost connection.

    pgInsBonFiscalTranz = new PgQuery(this);
    pgInsBonFiscalTranz->setObjectName(QStringLiteral("pgInsBonFiscalTranz"));
    pgInsBonFiscalTranz->setSql(QStringLiteral(
        "INSERT INTO public.bon_fiscal_tranz(pos, bon_fiscal_xml, ecr_mode) VALUES (:pPos, :pXML, :pEcrMode) "
        "returning id_bon_fiscal_tranz;"));
    pgInsBonFiscalTranz->setWrites(true);

    pgPrintBon = new PgCommand(this);
    pgPrintBon->setObjectName(QStringLiteral("pgPrintBon"));
    pgPrintBon->setSql(QStringLiteral("select * from  o_pos_d_dp_df_anaf(:pXML);"));
    pgPrintBon->setWrites(true);

    pgUpdBonFiscalTranCasa = new PgCommand(this);
    pgUpdBonFiscalTranCasa->setObjectName(QStringLiteral("pgUpdBonFiscalTranCasa"));
    pgUpdBonFiscalTranCasa->setSql(QStringLiteral("UPDATE bon_fiscal_tranz SET data_tranz_bon_casa = localtimestamp\n"
                                                  "WHERE id_bon_fiscal_tranz = :pIdBonFiscalTranz;"));
    pgUpdBonFiscalTranCasa->setWrites(true);
}

QString TfrmCasaPos::convertToXML(Dataset *pDataSet)
{
    ReceiptXml r;
    // 1. Each ticket kind's sum, as its group's footer shows it.
    grdTichetDb->collapseAll();
    for (int g = 0; g < grdTichetDb->groupCount(); ++g) {
        const QString kind = grdTichetDb->groupDisplayText(g);
        const QString sum = grdTichetDb->groupSummaryText(g, 0);
        if (kind == QLatin1String("Masa"))
            r.tichetMasa = sum;
        else if (kind == QLatin1String("Valorice"))
            r.tichetValoric = sum;
        else if (kind == QLatin1String("Voucher"))
            r.voucher = sum;
    }
    // 3. and 4. The device's date.
    TCFD_DUDE *dude = frmMainPos ? frmMainPos->dude : nullptr;
    QString errorCode;
    QString dateTime;
    if (citireDataCasa(dude, errorCode, dateTime) != 0)
        throw Error(QStringLiteral("Nu se poate obtine data bon din casa de marcat."));
    const QStringList items = textsplit::splitAnswerList(dude->last_AnswerList());
    if (items.size() < 2)
        throw Error(QStringLiteral("List index out of bounds (1)"));
    r.dataDoc = items.at(1);
    edtDataBon->setText(r.dataDoc);
    // 5.
    r.pos = lckPos->text();
    r.magazie = lckMagazie->text();
    r.partener = btnSelectPartener->text();
    r.emitent = pblCasaEmitent;
    r.euPunctLucru = pblCasaEmitentPctLucru;
    r.cifClient = edtCodFiscal->text();
    // 6. Every field of every line, in field order.
    for (pDataSet->first(); !pDataSet->eof(); pDataSet->next()) {
        QList<QPair<QString, QString>> row;
        for (int i = 0; i < pDataSet->fieldCount(); ++i) {
            Field f = pDataSet->field(i);
            row.append({f.name(), f.asString()});
        }
        r.rows.append(row);
    }
    // 7.
    r.numerar = edtPlataNumerar->text();
    r.card = edtPlataCard->text();
    r.credit = edtPlataCredit->text();
    r.platamoderna = edtPlataModerna->text();
    r.alteMetode = edtAlteMetode->text();
    r.comandaDataDoc = lblComandaData->text();
    r.comandaNrDoc = lblComandaNumar->text();
    // 8.
    saveXML = receiptxml::write(r);
    return saveXML;
}

void TfrmCasaPos::closeSourceOrder()
{
    // A back-office order: the one current in its window, when lines of it are on
    // this receipt.
    if (pblBonDinComanda == QLatin1String("cmdTotala") && frmSelectComanda && frmSelectComanda->hasCurrentOrder()
        && receiptBackOfficeOrders.contains(frmSelectComanda->currentOrderKey())) {
        trace(kTrace + QStringLiteral("pgSelectComanda.post : Incepe"));
        frmSelectComanda->closeCurrentOrder(QDate::currentDate());
        trace(kTrace + QStringLiteral("pgSelectComanda.post : GATA"));
    }
    // A register order: the one whose lines were loaded into this receipt, wherever
    // its window's list stands now.
    if (pblBonDinComanda == QLatin1String("cmdPartiala") && dmYuxPos->glBonDinComanda && receiptRegisterOrder
        && frmComanda) {
        trace(kTrace + QStringLiteral("marcheaza Comanda(doc) : Incepe nr_doc=") + receiptRegisterOrder->nrDoc);
        frmComanda->closeOrder(*receiptRegisterOrder, QDate::currentDate());
        dmYuxPos->glBonDinComanda = false;
        trace(kTrace + QStringLiteral("marcheaza Comanda(doc) : Gata"));
    }
}

bool TfrmCasaPos::pendingLineEditAccepted()
{
    if (!grdBonDB->isEditing() && !tblCasa->isEditing())
        return true;
    if (grdBonDB->isEditing()) {
        // Refused as the click took the focus from the cell: the cashier has just read why.
        if (!grdBonDB->validationError().isEmpty())
            return false;
        if (!grdBonDB->commitEditing())
            return false; // the column's rule has shown its message
    }
    if (tblCasa->isEditing()) {
        // A refused value left in the line after its cell was given up: the line
        // arithmetic decides, and a value it cannot take is told in the words of its
        // column's rule.
        try {
            tblCasa->post();
        } catch (const std::exception &e) {
            double unused = 0;
            QString message = errorText(e);
            if (!numfmt::tryToNumber(tblCasa->fieldByName(QStringLiteral("pret")).asString(), &unused))
                message = receiptrules::kPriceRefused;
            else if (!numfmt::tryToNumber(tblCasa->fieldByName(QStringLiteral("cantitate")).asString(), &unused))
                message = receiptrules::kQuantityRefused;
            dialogs::showMessage(message);
            return false;
        }
    }
    return true;
}

bool TfrmCasaPos::issuable()
{
    // The button shows what the panel last computed; the receipt itself decides.
    const QString unpaid = receiptrules::issueRefusal(paymentStatusNow());
    if (!unpaid.isEmpty()) {
        statusIncasari();
        dialogs::showMessage(unpaid);
        return false;
    }
    // A tax ID the posting cannot store would leave a printed receipt unposted.
    const QString cif = receiptrules::cifClientOnReceipt(edtCodFiscal->text());
    const QString refusal = receiptrules::cifClientRefusal(cif);
    if (!refusal.isEmpty()) {
        dialogs::showMessage(refusal);
        edtCodFiscal->setFocus();
        return false;
    }
    // The box shows what the device prints and the database stores.
    if (cif != edtCodFiscal->text())
        edtCodFiscal->setText(cif);
    return true;
}

void TfrmCasaPos::btnEmitereBonClick()
{
    // The device prints what the screen shows, each line as its rules accepted it.
    if (!pendingLineEditAccepted() || !issuable())
        return;
    TCFD_DUDE *dude = frmMainPos->dude;
    pgBonCasaDude->setConnection(dmYuxPos->pgConn);
    pgInsBonFiscalTranz->setConnection(dmYuxPos->pgConn);
    pgPrintBon->setConnection(dmYuxPos->pgConn);
    pgUpdBonFiscalTranCasa->setConnection(dmYuxPos->pgConn);
    moveKeptReceiptsToTheLog();
    // 1.
    Memo1->clear();
    // 2.
    if (!frmMainPos->conectareDude(pgPos))
        return;

    bool accepted = false;        // step 8 passed: the receipt exists fiscally
    bool uncertain = false;       // the script may have been printed, and nobody can tell
    qint64 rowId = 0;             // the transaction row, once inserted
    QString mode;                 // the device's mode, once read
    IssuedNumbers numbers;        // what the device has told of the receipt so far
    std::exception_ptr lateError; // an error of the failure path itself
    try {
        // 3.
        trace(kTrace + QStringLiteral("frmMainPos.conectareDude..."));
        setEnabled(false);
        // 4.
        convertToXML(tblCasa);
        pgBonCasaDude->close();
        pgBonCasaDude->setParam(QStringLiteral("pXML"), saveXML);
        pgBonCasaDude->open();
        const QString script = pgBonCasaDude->fieldByName(QStringLiteral("pcasatxt")).asString();
        pgBonCasaDude->close();
        // 5.
        trace(kTrace + QStringLiteral("frmMainPos.dude.open_Connection..."));
        dude->open_Connection();
        // 6.
        QString errorCode;
        QString modeText;
        deviceQuery(dude, QStringLiteral("255_info_Get_EcrMode"), errorCode, [&] {
            modeText = dude->get_OutputParam_ByName(QStringLiteral("255_info_Get_EcrMode"), QStringLiteral("output_Value"));
        });
        mode = modeName(numfmt::toInt32(modeText));
        const bool posting = errorCode == modeText;
        // 7.
        trace(kTrace + QStringLiteral("frmMainPos.dude.execute_Script_V1="));
        trace(script);
        int scriptCode = 0;
        try {
            scriptCode = dude->execute_Script_V1(0, script);
        } catch (const DriverLost &e) {
            // A server that went away, or fell silent, once it had the script: the
            // device may have printed it. One lost before the script left changed nothing.
            uncertain = e.requestSent();
            throw Error(kPosError + e.message());
        }
        // 8. The script's result is the driver's last error code.
        if (scriptCode != 0) {
            uncertain = outcomeUnknown(dude, scriptCode);
            throw Error(kPosError + driverMessage(dude));
        }
        accepted = true;
        const QString answer = dude->last_AnswerList();
        const QStringList items = textsplit::splitAnswerList(answer);
        numbers.receipt = items.value(1);
        numbers.zReport = items.value(2);
        // 9.
        trace(kTrace + answer);
        // 10. to 13.
        bool recorded = false;
        try {
            // The device's numbers go in before anything else is asked: whatever fails
            // next, the kept document carries them.
            receiptxml::fillAnswerNumbers(saveXML, items);
            numbers.fiscalMemory = dude->device_Number_FMemory();
            saveXML = receiptxml::fillFiscalMemory(saveXML, numbers.fiscalMemory);
            trace(kTrace + QStringLiteral("pgInsBonFiscalTranz.execute : Incepe"));
            pgInsBonFiscalTranz->close();
            pgInsBonFiscalTranz->setParam(QStringLiteral("pPos"), lckPos->text());
            pgInsBonFiscalTranz->setParam(QStringLiteral("pXML"), saveXML);
            pgInsBonFiscalTranz->setParam(QStringLiteral("pEcrMode"), mode);
            pgInsBonFiscalTranz->open();
            const qint64 id = pgInsBonFiscalTranz->fieldByName(QStringLiteral("id_bon_fiscal_tranz")).asLargeInt();
            pgInsBonFiscalTranz->close();
            rowId = id;
            trace(kTrace + QStringLiteral("pgInsBonFiscalTranz.execute : GATA"));
            if (posting) {
                saveXML = receiptxml::fillTransaction(saveXML, id);
                // The posting and its stamp stand or fall together.
                dmYuxPos->pgConn->transaction([&] {
                    trace(kTrace + QStringLiteral("pgPrintBon.execute : Incepe"));
                    pgPrintBon->setParam(QStringLiteral("pXML"), saveXML);
                    pgPrintBon->execute();
                    trace(kTrace + QStringLiteral("pgPrintBon.execute : GATA"));
                    trace(kTrace + QStringLiteral("pgUpdBonFiscalTranCasa.execute : Incepe"));
                    pgUpdBonFiscalTranCasa->setParam(QStringLiteral("pIdBonFiscalTranz"), QString::number(id));
                    pgUpdBonFiscalTranCasa->execute();
                    trace(kTrace + QStringLiteral("pgUpdBonFiscalTranCasa.execute : GATA"));
                });
                recorded = true;
                closeSourceOrder();
            }
        } catch (const std::exception &e) {
            throw AfterPrintFailure(kInnerPrefix + errorText(e), recorded);
        }
    } catch (const AfterPrintFailure &e) {
        try {
            reportAfterPrintFailure(e.message(), e.orderOnly, rowId, mode, numbers);
        } catch (...) {
            lateError = std::current_exception();
        }
    } catch (const std::exception &e) {
        try {
            if (accepted)
                reportAfterPrintFailure(errorText(e), false, rowId, mode, numbers);
            else
                failBeforeAcceptance(errorText(e), uncertain, mode, dude);
        } catch (...) {
            lateError = std::current_exception();
        }
    }
    // The final part.
    prvProcValDisc.clear();
    dude->Disconnect();
    try {
        initBonFiscalExecute();
    } catch (...) {
        if (!lateError)
            lateError = std::current_exception();
    }
    setEnabled(true);
    pblBonDinComanda.clear();
    if (lateError)
        std::rethrow_exception(lateError);
}

void TfrmCasaPos::moveKeptReceiptsToTheLog()
{
    // Receipts printed while the database was away, before the next one is sold. A
    // database still away is no reason to stop this sale: the files wait for the next
    // receipt or the next login.
    try {
        const receiptlog::Imported moved = receiptlog::importKept(dmYuxPos->pgConn, receiptlog::Pass::BeforeReceipt);
        if (moved.recorded > 0) {
            // Told once, as the login tells it: a file is moved only once.
            stsBar->showMessage(kKeptMovedToLog.arg(moved.recorded));
            dialogs::showMessage(kTrace + receiptlog::kKeptHeading + QStringLiteral("\r")
                                 + receiptlog::movedText(moved.recorded));
        }
    } catch (const std::exception &) {
    }
}

void TfrmCasaPos::failBeforeAcceptance(const QString &error, bool uncertain, const QString &mode, TCFD_DUDE *dude)
{
    // Every step on its own: one that cannot keep its part says so, and the next runs.
    // 1. The posted lines for "Ultimul Bon Anulat" (a pending edit is never posted here).
    QString message = error;
    keptreceipt::Kept lines;
    try {
        lines = keptreceipt::keepLines(tblCasa->toBinary());
    } catch (const std::exception &e) {
        lines.failure = errorText(e);
    }
    if (!lines.written())
        message += kLinesNotKept + lines.failure;
    else if (!lines.inDocuments)
        message += kLinesKeptIn + lines.path;
    // 2. The message. A receipt that may be on paper goes into the transaction log as
    // it stands, and the cashier looks at the paper before anything is sold again.
    if (uncertain)
        message += QStringLiteral("\r") + kUncertain + recordUnregistered(mode, IssuedNumbers()) + kBothWays;
    else
        message += QStringLiteral("\r") + kAnuleaza;
    dialogs::showMessage(message);
    // 3. The cancel, where the driver knows the device did not print (a driver that is
    // gone can report no device to send it to).
    if (!uncertain && dude->isAttached()) {
        QString errorCode;
        deviceQuery(dude, QStringLiteral("060_receipt_Fiscal_Cancel"), errorCode, nullptr);
    }
}

QString TfrmCasaPos::recordUnregistered(const QString &mode, const IssuedNumbers &numbers, bool *inLog)
{
    // One moment for the row and for the file: a row whose answer was lost is then
    // found again when the next login reads the file.
    const QDateTime when = QDateTime::currentDateTime();
    QString why;
    try {
        const receiptlog::Recorded r = receiptlog::recordOnce(dmYuxPos->pgConn, lckPos->text(), saveXML, mode, when);
        if (inLog)
            *inLog = true;
        return kInLog.arg(r.id);
    } catch (const std::exception &e) {
        why = errorText(e);
    }
    return kLogRefused + why + keepUnregisteredXml(mode, numbers, when);
}

QString TfrmCasaPos::keepUnregisteredXml(const QString &mode, const IssuedNumbers &numbers, const QDateTime &when)
{
    const QString fileName = keptreceipt::unregisteredXmlName(lckPos->text(), mode, when);
    keptreceipt::Kept kept;
    try {
        kept = keptreceipt::keepUnregisteredXml(receiptlog::storeOf(dmYuxPos->pgConn), fileName, saveXML.toUtf8());
    } catch (const std::exception &e) {
        kept.failure = errorText(e);
    }
    if (kept.written())
        return kXmlKeptIn + kept.path + kMovedAtLogin;
    // Nowhere to keep it: the cashier writes down what identifies the receipt.
    QString total;
    try {
        total = numfmt::fixed(grdBonDB->summaryValue(0).toDouble(), 2);
    } catch (const std::exception &) {
    }
    return kXmlNotKept + kept.failure
           + QStringLiteral("\rNotati datele bonului: bon nr. %1, raport Z nr. %2, memoria fiscala %3, total %4.")
                 .arg(known(numbers.receipt), known(numbers.zReport), known(numbers.fiscalMemory), known(total));
}

void TfrmCasaPos::reportAfterPrintFailure(const QString &error, bool orderOnly, qint64 rowId, const QString &mode,
                                          const IssuedNumbers &numbers)
{
    if (orderOnly) {
        dialogs::showMessage(error + QStringLiteral("\r") + kOrderNotClosed);
        return;
    }
    QString message = error + QStringLiteral("\r") + kNotRegistered;
    // Nothing in the database holds this receipt yet: it goes into the transaction
    // log, for registering it by hand, with whatever numbers the device gave.
    bool inLog = rowId != 0;
    if (inLog)
        message += kInLog.arg(rowId);
    else
        message += recordUnregistered(mode, numbers, &inLog);
    if (inLog) {
        const QStringList missing = receiptxml::unfilledNumbers(saveXML);
        message += kRegisterFromLog;
        if (!missing.isEmpty())
            message += kFillFirst.arg(missing.join(QStringLiteral(", ")));
    }
    dialogs::showMessage(message);
}

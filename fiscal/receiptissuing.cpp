// Issuing the receipt on the screen: the receipt XML, the device script, the fiscal
// printer, the transaction row and the posting. Once the device has accepted the
// script the receipt exists fiscally: from then on nothing may cancel it or invite
// a second sale of it, and whatever the database could not take is kept.

#include "u_frmCasaPos.h"

#include "numberformat.h"
#include "receiptxml.h"
#include "textsplit.h"
#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>

namespace {
const QString kTrace = QStringLiteral("TfrmCasaPos.btnListareBon - ");
const QString kAnuleaza = QStringLiteral("BONUL SE ANULEAZA.");
const QString kInnerPrefix = QStringLiteral(
    "TfrmCasaPos.btnListareBon - Eroare(din Ins in Tranz).\rpgInsBonFiscalTranz sau pgPrintBon.\r");
const QString kNotRegistered = QStringLiteral(
    "Bonul fiscal a fost emis de casa de marcat, dar nu a fost inregistrat complet in baza de date.");
// The driver lost the device during the script and could not learn what it did:
// the receipt may be on paper, so it must not be announced as cancelled.
constexpr int kNoAnswer = 202;
constexpr int kOutcomeUnknown = 208;
const QString kUncertain = QStringLiteral(
    "Casa de marcat nu a confirmat bonul. Verificati daca bonul a fost tiparit; daca nu a fost, "
    "reincarcati liniile cu \"Ultimul Bon Anulat\".");
const QString kOrderNotClosed = QStringLiteral("Bonul a fost emis si inregistrat; comanda nu a fost inchisa.");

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
} // namespace

int TfrmCasaPos::citireDataCasa(TCFD_DUDE *dude, QString &errorCode, QString &dateTime)
{
    return deviceQuery(dude, QStringLiteral("062_info_Get_DateTime"), errorCode, [&] {
        dateTime = dude->get_OutputParam_ByName(QStringLiteral("062_info_Get_DateTime"), QStringLiteral("DateTime"));
    });
}

QString TfrmCasaPos::unregisteredReceiptsFolder()
{
    return QFileInfo(cancelledReceiptPath()).absolutePath() + QStringLiteral("/bonuri_neinregistrate");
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
    // The order windows close the back-office or register order the receipt came from.
}

void TfrmCasaPos::btnEmitereBonClick()
{
    TCFD_DUDE *dude = frmMainPos->dude;
    pgBonCasaDude->setConnection(dmYuxPos->pgConn);
    pgInsBonFiscalTranz->setConnection(dmYuxPos->pgConn);
    pgPrintBon->setConnection(dmYuxPos->pgConn);
    pgUpdBonFiscalTranCasa->setConnection(dmYuxPos->pgConn);
    // 1.
    Memo1->clear();
    // 2.
    if (!frmMainPos->conectareDude(pgPos))
        return;

    bool accepted = false;        // step 8 passed: the receipt exists fiscally
    bool uncertain = false;       // the link went with the script: the device may have printed
    bool rowInserted = false;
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
        const QString mode = modeName(numfmt::toInt32(modeText));
        const bool posting = errorCode == modeText;
        // 7.
        trace(kTrace + QStringLiteral("frmMainPos.dude.execute_Script_V1="));
        trace(script);
        dude->execute_Script_V1(0, script);
        // 8.
        const int scriptCode = dude->lastError_Code();
        if (scriptCode != 0) {
            uncertain = scriptCode == kOutcomeUnknown || scriptCode == kNoAnswer;
            throw Error(QStringLiteral("TfrmCasaPos.btnListareBon - Eroare(din POS).\r") + dude->lastError_Message());
        }
        accepted = true;
        const QString answer = dude->last_AnswerList();
        const QStringList items = textsplit::splitAnswerList(answer);
        // 9.
        trace(kTrace + answer);
        // 10. to 13.
        bool recorded = false;
        try {
            saveXML = receiptxml::fillFiscalNumbers(saveXML, items, dude->device_Number_FMemory());
            trace(kTrace + QStringLiteral("pgInsBonFiscalTranz.execute : Incepe"));
            pgInsBonFiscalTranz->close();
            pgInsBonFiscalTranz->setParam(QStringLiteral("pPos"), lckPos->text());
            pgInsBonFiscalTranz->setParam(QStringLiteral("pXML"), saveXML);
            pgInsBonFiscalTranz->setParam(QStringLiteral("pEcrMode"), mode);
            pgInsBonFiscalTranz->open();
            const qint64 id = pgInsBonFiscalTranz->fieldByName(QStringLiteral("id_bon_fiscal_tranz")).asLargeInt();
            pgInsBonFiscalTranz->close();
            rowInserted = true;
            trace(kTrace + QStringLiteral("pgInsBonFiscalTranz.execute : GATA"));
            if (posting) {
                saveXML = receiptxml::fillTransaction(saveXML, id);
                // The posting and its stamp stand or fall together.
                PgConnection *conn = dmYuxPos->pgConn;
                conn->begin();
                try {
                    trace(kTrace + QStringLiteral("pgPrintBon.execute : Incepe"));
                    pgPrintBon->setParam(QStringLiteral("pXML"), saveXML);
                    pgPrintBon->execute();
                    trace(kTrace + QStringLiteral("pgPrintBon.execute : GATA"));
                    trace(kTrace + QStringLiteral("pgUpdBonFiscalTranCasa.execute : Incepe"));
                    pgUpdBonFiscalTranCasa->setParam(QStringLiteral("pIdBonFiscalTranz"), QString::number(id));
                    pgUpdBonFiscalTranCasa->execute();
                    trace(kTrace + QStringLiteral("pgUpdBonFiscalTranCasa.execute : GATA"));
                    conn->commit();
                } catch (...) {
                    try {
                        conn->rollback();
                    } catch (const std::exception &) {
                        // the connection went with the transaction
                    }
                    throw;
                }
                recorded = true;
                closeSourceOrder();
            }
        } catch (const std::exception &e) {
            throw AfterPrintFailure(kInnerPrefix + errorText(e), recorded);
        }
    } catch (const AfterPrintFailure &e) {
        try {
            reportAfterPrintFailure(e.message(), e.orderOnly, rowInserted);
        } catch (...) {
            lateError = std::current_exception();
        }
    } catch (const std::exception &e) {
        if (accepted) {
            try {
                reportAfterPrintFailure(errorText(e), false, rowInserted);
            } catch (...) {
                lateError = std::current_exception();
            }
        } else {
            // The failure path: the lines for "Ultimul Bon Anulat", the message, the cancel.
            try {
                tblCasa->saveToBinaryFile(cancelledReceiptPath());
                if (uncertain) {
                    // Either way nothing is lost: the lines for a reload, the XML for a registration.
                    dialogs::showMessage(keepUnregisteredXml(errorText(e) + QStringLiteral("\r") + kUncertain));
                } else {
                    dialogs::showMessage(errorText(e) + QStringLiteral("\r") + kAnuleaza);
                }
                QString errorCode;
                deviceQuery(dude, QStringLiteral("060_receipt_Fiscal_Cancel"), errorCode, nullptr);
            } catch (...) {
                lateError = std::current_exception();
            }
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

QString TfrmCasaPos::keepUnregisteredXml(const QString &message)
{
    QDir().mkpath(unregisteredReceiptsFolder());
    const QString path = unregisteredReceiptsFolder() + QStringLiteral("/bon_%1_%2.xml")
                             .arg(lckPos->text(), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(saveXML.toUtf8()) < 0 || !f.commit())
        throw Error(message + QStringLiteral("\rXML-ul bonului nu a putut fi salvat in ") + path + QStringLiteral(": ")
                    + f.errorString());
    return message + QStringLiteral("\rXML-ul bonului a fost salvat in ") + path;
}

void TfrmCasaPos::reportAfterPrintFailure(const QString &error, bool orderOnly, bool rowInserted)
{
    if (orderOnly) {
        dialogs::showMessage(error + QStringLiteral("\r") + kOrderNotClosed);
        return;
    }
    const QString message = error + QStringLiteral("\r") + kNotRegistered;
    // Nothing in the database holds this receipt: keep its XML for the manual registration.
    dialogs::showMessage(rowInserted ? message : keepUnregisteredXml(message));
}

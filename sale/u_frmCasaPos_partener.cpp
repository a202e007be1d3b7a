// The sale screen's partner, fiscal code and price policy: choosing and clearing the
// partner, pricing every line again for it, and the tax ID typed for a simplified
// invoice, found among the partners or at the tax authority's web service.

#include "u_frmCasaPos.h"

#include "numberformat.h"
#include "u_dmYuxPos.h"
#include "u_frmSelectPartener.h"
#include "u_proceduriTavD10.h"

#include <QLabel>
#include <QStatusBar>

namespace {

const QString kAnafStatus = QStringLiteral("(frmCasaPos.edtCodFiscal) - Anaf: ");

// Runs when the scope ends, also by an error.
template <class F>
class AtExit
{
public:
    explicit AtExit(F f) : m_f(std::move(f)) {}
    ~AtExit() { m_f(); }
    AtExit(const AtExit &) = delete;
    AtExit &operator=(const AtExit &) = delete;

private:
    F m_f;
};

} // namespace

void TfrmCasaPos::buildPartnerData()
{
    pgPartener = new PgQuery(this);
    pgPartener->setObjectName(QStringLiteral("pgPartener"));
    pgPartener->setSql(QStringLiteral(
        "select partener, cod_cci, reg_comert_jud, reg_comert_nr, reg_comert_data, da_nu_persoana_juridica,"
        " cast(coalesce(politica_pret, 'end_user') as character varying(10)) as politica_pret, adr_judet,"
        " adr_localitate, adr_strada, adr_nr_strada, adr_adresa from partener order by partener"));
    pgPartener->setUpdateTable(QStringLiteral("partener"), {QStringLiteral("partener")});
    dsPartener = new DatasetModel(pgPartener, this);
    dsPartener->setObjectName(QStringLiteral("dsPartener"));

    // The typed tax ID is data in both comparisons: its '%', '_' and '\' match only
    // themselves after the two-character prefix.
    pgLocatePartener = new PgQuery(this);
    pgLocatePartener->setObjectName(QStringLiteral("pgLocatePartener"));
    pgLocatePartener->setSql(QStringLiteral(
        "select partener, cod_cci, da_nu_persoana_juridica, adr_adresa from partener"
        " where cod_cci = :pCUI"
        " or cod_cci ilike '__'||replace(replace(replace(:pCUI, '\\', '\\\\'), '%', '\\%'), '_', '\\_')"));
    dsLocatePartener = new DatasetModel(pgLocatePartener, this);
    dsLocatePartener->setObjectName(QStringLiteral("dsLocatePartener"));
    if (dmYuxPos)
        pgLocatePartener->setConnection(dmYuxPos->pgConn);
}

// ====================================================================== choosing the partner

void TfrmCasaPos::btnSelectPartenerPropertiesButtonClick()
{
    // Back on the sale screen, whatever the picker answered.
    const AtExit focusBarcode([this] {
        activateWindow();
        edtCodProdus->setFocus();
    });
    if (!frmSelectPartener)
        frmSelectPartener = new TfrmSelectPartener();

    // Over the sale screen: its top, 5 pixels further left, 5 pixels taller (outer sizes).
    const QRect outer = frameGeometry();
    const int frameHeight = frmSelectPartener->frameGeometry().height() - frmSelectPartener->height();
    frmSelectPartener->move(outer.left() - 5, outer.top());
    frmSelectPartener->resize(frmSelectPartener->width(), std::max(1, outer.height() + 5 - frameHeight));
    if (frmSelectPartener->showModal(this) != dialogs::OK)
        return;

    const QString partner = pgPartener->fieldByName(QStringLiteral("partener")).asString();
    btnSelectPartener->setText(partner); // a different partner prices the receipt again
    prvMyPartener = partner;
    lblPoliticaPret->setText(QStringLiteral("Politica pret ")
                             + pgPartener->fieldByName(QStringLiteral("politica_pret")).asString());
    const Field legal = pgPartener->fieldByName(QStringLiteral("da_nu_persoana_juridica"));
    const QString taxId = pgPartener->fieldByName(QStringLiteral("cod_cci")).asString();
    if (!legal.isNull() && legal.asBoolean() && !taxId.isEmpty())
        edtCodFiscal->setText(taxId);
    else
        initCodFiscalExecute();
}

void TfrmCasaPos::btnSelectPartenerPropertiesChange()
{
    const QString partner = btnSelectPartener->text();
    if (partner.isEmpty()) {
        lblPoliticaPret->clear();
        prvMyPartener = QVariant();
        initCodFiscalExecute();
    } else {
        prvMyPartener = partner;
    }
    if (grdBonDB->summaryValue(0).isNull())
        return;

    // Every line is priced again for the new partner. A line the price function no
    // longer prices keeps what it had, and the cashier is told which.
    stsBar->showMessage(QStringLiteral("S-au recalculat preturile de pe BON."));
    QStringList unpriced;
    {
        GridUpdateScope suspended(grdBonDB);
        const AtExit showUnpriced([this, &unpriced] {
            if (!unpriced.isEmpty())
                stsBar->showMessage(QStringLiteral("S-au recalculat preturile de pe BON. Fara pret nou, raman la "
                                                   "pretul vechi: ")
                                    + unpriced.join(QStringLiteral(", ")) + QLatin1Char('.'));
        });
        for (int i = 0; i < tblCasa->recordCount(); ++i) {
            tblCasa->moveTo(i);
            const QString article = tblCasa->fieldByName(QStringLiteral("articol")).asString();
            PgQuery *q = dmYuxPos->askPrice(QVariant(), article, prvMyPartener, workPoint());
            if (q->isEmpty() || q->fieldByName(QStringLiteral("ppretleicutva")).isNull()) {
                unpriced.append(article);
                continue;
            }
            tblCasa->edit();
            tblCasa->fieldByName(QStringLiteral("pret"))
                .setAsString(numfmt::fixed(q->fieldByName(QStringLiteral("ppretleicutva")).asFloat(), 2));
            tblCasa->fieldByName(QStringLiteral("proc_tva"))
                .setAsString(q->fieldByName(QStringLiteral("pproctva")).asString());
            tblCasa->fieldByName(QStringLiteral("politica"))
                .setAsString(q->fieldByName(QStringLiteral("ppoliticapret")).asString());
            tblCasa->post();
        }
    }
    edtCodProdus->setFocus();
}

void TfrmCasaPos::btnStergerePartenerClick()
{
    btnSelectPartener->setText(QString());
    lblPoliticaPret->clear();
    lblComandaData->clear();
    lblComandaNumar->clear();
    prvMyPartener = QVariant();
}

// ====================================================================== fiscal code

void TfrmCasaPos::edtCodFiscalPropertiesValidate(QVariant &value, QString &, bool &error)
{
    // Never refused: the box keeps what was typed and the focus may leave.
    error = false;
    const QString typed = edtCodFiscal->text();
    if (!value.isNull() && !value.toString().isEmpty()) {
        stsBar->clearMessage(); // what leaving the box would have cleared
        // What the search and the lookup say from here on (the receipt priced again,
        // the service's outcome) stays when the focus moves on.
        m_codFiscalOutcomeShown = true;
        try {
            pgLocatePartener->close();
            pgLocatePartener->setConnection(dmYuxPos->pgConn);
            pgLocatePartener->setParam(QStringLiteral("pCUI"), typed);
            pgLocatePartener->open();
        } catch (const std::exception &e) {
            // Shown as the application shows any error; partner and boxes stay.
            m_codFiscalOutcomeShown = false;
            dialogs::showError(errorText(e));
            return;
        }
        if (pgLocatePartener->recordCount() == 1) {
            btnSelectPartener->setText(pgLocatePartener->fieldByName(QStringLiteral("partener")).asString());
        } else {
            try {
                QString eroare;
                QString raspuns;
                proc_VerificareCIF(eroare, raspuns, dmYuxPos->glUrlAnaf, typed);
                // The search made above, not repeated: nobody, or its first partner.
                pgLocatePartener->first();
                btnSelectPartener->setText(pgLocatePartener->isEmpty()
                                               ? QString()
                                               : pgLocatePartener->fieldByName(QStringLiteral("partener")).asString());
                const int found = dmYuxPos->storeAnafAnswer(raspuns);
                stsBar->showMessage(kAnafStatus + (found > 0 ? QStringLiteral("cui gasit") : QStringLiteral("cui negasit")));
                dmYuxPos->dsTempAnafCui->close();
            } catch (const std::exception &e) {
                stsBar->showMessage(kAnafStatus + errorText(e) + QLatin1Char('.'));
            }
        }
    }
    edtCodProdus->setFocus();
}

void TfrmCasaPos::edtCodFiscalExit()
{
    // Leaving the box clears the status bar, except for what its validation just said.
    if (m_codFiscalOutcomeShown) {
        m_codFiscalOutcomeShown = false;
        return;
    }
    stsBar->clearMessage();
}

void TfrmCasaPos::initCodFiscalExecute()
{
    edtCodFiscal->setText(QString());
}

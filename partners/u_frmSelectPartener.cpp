/*
 * Builds the partner picker around the sale screen's partner list: the grid has no data of its own
 * and takes that list as its model, so the sale screen is created on first show if it does not
 * exist yet. FormShow binds the grid, points the list at the main connection and opens or
 * refreshes it; the select button answers OK only while a row is visible, and the close guard
 * refuses while the list holds an unposted edit. The two button columns run lookups on the current
 * row's tax ID: "ANAF" shows the web service's answer, and "M.Fin." writes the registry page's
 * trade-register number back into the row it started from.
 */
#include "u_frmSelectPartener.h"

#include "gridstyle.h"
#include "numberformat.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_proceduriTavD10.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSelectPartener *frmSelectPartener = nullptr;

namespace {

// A field of the tax service's result as the message shows it.
QString anafText(PgQuery *q, const char *name)
{
    // A null field gives an empty string; dates use the system locale's short format, booleans the
    // words True or False, and every other kind its text.
    const Field f = q->fieldByName(QLatin1String(name));
    if (f.isNull())
        return QString();
    switch (f.def().kind) {
    case FieldKind::Date:
        return QLocale::system().toString(f.asDate(), QLocale::ShortFormat);
    case FieldKind::Boolean:
        return f.asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return f.asString();
    }
}

} // namespace

partnerpicker::TradeRegister partnerpicker::splitTradeRegister(const QString &value)
{
    // Traced: "J40/1234/2000/x" gives county "J40", number "1234" and 1 January 2000, with "x"
    // ignored; "J40//2000" gives an empty number, which is accepted; "J40/1234" has only two parts
    // and raises the error.
    const QStringList parts = value.split(QLatin1Char('/'));
    if (parts.size() < 3)
        throw Error(QStringLiteral("Numarul de la Registrul Comertului \"%1\" nu are forma judet/numar/an.").arg(value));
    TradeRegister r;
    r.county = parts.at(0);
    r.number = parts.at(1);
    const qint32 year = numfmt::toInt32(parts.at(2));
    // Year 0, which QDate rejects, and negative years, which it would accept, are both refused
    // before the date is built.
    if (year < 1 || year > 9999)
        throw Error(QStringLiteral("Anul %1 din numarul de la Registrul Comertului nu este valid.").arg(year));
    r.date = QDate(year, 1, 1);
    return r;
}

TfrmSelectPartener::TfrmSelectPartener(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmSelectPartener"));
    setWindowTitle(QStringLiteral("frmSelectPartener"));
    setFont(gridstyle::font(QStringLiteral("Tahoma"), 11));
    resize(1128, 637);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);
    auto *top = new QHBoxLayout;
    btnSelectezPartener = new QPushButton(QStringLiteral("Selectez PARTENER"), this);
    btnSelectezPartener->setObjectName(QStringLiteral("btnSelectezPartener"));
    QFont bold = btnSelectezPartener->font();
    bold.setBold(true);
    btnSelectezPartener->setFont(bold);
    btnSelectezPartener->setFixedSize(159, 49);
    top->addWidget(btnSelectezPartener);
    top->addStretch();
    root->addLayout(top);

    grdPartener = new DataGrid(this);
    grdPartener->setObjectName(QStringLiteral("grdPartener"));
    root->addWidget(grdPartener, 1);
    grdPartener->setGridStyle(gridstyle::StandardYUX());
    grdPartener->setEditable(true);
    grdPartener->setAllowInsert(true);
    grdPartener->setAllowAppend(true);
    grdPartener->setAllowDelete(true);
    grdPartener->setCancelNewRowOnExit(false);
    grdPartener->setEnterMovesToNextCell(true);
    grdPartener->setAlwaysShowEditor(true);
    grdPartener->setFilterRowVisible(true);
    grdPartener->setFilterBoxVisible(true);
    grdPartener->setIndicatorVisible(true);
    grdPartener->setRowHeight(30);
    grdPartener->setNavigatorButtons(DataGrid::NavMoving | DataGrid::NavInsert | DataGrid::NavDelete
                                     | DataGrid::NavEdit | DataGrid::NavPost | DataGrid::NavCancel
                                     | DataGrid::NavRefresh | DataGrid::NavFilter);
    grdPartener->setNavigatorInfoVisible(true);

    // Each column is named "grdPartenerDb1" plus its field, which is how FormShow finds the
    // partner column's filter cell by name.
    auto column = [this](const char *field, int width = 0) {
        GridColumn c(QLatin1String(field), QString(), width);
        c.name = QStringLiteral("grdPartenerDb1") + QLatin1String(field);
        return grdPartener->addColumn(c);
    };
    // A click runs the handler inside dialogs::guard, just as the select button does.
    auto buttons = [this](const QString &caption, const QString &name, void (TfrmSelectPartener::*handler)()) {
        GridColumn c = GridColumn::button(caption, [this, handler] { dialogs::guard([this, handler] { (this->*handler)(); }); });
        c.name = name;
        c.width = 60;
        return grdPartener->addColumn(c);
    };
    grdPartenerDb1partener = column("partener", 361);
    grdPartenerDb1cod_cci = column("cod_cci");
    grdPartenerDb1Anaf = buttons(QStringLiteral("ANAF"), QStringLiteral("grdPartenerDb1Anaf"),
                                 &TfrmSelectPartener::cxEditRepository1ButtonItem1PropertiesButtonClick);
    grdPartenerDb1MFin = buttons(QStringLiteral("M.Fin."), QStringLiteral("grdPartenerDb1MFin"),
                                 &TfrmSelectPartener::cxEditRepository1ButtonItem2PropertiesButtonClick);
    // These columns are added for display only; their indices are not kept.
    column("reg_comert_jud");
    column("reg_comert_nr");
    column("reg_comert_data");
    column("adr_adresa", 188);
    column("da_nu_persoana_juridica", 165);
    column("politica_pret");
    column("adr_judet");
    column("adr_localitate");
    column("adr_strada");
    column("adr_nr_strada");

    // FormShow runs on every show, so the list is refreshed each time the picker opens; closeQuery
    // returning false keeps the window open.
    onShow = [this] { FormShow(); };
    closeQuery = [this] { return FormClose(); };
    connect(btnSelectezPartener, &QPushButton::clicked, this,
            [this] { dialogs::guard([this] { btnSelectezPartenerClick(); }); });
}

void TfrmSelectPartener::FormShow()
{
    // The list lives on the sale screen.
    if (!frmCasaPos)
        frmCasaPos = new TfrmCasaPos();
    PgQuery *list = frmCasaPos->pgPartener;
    // The model is set only when it is not already the sale screen's partner model, so later shows
    // leave the binding as it is.
    if (grdPartener->model() != frmCasaPos->dsPartener)
        grdPartener->setModel(frmCasaPos->dsPartener);
    // The connection is set on every show, before the list is opened or refreshed.
    list->setConnection(dmYuxPos->pgConn);
    list->openOrRefresh();
    // Focus goes to the partner column's filter cell, so typing right away filters the list by
    // partner.
    grdPartener->focusFilterCell(QStringLiteral("grdPartenerDb1partener"));
}

void TfrmSelectPartener::btnSelectezPartenerClick()
{
    // With every row filtered out there is nothing to choose: the hidden current
    // row must not become the receipt's partner.
    if (grdPartener->visibleRowCount() == 0)
        return;
    setModalResult(dialogs::OK);
}

bool TfrmSelectPartener::FormClose()
{
    // With no sale screen there is no list and nothing to guard; otherwise an unposted edit must
    // be committed or cancelled first.
    if (frmCasaPos && frmCasaPos->pgPartener->isEditing()) {
        dialogs::showMessage(QStringLiteral("Tastati COMMIt sau ROLBACK ..."));
        return false;
    }
    return true;
}

void TfrmSelectPartener::cxEditRepository1ButtonItem1PropertiesButtonClick()
{
    PgQuery *list = frmCasaPos->pgPartener;
    const QString taxId = list->fieldByName(QStringLiteral("cod_cci")).asString();
    QString eroare;
    QString raspuns;
    // eroare is filled by the lookup but not consulted here; what follows depends only on how many
    // rows the answer stores.
    proc_VerificareCIF(eroare, raspuns, dmYuxPos->glUrlAnaf, taxId);
    PgQuery *result = dmYuxPos->dsTempAnafCui;
    const int rows = dmYuxPos->storeAnafAnswer(raspuns);
    // One row shows its fields and refreshes the list, zero rows report the ID as not found, and
    // any other count shows nothing.
    if (rows == 1) {
        dialogs::showMessage(QStringLiteral("Rezultat interogare pentru ") + taxId + QStringLiteral(": ")
                             + QStringLiteral("\r") + QStringLiteral("prvAnaf: ") + anafText(result, "cui")
                             + QStringLiteral("\r") + QStringLiteral("prvAnafDataInterogare: ")
                             + anafText(result, "data") + QStringLiteral("\r") + QStringLiteral("prvAnafDenumire: ")
                             + anafText(result, "denumire_fara_diacritice") + QStringLiteral("\r")
                             + QStringLiteral("prvAnafadresa: ") + anafText(result, "adresa_fara_diacritice")
                             + QStringLiteral("\r") + QStringLiteral("prvAnafTva: ") + anafText(result, "scp_tva"));
        list->refresh();
    } else if (rows == 0) {
        dialogs::showMessage(QStringLiteral("Cui negasit"));
    }
    // The temporary result is closed after each outcome that returns normally.
    result->close();
}

void TfrmSelectPartener::cxEditRepository1ButtonItem2PropertiesButtonClick()
{
    PgQuery *list = frmCasaPos->pgPartener;
    const QString taxId = list->fieldByName(QStringLiteral("cod_cci")).asString();
    // The page keeps the window live: the user may move meanwhile, and the answer
    // still goes to this row.
    const QVariant partner = list->fieldByName(QStringLiteral("partener")).value();
    QStringList values;
    QString message;
    proc_VerificareCIFPaginaWeb(taxId, message, values);
    // Any message other than the procedure's success text is shown as is, and the row is left
    // untouched.
    if (message != QLatin1String("Nu sunt erori")) {
        dialogs::showMessage(message);
        return;
    }
    if (values.size() < 4)
        throw Error(QStringLiteral("Pagina registrului nu are numarul de la Registrul Comertului (%1 valori).")
                        .arg(values.size()));
    // The fourth value of the page's data block is taken as the trade-register number; one
    // containing '-' counts as "no code".
    const QString onrc = values.at(3);
    if (onrc.contains(QLatin1Char('-'))) {
        dialogs::showMessage(QStringLiteral("Aceasta agent economic  nu are cod ONRC."));
        return;
    }
    // Read whole before the row is touched: a bad value leaves it as it was.
    const partnerpicker::TradeRegister reg = partnerpicker::splitTradeRegister(onrc);
    // locate moves the list back to the partner the lookup began on; if that partner is gone, the
    // write is refused.
    if (!list->locate(QStringLiteral("partener"), partner))
        throw Error(QStringLiteral("Partenerul %1 nu mai este in lista.").arg(partner.toString()));
    // All three fields are written in a single edit and post.
    list->edit();
    list->fieldByName(QStringLiteral("reg_comert_jud")).setAsString(reg.county);
    list->fieldByName(QStringLiteral("reg_comert_nr")).setAsString(reg.number);
    list->fieldByName(QStringLiteral("reg_comert_data")).setValue(reg.date);
    list->post();
}

/*
 * Lets the operator pick a till from the pos_anaf rows that are not discontinued, connect its
 * register through frmMainPos->conectareDude, and then send cash-in, cash-out, X report and Z
 * report scripts through frmMainPos->dude. FormActivate fills the combo box from pgPos.
 * cbbPosClick finds the chosen till in that same query and shows the operations box only after the
 * connection succeeds. Each button builds a script and hands it to runScript, which turns a
 * non-zero device error code into an Error. Closing the form disconnects the driver object.
 */
#include "u_frmAlteCmdCasa.h"

#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>

TfrmAlteCmdCasa *frmAlteCmdCasa = nullptr;

namespace {
// Each prefix ends in CR, so the message that follows it starts on its own line below the
// operation's name.
const QString kIntPrefix = QStringLiteral("TfrmAlteOptiuni.btnIntNumerar - Eroare.\r");
const QString kIesPrefix = QStringLiteral("TfrmAlteOptiuni.btnIesNumerar - Eroare.\r");
const QString kRapXPrefix = QStringLiteral("TfrmAlteOptiuni.btnRapXClick - Eroare.\r");
const QString kRapZPrefix = QStringLiteral("TfrmAlteOptiuni.btnRapZ - Eroare.\r");
} // namespace

TfrmAlteCmdCasa::TfrmAlteCmdCasa(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmAlteCmdCasa"));
    setWindowTitle(QStringLiteral("frmAlteComdCasa"));
    resize(364, 212);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Selectati casa de marcat"), this));
    cbbPos = new QComboBox(this);
    cbbPos->setObjectName(QStringLiteral("cbbPos"));
    cbbPos->setEditable(true);
    cbbPos->setInsertPolicy(QComboBox::NoInsert);
    top->addWidget(cbbPos);
    layout->addLayout(top);

    grbAlteOptiuni = new QGroupBox(QStringLiteral(" Alte operatiuni "), this);
    grbAlteOptiuni->setObjectName(QStringLiteral("grbAlteOptiuni"));
    auto *grid = new QGridLayout(grbAlteOptiuni);
    auto amountRow = [&](int row, const QString &caption, DigitsEdit *&box, QPushButton *&button,
                         const QString &boxName, const QString &buttonName) {
        grid->addWidget(new QLabel(caption, grbAlteOptiuni), row, 0);
        grid->addWidget(new QLabel(QStringLiteral("Suma: "), grbAlteOptiuni), row, 1);
        box = new DigitsEdit(grbAlteOptiuni);
        box->setObjectName(boxName);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(box, row, 2);
        button = new QPushButton(QStringLiteral("OK"), grbAlteOptiuni);
        button->setObjectName(buttonName);
        grid->addWidget(button, row, 3);
    };
    amountRow(0, QStringLiteral("Introducere numerar"), edtIntSuma, btnIntNumerar, QStringLiteral("edtIntSuma"),
              QStringLiteral("btnIntNumerar"));
    amountRow(1, QStringLiteral("Retragere numerar"), edtIesSuma, btnIesNumerar, QStringLiteral("edtIesSuma"),
              QStringLiteral("btnIesNumerar"));
    btnRapX = new QPushButton(QStringLiteral("Raport X"), grbAlteOptiuni);
    btnRapX->setObjectName(QStringLiteral("btnRapX"));
    grid->addWidget(btnRapX, 2, 0, 1, 4);
    btnRapZ = new QPushButton(QStringLiteral("Raport Z"), grbAlteOptiuni);
    btnRapZ->setObjectName(QStringLiteral("btnRapZ"));
    grid->addWidget(btnRapZ, 3, 0, 1, 4);
    layout->addWidget(grbAlteOptiuni);
    grbAlteOptiuni->setVisible(false); // until a register has been connected

    pgPos = new PgQuery(this);
    pgPos->setObjectName(QStringLiteral("pgPos"));
    pgPos->setSql(QStringLiteral("select *\nfrom pos_anaf\nwhere not discontinued"));

    // Every handler except FormClose runs inside dialogs::guard, which is where the Error thrown
    // by cashScript or runScript ends up.
    onActivate = [this] { dialogs::guard([this] { FormActivate(); }); };
    onClose = [this] { FormClose(); };
    connect(cbbPos, &QComboBox::activated, this, [this] { dialogs::guard([this] { cbbPosClick(); }); });
    connect(btnIntNumerar, &QPushButton::clicked, this, [this] { dialogs::guard([this] { btnIntNumerarClick(); }); });
    connect(btnIesNumerar, &QPushButton::clicked, this, [this] { dialogs::guard([this] { btnIesNumerarClick(); }); });
    connect(btnRapX, &QPushButton::clicked, this, [this] { dialogs::guard([this] { btnRapXClick(); }); });
    connect(btnRapZ, &QPushButton::clicked, this, [this] { dialogs::guard([this] { btnRapZClick(); }); });
}

void TfrmAlteCmdCasa::FormActivate()
{
    pgPos->setConnection(dmYuxPos->pgConn);
    pgPos->openOrRefresh();
    // The typed text is saved before clear() and restored after the refill, so activating the form
    // in the middle of typing a till name does not lose it.
    const QString typed = cbbPos->currentText();
    cbbPos->clear();
    for (pgPos->first(); !pgPos->eof(); pgPos->next())
        cbbPos->addItem(pgPos->fieldByName(QStringLiteral("pos")).asString());
    cbbPos->setEditText(typed);
}

void TfrmAlteCmdCasa::cbbPosClick()
{
    const QString pos = cbbPos->currentText();
    // A successful locate leaves pgPos on the chosen row, and that row is what conectareDude
    // receives. An inactive query, or a typed name that matches no row, stops here.
    if (!pgPos->isActive() || !pgPos->locate(QStringLiteral("pos"), pos)) {
        dialogs::showMessage(QStringLiteral("Pos negasit."));
        return;
    }
    try {
        const bool connected = frmMainPos->conectareDude(pgPos);
        // Only a true result shows the operations. A false one leaves the box hidden and shows no
        // message.
        if (connected)
            grbAlteOptiuni->setVisible(true);
    } catch (const std::exception &e) {
        dialogs::showMessage(QStringLiteral("Eroare parametrii connectare casa de marcat.\r") + errorText(e));
    }
}

QString TfrmAlteCmdCasa::cashScript(const QString &pattern, const QString &amount, const QString &errorPrefix)
{
    // The whole text: "$" alone would let a final line break through into the script.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    if (!digits.match(amount).hasMatch())
        throw Error(errorPrefix + QStringLiteral("Suma trebuie sa fie formata numai din cifre."));
    // Example: the pattern 70,0[\t]%s[\t] with the amount 150 gives 70,0[\t]150[\t]. An amount
    // such as 12.5, -5 or an empty box is rejected before any text reaches the device.
    return QString(pattern).replace(QLatin1String("%s"), amount);
}

void TfrmAlteCmdCasa::runScript(const QString &script, const QString &errorPrefix)
{
    TCFD_DUDE *dude = frmMainPos->dude;
    // Success is judged only by lastError_Code after the call. That call's message is appended to
    // the operation's prefix.
    dude->execute_Script_V1(0, script);
    if (dude->lastError_Code() != 0)
        throw Error(errorPrefix + dude->lastError_Message());
}

void TfrmAlteCmdCasa::btnIntNumerarClick()
{
    // The same prefix labels both a rejected amount and a device error, so either way the operator
    // sees which operation failed.
    runScript(cashScript(QStringLiteral("70,0[\\t]%s[\\t]"), edtIntSuma->text(), kIntPrefix), kIntPrefix);
}

void TfrmAlteCmdCasa::btnIesNumerarClick()
{
    runScript(cashScript(QStringLiteral("70,1[\\t]%s[\\t]"), edtIesSuma->text(), kIesPrefix), kIesPrefix);
}

void TfrmAlteCmdCasa::btnRapXClick()
{
    // The reports take no amount, so their scripts are fixed and do not go through cashScript.
    runScript(QStringLiteral("69,X[\\t]"), kRapXPrefix);
}

void TfrmAlteCmdCasa::btnRapZClick()
{
    runScript(QStringLiteral("69,Z[\\t]"), kRapZPrefix);
}

void TfrmAlteCmdCasa::FormClose()
{
    // Runs on every close, whether or not cbbPosClick ever connected a register.
    frmMainPos->dude->Disconnect();
}

/*
 * Collects the database address, port, database name, operator name and password, opens the data
 * module's shared connection with them and fills the shared login values. A four-field memory
 * table carries the values that are not secret to and from a binary file in the Documents folder:
 * FormShow loads that file into the boxes, and a successful connection saves it. The caller reads
 * the modal result, which is OK only when every step of btnConnectClick ran; any thrown error
 * shows a message and sets Abort.
 */
#include "u_frmLogin.h"

#include "numberformat.h"
#include "u_dmYuxPos.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QStandardPaths>

TfrmLogin *frmLogin = nullptr;

TfrmLogin::TfrmLogin(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("frmLogin"));
    resize(358, 217);

    auto *grid = new QGridLayout(this);
    // The box is created into the given member pointer, so the member is set before later lines
    // use it, as edtPassword is right below.
    auto addRow = [&](int row, const QString &caption, TextEdit *&box, const QString &name) {
        box = new TextEdit(this);
        box->setObjectName(name);
        auto *label = new QLabel(caption, this);
        label->setBuddy(box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
    };
    addRow(0, QStringLiteral("Adresa IP"), edtIP, QStringLiteral("edtIP"));
    addRow(1, QStringLiteral("Nr. port"), edtPort, QStringLiteral("edtPort"));
    addRow(2, QStringLiteral("Baza de date"), edtDatabase, QStringLiteral("edtDatabase"));
    addRow(3, QStringLiteral("Utilizator"), edtUtilizator, QStringLiteral("edtUtilizator"));
    addRow(4, QStringLiteral("Parola"), edtPassword, QStringLiteral("edtPassword"));
    edtPassword->setPassword(true);

    btnConnect = new QPushButton(QStringLiteral("Conectare"), this);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setDefault(true);
    grid->addWidget(btnConnect, 5, 1);

    // The button first, then address, port, database, user name, password.
    setTabOrder(btnConnect, edtIP);
    setTabOrder(edtIP, edtPort);
    setTabOrder(edtPort, edtDatabase);
    setTabOrder(edtDatabase, edtUtilizator);
    setTabOrder(edtUtilizator, edtPassword);

    // The table's fields are the file's layout. There is no password field, so the password is
    // never written to the file.
    dxMemData1 = new MemTable(this);
    dxMemData1->setObjectName(QStringLiteral("dxMemData1"));
    dxMemData1->addField({QStringLiteral("ip"), FieldKind::String, 100});
    dxMemData1->addField({QStringLiteral("port"), FieldKind::Integer, 4});
    dxMemData1->addField({QStringLiteral("baza_date"), FieldKind::String, 100});
    dxMemData1->addField({QStringLiteral("utilizator"), FieldKind::String, 100});

    onShow = [this] { FormShow(); };
    connect(btnConnect, &QPushButton::clicked, this, [this] { dialogs::guard([this] { btnConnectClick(); }); });
}

QString TfrmLogin::documentsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString TfrmLogin::connectionFilePath()
{
    return documentsPath() + QStringLiteral("/prmConectare.txt");
}

void TfrmLogin::loadConnectionFile()
{
    // The table is closed before and after, so it holds data only while a load or a save is
    // running.
    dxMemData1->close();
    dxMemData1->loadFromBinaryFile(connectionFilePath());
    dxMemData1->first();
    edtIP->setText(dxMemData1->fieldByName(QStringLiteral("ip")).asString());
    edtPort->setText(dxMemData1->fieldByName(QStringLiteral("port")).asString());
    edtDatabase->setText(dxMemData1->fieldByName(QStringLiteral("baza_date")).asString());
    edtUtilizator->setText(dxMemData1->fieldByName(QStringLiteral("utilizator")).asString());
    dxMemData1->close();
}

void TfrmLogin::FormShow()
{
    try {
        loadConnectionFile();
    } catch (const std::exception &) {
        // No file yet, or a damaged one: the boxes keep what they held.
        dxMemData1->close();
    }
    // Focus goes to the password, the one box the file never fills.
    edtPassword->setFocus();
}

void TfrmLogin::saveConnectionFile()
{
    try {
        // The Documents folder is created if missing, and the table is closed and reopened before
        // the boxes' values go into its fields.
        QDir().mkpath(documentsPath());
        dxMemData1->close();
        dxMemData1->open();
        dxMemData1->edit();
        dxMemData1->fieldByName(QStringLiteral("ip")).setAsString(edtIP->text());
        dxMemData1->fieldByName(QStringLiteral("port")).setAsString(edtPort->text());
        dxMemData1->fieldByName(QStringLiteral("baza_date")).setAsString(edtDatabase->text());
        dxMemData1->fieldByName(QStringLiteral("utilizator")).setAsString(edtUtilizator->text());
        dxMemData1->saveToBinaryFile(connectionFilePath());
        dxMemData1->close();
    } catch (const std::exception &) {
        dxMemData1->close();
        // Any failure in the steps above becomes one error naming the folder. btnConnectClick's
        // catch shows that error and turns it into Abort.
        throw Error(QStringLiteral("TfrmLogin.btnConnect - Eroare.\rNu se poate crea fisierul prmConectare.txt\rin directorul ")
                    + documentsPath());
    }
}

void TfrmLogin::btnConnectClick()
{
    try {
        // 1. The main connection with the typed coordinates and the system's own account.
        PgConnection *conn = dmYuxPos->pgConn;
        // Closing first lets a second attempt point a connection that is already open at a new
        // address.
        conn->close();
        conn->setServer(edtIP->text());
        conn->setPort(numfmt::toDecimalInt32(edtPort->text()));
        conn->setDatabase(edtDatabase->text());
        // The database account comes from the settings, not from the typed user name. The typed
        // name and password are checked later against the operator table by the main window's
        // login gate.
        conn->setUserName(dmYuxPos->settings.databaseUser);
        conn->open();
        // 2. Remember the coordinates and the user name (never the password).
        saveConnectionFile();
        // 3. The shared values.
        dmYuxPos->dmGlUser = edtUtilizator->text();
        dmYuxPos->dmGlUserPsw = edtPassword->text();
        dmYuxPos->dmGlSchema = edtDatabase->text();
        // 4. The tax service's address from the central database.
        PgQuery *web = dmYuxPos->dsServiciiWebAnaf;
        web->close();
        web->open();
        // An empty answer leaves the address empty instead of failing the login.
        dmYuxPos->glUrlAnaf = web->isEmpty()
            ? QString()
            : web->fieldByName(QStringLiteral("base_url_serviciu_web")).asString();
        web->close();
        // 5.
        setModalResult(dialogs::OK);
    } catch (const std::exception &e) {
        dialogs::showMessage(QStringLiteral("TfrmLogin.btnConnect - Eroare.\r") + errorText(e));
        // Abort, like any result but OK, makes the main window's login gate close the window.
        setModalResult(dialogs::Abort);
    }
}

#pragma once
// The login: where the store's database is and who the operator is. One attempt;
// whatever happens the dialog closes, and any result but OK ends the program.

#include "editors.h"
#include "form.h"
#include "memtable.h"

#include <QPushButton>

class TfrmLogin : public Form
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);

    TextEdit *edtIP;
    TextEdit *edtPort;
    TextEdit *edtDatabase;
    TextEdit *edtUtilizator;
    TextEdit *edtPassword;
    QPushButton *btnConnect;
    MemTable *dxMemData1;

    void FormShow();
    void btnConnectClick();

    // The connection file: the Documents folder, "/", prmConectare.txt.
    static QString documentsPath();
    static QString connectionFilePath();

private:
    void loadConnectionFile();
    void saveConnectionFile();
};

extern TfrmLogin *frmLogin;

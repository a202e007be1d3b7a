#pragma once
// The end-user price dialog: created with the other windows, opened by no command.
// It shows the article and the current price of the data source its opener binds
// (fields articol and pret) and, when asked to, stores the new retail price.

#include "dbwidgets.h"
#include "form.h"
#include "pgcommand.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TfrmModifPretEndUser : public Form
{
    Q_OBJECT
public:
    explicit TfrmModifPretEndUser(QWidget *parent = nullptr);

    // The data source whose current row gives the article and its current price.
    void setDataSource(Dataset *source);

    DBEdit *dblArticol;
    DBEdit *edtPretEndUserTVA;
    QLineEdit *edtPretEndUserNou;
    QCheckBox *chkSalvarePretEndUserTVA;
    QPushButton *btnModifPretEndUser;
    PgCommand *pgUpdPretEndUser;

    void FormShow();
    void btnModifPretEndUserClick();
};

extern TfrmModifPretEndUser *frmModifPretEndUser;

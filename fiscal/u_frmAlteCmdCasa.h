#pragma once
// The register commands that are not sales: cash in, cash out, X and Z reports, on
// a register picked here, through the main window's driver object.

#include "editors.h"
#include "form.h"
#include "pgquery.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

class TfrmAlteCmdCasa : public Form
{
    Q_OBJECT
public:
    explicit TfrmAlteCmdCasa(QWidget *parent = nullptr);

    QComboBox *cbbPos;
    QGroupBox *grbAlteOptiuni;
    DigitsEdit *edtIntSuma;
    QPushButton *btnIntNumerar;
    DigitsEdit *edtIesSuma;
    QPushButton *btnIesNumerar;
    QPushButton *btnRapX;
    QPushButton *btnRapZ;
    PgQuery *pgPos;

    void FormActivate();
    void cbbPosClick();
    void btnIntNumerarClick();
    void btnIesNumerarClick();
    void btnRapXClick();
    void btnRapZClick();
    void FormClose();

    // The script of a command; an amount must be one or more digits, so that no text
    // typed into the box can add commands to the device script.
    static QString cashScript(const QString &pattern, const QString &amount, const QString &errorPrefix);

private:
    void runScript(const QString &script, const QString &errorPrefix);
};

extern TfrmAlteCmdCasa *frmAlteCmdCasa;

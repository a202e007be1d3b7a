#pragma once
// The register configuration: which register the logged-in operator works on.

#include "editors.h"
#include "form.h"
#include "pgquery.h"

class TfrmConfigCasa : public Form
{
    Q_OBJECT
public:
    explicit TfrmConfigCasa(QWidget *parent = nullptr);

    LookupBox *cxDBLookupComboBox1;
    PgQuery *pgPosList; // the registers offered: every one not discontinued

    void FormShow();
    void cxDBLookupComboBox1PropertiesChange();
};

extern TfrmConfigCasa *frmConfigCasa;

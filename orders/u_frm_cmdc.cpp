#include "u_frm_cmdc.h"

TfrmComanda *frmComanda = nullptr;

TfrmComanda::TfrmComanda(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmComanda"));
    setWindowTitle(QStringLiteral("frmComanda"));
    resize(1000, 600);

    tblComanda = new MemTable(this);
    tblComanda->setObjectName(QStringLiteral("tblComanda"));
    tblComanda->setRecIdRule(MemTable::RecIdRule::Running);
    tblComanda->addField({QStringLiteral("RecId"), FieldKind::Integer});
    tblComanda->addField({QStringLiteral("articol"), FieldKind::WideString, 200});
    tblComanda->addField({QStringLiteral("den_scurta"), FieldKind::WideString, 30});
    tblComanda->addField({QStringLiteral("cantitate"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("pret"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("proc_disc"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("val_disc"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("tip_disc"), FieldKind::String, 20});
    tblComanda->addField({QStringLiteral("proc_tva"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("tratare_tva"), FieldKind::String, 20});
    tblComanda->addField({QStringLiteral("politica"), FieldKind::String, 20, false, true});
    tblComanda->addField({QStringLiteral("valoare"), FieldKind::Float});
}

/*
 * Builds the shared data module: a connection to the store database and one to the central
 * configuration database, the queries and command bound to them, and the price lookup, the storing
 * of a tax-registry answer and the filling of the operator's menu tree. The central connection's
 * address comes from the settings read at construction and is reapplied by applyCentralSettings.
 * Tree nodes keep their menu item name in a data role, read back by menuItemName and by the node
 * search.
 */
#include "u_dmYuxPos.h"

#include "dialogs.h"

#include <QTreeWidget>

TdmYuxPos *dmYuxPos = nullptr;

namespace {
constexpr int kMenuRole = Qt::UserRole + 1;

// The recursive part walks down from the items with no parent, numbering each level in nivel; the
// result is then cut to the items granted to the operator in one application and ordered level by
// level.
const char *const kMenuSql =
    "with recursive menuyuxR as ("
    " select menuyux.*, 1 as nivel from menuyux where menuyux.menuyux_sup is null"
    " union all"
    " select menuyux.*, menuyuxR.nivel + 1 as nivel from menuyux"
    " inner join menuyuxR on menuyuxR.aplicatie = menuyux.aplicatie_sup"
    " and menuyuxR.menuyux = menuyux.menuyux_sup"
    ") select * from menuyuxR"
    " where (menuyuxR.aplicatie, menuyuxR.menuyux) in"
    " (select emitent_menuyux.aplicatie, emitent_menuyux.menuyux from emitent_menuyux"
    " where emitent_menuyux.emitent = :pEmitent)"
    " and menuyuxR.aplicatie = :pAplicatie"
    " order by aplicatie, nivel, scv";
} // namespace

QString menuItemName(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kMenuRole).toString() : QString();
}

TdmYuxPos::TdmYuxPos(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmYuxPos"));
    settings = Settings::load();

    pgConn = new PgConnection(this);
    pgConn->setObjectName(QStringLiteral("pgConn"));
    // Only the account is set here; server, port and database must be set before the connection is
    // opened.
    pgConn->setUserName(settings.databaseUser);

    PgConnGen = new PgConnection(this);
    PgConnGen->setObjectName(QStringLiteral("PgConnGen"));
    applyCentralSettings();

    dsServiciiWebAnaf = new PgQuery(this);
    dsServiciiWebAnaf->setObjectName(QStringLiteral("dsServiciiWebAnaf"));
    dsServiciiWebAnaf->setConnection(PgConnGen);
    dsServiciiWebAnaf->setSql(QStringLiteral(
        "select base_url_serviciu_web from servicii_web_anaf where serviciu_web = 'contribuabili' ;"));

    pgPoliticaPret = new PgQuery(this);
    pgPoliticaPret->setObjectName(QStringLiteral("pgPoliticaPret"));
    pgPoliticaPret->setConnection(pgConn);
    pgPoliticaPret->setSql(QStringLiteral(
        "select * from o_get_pret_lei_cu_tva_articol(:pCodBare, :pArticol, :pPartener, :pPartenerPl, :pEuPl);"));

    o_anaf_json_orm = new PgCommand(this);
    o_anaf_json_orm->setObjectName(QStringLiteral("o_anaf_json_orm"));
    o_anaf_json_orm->setConnection(pgConn);
    o_anaf_json_orm->setSql(QStringLiteral("SELECT * FROM o_anaf_json_orm(:praspunsanaf, :pinsupdpartener)"));

    dsTempAnafCui = new PgQuery(this);
    dsTempAnafCui->setObjectName(QStringLiteral("dsTempAnafCui"));
    dsTempAnafCui->setConnection(pgConn);
    dsTempAnafCui->setSql(QStringLiteral("select * from temp_anaf_cui ;"));
}

PgQuery *TdmYuxPos::askPrice(const QVariant &codBare, const QVariant &articol, const QVariant &partener,
                             const QVariant &euPl)
{
    PgQuery *q = pgPoliticaPret;
    q->setParam(QStringLiteral("pCodBare"), codBare);
    q->setParam(QStringLiteral("pArticol"), articol);
    q->setParam(QStringLiteral("pPartener"), partener);
    // The partner's work point is always passed as null.
    q->setParam(QStringLiteral("pPartenerPl"), QVariant());
    q->setParam(QStringLiteral("pEuPl"), euPl);
    q->openOrRefresh();
    // The cursor is moved only when there is a row to land on.
    if (!q->isEmpty())
        q->first();
    return q;
}

int TdmYuxPos::storeAnafAnswer(const QString &answer)
{
    // Closing first keeps a result left from an earlier call from being read as this answer's.
    dsTempAnafCui->close();
    o_anaf_json_orm->setParam(QStringLiteral("pRaspunsAnaf"), answer);
    o_anaf_json_orm->setParam(QStringLiteral("pInsUpdPartener"), true);
    try {
        pgConn->transaction([this] {
            o_anaf_json_orm->execute();
            dsTempAnafCui->open();
        });
    } catch (...) {
        // On failure the result set is closed before the error is passed on, so no rows from the
        // failed call stay open.
        dsTempAnafCui->close();
        throw;
    }
    return dsTempAnafCui->recordCount();
}

void TdmYuxPos::applyCentralSettings()
{
    // Closed before the change, so the next open connects with the new server, port, database and
    // account.
    PgConnGen->close();
    PgConnGen->setServer(settings.centralHost);
    PgConnGen->setPort(settings.centralPort);
    PgConnGen->setDatabase(settings.centralDatabase);
    PgConnGen->setUserName(settings.centralUser);
}

bool TdmYuxPos::PopuleazaMenuYUX(const QString &pEmitent, const QString &pAplicatie, QTreeWidget *pTree)
{
    PgQuery menu;
    menu.setObjectName(QStringLiteral("pgMenuYux"));
    menu.setConnection(pgConn);
    menu.setSql(QString::fromLatin1(kMenuSql));
    menu.setParam(QStringLiteral("pEmitent"), pEmitent);
    menu.setParam(QStringLiteral("pAplicatie"), pAplicatie);
    menu.open();

    // The first node, in the order of the whole tree, that carries the name exactly.
    auto CautaNodMeniu = [pTree](const QString &name) -> QTreeWidgetItem * {
        QTreeWidgetItemIterator it(pTree);
        for (; *it; ++it)
            if (menuItemName(*it) == name)
                return *it;
        return nullptr;
    };

    pTree->clear();
    // The order by level inserts each parent before its children, so the search below can find it.
    for (menu.first(); !menu.eof(); menu.next()) {
        const QString item = menu.fieldByName(QStringLiteral("menuyux")).asString();
        QTreeWidgetItem *node = nullptr;
        if (menu.fieldByName(QStringLiteral("menuyux_sup")).isNull()) {
            node = new QTreeWidgetItem(pTree);
        } else {
            // The search is by name over the whole tree, so with two items of one name the child
            // goes under the first met.
            QTreeWidgetItem *parent = CautaNodMeniu(menu.fieldByName(QStringLiteral("menuyux_sup")).asString());
            // A child whose parent is not in the tree, such as a parent not granted to the
            // operator, is skipped after a message; its own children then miss their parent too.
            if (!parent) {
                dialogs::showMessage(QStringLiteral("bla"));
                continue;
            }
            node = new QTreeWidgetItem(parent);
        }
        node->setText(0, item);
        node->setData(0, kMenuRole, item);
    }
    // True even when nodes were skipped.
    return true;
}
